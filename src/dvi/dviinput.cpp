// The byte readers of the DVI file and the one reader of its commands.
// While a virtual character is being expanded, curpos points into its
// packet and the same readers take their bytes from memory; the end of a
// packet reads as eop.  The file itself is read through a large buffer:
// pages are read forwards, and the position is only ever set to where a
// page begins, so the buffer turns almost every byte into a memory read.
#include "dvi/dviinput.h"
#include "run/trovix.h"

FILE *dvifile;
uint8_t *curpos, *curlim;
fontmap *ffont;
fontdesc *curfnt;
frame frames[MAXFRAME];
int framedepth;

// The file buffer: window[0] is the byte at file position windowpos, the
// valid bytes end at fileend, and filep is the next byte to read.
enum { WINDOWSIZE = 1 << 18 };
static uint8_t window[WINDOWSIZE];
static uint8_t *filep = window, *fileend = window;
static long windowpos;
static FILE *windowfile;                // the stream the buffer holds bytes of

void resetdviinput(void)
{
    filep = fileend = window;
    windowpos = 0;
    windowfile = nullptr;
    curpos = curlim = nullptr;
    ffont = nullptr;
    curfnt = nullptr;
    framedepth = 0;
}

void abortpage(void)
{
    fatal("! unexpected eof on DVI file");
}

// A stream the buffer does not know yet is read from where it stands.
static void adoptfile(void)
{
    if (windowfile == dvifile)
        return;
    windowfile = dvifile;
    long pos = dvifile ? ftell(dvifile) : 0;
    windowpos = pos > 0 ? pos : 0;
    filep = fileend = window;
}

static int refill(void)
{
    adoptfile();
    if (!dvifile)
        abortpage();
    windowpos += (long)(fileend - window);
    size_t n = fread(window, 1, WINDOWSIZE, dvifile);
    filep = window;
    fileend = window + n;
    if (n == 0)
        abortpage();
    return *filep++;
}

static inline int filebyte(void)
{
    if (filep < fileend)
        return *filep++;
    return refill();
}

long dvitell(void)
{
    adoptfile();
    return windowpos + (long)(filep - window);
}

void dviseek(long pos)
{
    adoptfile();
    if (pos >= windowpos && pos <= windowpos + (long)(fileend - window)) {
        filep = window + (pos - windowpos);
        return;
    }
    if (dvifile)
        fseek(dvifile, pos, SEEK_SET);
    windowpos = pos;
    filep = fileend = window;
}

static inline int nextbyte(void)
{
    if (curpos) {
        if (curpos >= curlim)
            return EOP;
        return *curpos++;
    }
    return filebyte();
}

int dvibyte(void)
{
    return nextbyte();
}

// A byte of a signed operand: running off the end of a packet here means
// the packet is cut inside a command, which is an error, not an eop.
static inline int operandbyte(void)
{
    if (curpos) {
        if (curpos >= curlim)
            fatal("! unexpected end of virtual packet");
        return *curpos++;
    }
    return filebyte();
}

unsigned twobytes(void)
{
    unsigned hi = nextbyte();
    return hi * 256 + nextbyte();
}

int32_t threebytes(void)
{
    int32_t hi = twobytes();
    return hi * 256 + nextbyte();
}

int signedbyte(void)
{
    int c = operandbyte();
    return c < 128 ? c : c - 256;
}

int signedpair(void)
{
    int hi = signedbyte();
    return hi * 256 + operandbyte();
}

int32_t signedtrio(void)
{
    int32_t hi = signedpair();
    return hi * 256 + operandbyte();
}

int32_t signedquad(void)
{
    uint32_t v = (uint32_t)signedpair() << 16;
    v |= (uint32_t)operandbyte() << 8;
    v |= (uint32_t)operandbyte();
    return (int32_t)v;
}

void skipover(int32_t n)
{
    if (n <= 0)
        return;
    if (curpos) {
        int32_t left = (int32_t)(curlim - curpos);
        curpos += n < left ? n : (left > 0 ? left : 0);
        return;
    }
    while (n > 0) {
        if (filep >= fileend) {
            refill();
            n--;
        }
        int32_t k = (int32_t)(fileend - filep);
        if (k > n)
            k = n;
        filep += k;
        n -= k;
    }
}

int32_t dvifontnumber(int nbytes)
{
    uint32_t v = nextbyte();
    for (int i = 1; i < nbytes; i++)
        v = v * 256 + nextbyte();
    return (int32_t)v;
}

int32_t dvixxxlength(int cmd)
{
    switch (cmd - XXX1) {
    case 0: return nextbyte();
    case 1: return twobytes();
    case 2: return threebytes();
    default: return signedquad();
    }
}

// ---- The commands ----

struct kindtable {
    uint8_t k[256];
};

static constexpr kindtable makekinds(void)
{
    kindtable t{};
    for (int c = 0; c < 256; c++) {
        int k = CMD_OTHER;
        if (c <= SET1 || c == PUT1)
            k = CMD_CHAR;
        else if (c == SET_RULE || c == PUT_RULE)
            k = CMD_RULE;
        else if (c == NOP)
            k = CMD_NOP;
        else if (c == BOP)
            k = CMD_BOP;
        else if (c == EOP)
            k = CMD_EOP;
        else if (c == PUSH)
            k = CMD_PUSH;
        else if (c == POP)
            k = CMD_POP;
        else if (c >= RIGHT1 && c < DOWN1)
            k = CMD_RIGHT;
        else if (c >= DOWN1 && c < FNT_NUM_0)
            k = CMD_DOWN;
        else if (c >= FNT_NUM_0 && c < FNT1 + 4)
            k = CMD_FONT;
        else if (c >= XXX1 && c <= XXX4)
            k = CMD_SPECIAL;
        else if (c >= FNT_DEF1 && c <= FNT_DEF4)
            k = CMD_FONTDEF;
        t.k[c] = (uint8_t)k;
    }
    return t;
}

static constexpr kindtable kinds = makekinds();

int commandkind(int code)
{
    return kinds.k[code & 255];
}

static int32_t readsigned(int k)
{
    switch (k) {
    case 1: return signedbyte();
    case 2: return signedpair();
    case 3: return signedtrio();
    default: return signedquad();
    }
}

// A move of the group that starts at first: right or down, then the two
// registers with their forms 0 (use) and 1..4 (set).
static void readmove(dvicommand *c, int first, int reg1)
{
    int i = c->code - first;
    if (i < 4) {
        c->arg = readsigned(i + 1);
        return;
    }
    i -= 4;
    c->reg = reg1 + i / 5;
    int k = i % 5;
    if (k > 0) {
        c->setsreg = 1;
        c->arg = readsigned(k);
    }
}

void readoperands(dvicommand *c)
{
    int code = c->code;
    c->advance = 0;
    c->reg = REG_NONE;
    c->setsreg = 0;
    c->arg = c->arg2 = 0;
    switch (c->kind) {
    case CMD_CHAR:
        c->advance = code != PUT1;
        c->arg = code < SET1 ? code : nextbyte();
        break;
    case CMD_RULE:
        c->advance = code == SET_RULE;
        c->arg = signedquad();
        c->arg2 = signedquad();
        break;
    case CMD_RIGHT:
        readmove(c, RIGHT1, REG_W);
        break;
    case CMD_DOWN:
        readmove(c, DOWN1, REG_Y);
        break;
    case CMD_FONT:
        c->arg = code < FNT1 ? code - FNT_NUM_0 : dvifontnumber(code - FNT1 + 1);
        break;
    case CMD_SPECIAL:
        c->arg = dvixxxlength(code);
        break;
    case CMD_FONTDEF:
        c->arg = code - FNT_DEF1 + 1;
        break;
    }
}

void readcommand(dvicommand *c)
{
    int code = nextbyte();
    c->code = code;
    c->kind = kinds.k[code];
    if (code < SET1) {                  // the common case, quickly
        c->advance = 1;
        c->reg = REG_NONE;
        c->setsreg = 0;
        c->arg = code;
        c->arg2 = 0;
        return;
    }
    readoperands(c);
}

// ---- Virtual characters ----

fontdesc *enterpacket(const chardesc *cd)
{
    if (framedepth >= MAXFRAME - 1)
        fatal("! virtual recursion stack overflow");
    frames[framedepth++] = frame{curpos, curlim, curfnt, ffont};
    uint8_t *packet = cd->glyphdata;
    curpos = packet + 2;
    curlim = curpos + (packet[0] << 8 | packet[1]);
    ffont = curfnt->vfmap;
    curfnt = ffont ? ffont->desc : nullptr;
    return curfnt;
}

static void restoreframe(const frame &f)
{
    curpos = f.curp;
    curlim = f.curl;
    curfnt = f.curf;
    ffont = f.ff;
}

void leavepacket(void)
{
    restoreframe(frames[--framedepth]);
}

void leaveallpackets(void)
{
    if (framedepth > 0)
        restoreframe(frames[0]);
    framedepth = 0;
}

fontdesc *packetfont(void)
{
    return framedepth > 0 ? frames[framedepth - 1].curf : nullptr;
}

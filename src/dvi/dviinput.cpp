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
// valid bytes end at dviend, and dvinext is the next byte to read.  The
// byte at dviend is always a command byte (see dviinput.h), so that the
// loops over runs of characters stop there without a test of their own.
enum { WINDOWSIZE = 1 << 18 };
static uint8_t window[WINDOWSIZE + 1];
uint8_t *dvinext = window, *dviend = window;
static long windowpos;
static FILE *windowfile;                // the stream the buffer holds bytes of

// The buffer holds the bytes up to end, none when end is window.
static void setwindowend(uint8_t *end)
{
    dviend = end;
    *end = WINDOWSTOP;
}

void resetdviinput(void)
{
    dvinext = window;
    setwindowend(window);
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
    dvinext = window;
    setwindowend(window);
}

static int refill(void)
{
    adoptfile();
    if (!dvifile)
        abortpage();
    windowpos += (long)(dviend - window);
    size_t n = fread(window, 1, WINDOWSIZE, dvifile);
    dvinext = window;
    setwindowend(window + n);
    if (n == 0)
        abortpage();
    return *dvinext++;
}

static inline int filebyte(void)
{
    if (dvinext < dviend)
        return *dvinext++;
    return refill();
}

long dvitell(void)
{
    adoptfile();
    return windowpos + (long)(dvinext - window);
}

void dviseek(long pos)
{
    adoptfile();
    if (pos >= windowpos && pos <= windowpos + (long)(dviend - window)) {
        dvinext = window + (pos - windowpos);
        return;
    }
    if (dvifile)
        fseek(dvifile, pos, SEEK_SET);
    windowpos = pos;
    dvinext = window;
    setwindowend(window);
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
        if (dvinext >= dviend) {
            refill();
            n--;
        }
        int32_t k = (int32_t)(dviend - dvinext);
        if (k > n)
            k = n;
        dvinext += k;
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


// ---- The commands ----

static constexpr cmdform form(int kind, int len = 0, int sign = 0, int value = 0)
{
    return cmdform{(uint8_t)kind, (uint8_t)len, (uint8_t)sign, 0, REG_NONE, 0, 0,
                   (int16_t)value};
}

// right1..4 or down1..4 at first, then two registers, each with its
// forms 0 (use it) and 1..4 (set it).
static constexpr void moves(cmdtable &t, int first, int kind, int reg1)
{
    for (int i = 0; i < 4; i++)
        t.f[first + i] = form(kind, i + 1, 1);
    for (int r = 0; r < 2; r++)
        for (int k = 0; k < 5; k++) {
            cmdform &f = t.f[first + 4 + 5 * r + k];
            f = form(kind, k, 1);
            f.reg = (uint8_t)(reg1 + r);
            f.setsreg = k > 0;
        }
}

static constexpr cmdtable makegrammar(void)
{
    cmdtable t{};
    for (int c = 0; c < 256; c++)
        t.f[c] = form(CMD_OTHER);           // set2..4, put2..4, pre, post, ...
    for (int c = 0; c < SET1; c++) {
        t.f[c] = form(CMD_CHAR, 0, 0, c);
        t.f[c].advance = 1;
    }
    t.f[SET1] = form(CMD_CHAR, 1);
    t.f[SET1].advance = 1;
    t.f[PUT1] = form(CMD_CHAR, 1);
    t.f[SET_RULE] = form(CMD_RULE, 4, 1);
    t.f[SET_RULE].twice = t.f[SET_RULE].advance = 1;
    t.f[PUT_RULE] = form(CMD_RULE, 4, 1);
    t.f[PUT_RULE].twice = 1;
    t.f[NOP] = form(CMD_NOP);
    t.f[BOP] = form(CMD_BOP);
    t.f[EOP] = form(CMD_EOP);
    t.f[PUSH] = form(CMD_PUSH);
    t.f[POP] = form(CMD_POP);
    moves(t, RIGHT1, CMD_RIGHT, REG_W);
    moves(t, DOWN1, CMD_DOWN, REG_Y);
    for (int c = FNT_NUM_0; c < FNT1; c++)
        t.f[c] = form(CMD_FONT, 0, 0, c - FNT_NUM_0);
    for (int k = 1; k <= 4; k++) {
        t.f[FNT1 + k - 1] = form(CMD_FONT, k);          // built unsigned
        t.f[XXX1 + k - 1] = form(CMD_SPECIAL, k, k == 4);
        t.f[FNT_DEF1 + k - 1] = form(CMD_FONTDEF, 0, 0, k);
    }
    return t;
}

constexpr cmdtable grammar = makegrammar();

int commandkind(int code)
{
    return grammar.f[code & 255].kind;
}

// The operands are decoded from one of two sources of bytes: the checked
// readers above, or, when the file's buffer holds enough bytes for any
// operand, the buffer itself without checks.

struct checkedbytes {
    int32_t operand(int len, int sign)
    {
        if (!sign)
            return dvifontnumber(len);
        switch (len) {
        case 1: return signedbyte();
        case 2: return signedpair();
        case 3: return signedtrio();
        default: return signedquad();
        }
    }
};

__attribute__((noinline)) static void checkedoperands(dvicommand *c)
{
    checkedbytes in;
    decodeoperands(c, in);
}

void readoperands(dvicommand *c)
{
    if (!curpos && dviend - dvinext >= LONGESTOPERANDS) {
        bufferedbytes in;
        decodeoperands(c, in);
    } else {
        checkedoperands(c);
    }
}

void readanycommand(dvicommand *c)
{
    int code = nextbyte();
    c->code = code;
    c->kind = grammar.f[code].kind;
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

void usedvifile(FILE *f)
{
    dvifile = f;
}

void startwalk(void)
{
    curpos = nullptr;
    framedepth = 0;
}

void readfrommemory(uint8_t *from, uint8_t *to)
{
    curpos = from;
    curlim = to;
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

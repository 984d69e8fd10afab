// Output primitives and the document frame.
//
// All page code goes through the primitives at the top of this file: they
// keep lines short, put blanks only between tokens that need them, collect
// set characters into PostScript strings, and remember where the current
// point stands and which font is selected so that moves and font changes
// are written only when something changed.  The second half writes the
// parts of the document that are not page content: the header comments,
// the setup at the end of the prologue, the page frame and the trailer.
#include "output/output.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <vector>
#include "dvi/dopage.h"
#include "dvi/dviinput.h"
#include "dvi/prescan.h"
#include "fonts/download.h"
#include "output/bbox.h"
#include "output/finclude.h"
#include "output/header.h"
#include "output/papersiz.h"
#include "output/pronames.h"
#include "run/resident.h"
#include "run/search.h"
#include "run/trovix.h"

FILE *bitfile;
int16_t linepos;
int lastspecial = 1;
int instring;
char strbuffer[100];
char *strbp = strbuffer;
int32_t rhh = UNKNOWNPOS, rvv = UNKNOWNPOS;
int16_t d;
int lastfont = -1;
int32_t rulex = UNKNOWNPOS, ruley = UNKNOWNPOS;
const char *hxdata = "0123456789ABCDEF";

char *isepsf;
int endprologsent;
int32_t thispage;
time_t jobtime;
int writefailed;

// ---------------------------------------------------------------------------
// Primitives

// Column arithmetic saturates instead of wrapping, so that an absurdly long
// token can never turn the count negative.
static int16_t column(long v)
{
    return (int16_t)(v > 32767 ? 32767 : v);
}

static void addcolumns(long n)
{
    linepos = column(linepos + n);
}

// Positions come from the page interpreter and may be anything a DVI file
// makes them; differences are taken in 64 bits and narrowed the way the
// 32-bit arithmetic of the output would narrow them.
static int32_t diff32(int32_t a, int32_t b)
{
    return (int32_t)(uint32_t)((int64_t)a - (int64_t)b);
}

// The page code is most of the output and comes in tokens of a few
// bytes.  They are gathered in a buffer of this module's own and written
// with fwrite when it fills; every other writer of the stream takes it
// through outstream(), which writes out what is gathered first.
enum { GATHERSIZE = 1 << 16 };
static char gather[GATHERSIZE];
static size_t gathered;

void flushoutput(void)
{
    if (gathered > 0 && bitfile)
        fwrite(gather, 1, gathered, bitfile);
    gathered = 0;
}

FILE *outstream(void)
{
    flushoutput();
    return bitfile;
}

static inline void outchar(char c)
{
    if (gathered == GATHERSIZE)
        flushoutput();
    gather[gathered++] = c;
}

static inline void outbytes(const char *s, size_t n)
{
    // Most tokens are shorter than a call to memcpy.
    if (n < 32 && n <= GATHERSIZE - gathered) {
        char *w = gather + gathered;
        for (size_t i = 0; i < n; i++)
            w[i] = s[i];
        gathered += n;
        return;
    }
    if (n > GATHERSIZE - gathered) {
        flushoutput();
        if (n > GATHERSIZE) {
            fwrite(s, 1, n, bitfile);
            return;
        }
    }
    memcpy(gather + gathered, s, n);
    gathered += n;
}

static void outtext(const char *s)
{
    outbytes(s, strlen(s));
}

static void outformat(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

static void outformat(const char *fmt, ...)
{
    char buf[256];
    va_list ap, again;
    va_start(ap, fmt);
    va_copy(again, ap);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n > 0 && (size_t)n < sizeof buf) {
        outbytes(buf, (size_t)n);
    } else if (n > 0) {
        std::vector<char> big((size_t)n + 1);
        vsnprintf(big.data(), big.size(), fmt, again);
        outbytes(big.data(), (size_t)n);
    }
    va_end(again);
}

// n in decimal, written backwards to end at end; returns its first byte.
// Positions have three or four digits, taken two at a time.
static const char digitpairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

static inline char *decimal(char *end, long n)
{
    unsigned long u = n < 0 ? 0UL - (unsigned long)n : (unsigned long)n;
    for (; u >= 100; u /= 100) {
        const char *pair = digitpairs + 2 * (u % 100);
        *--end = pair[1];
        *--end = pair[0];
    }
    if (u >= 10) {
        *--end = digitpairs[2 * u + 1];
        *--end = digitpairs[2 * u];
    } else {
        *--end = (char)('0' + u);
    }
    if (n < 0)
        *--end = '-';
    return end;
}

static void decimalout(long n)
{
    char buf[24];
    char *first = decimal(buf + sizeof buf, n);
    outbytes(first, (size_t)(buf + sizeof buf - first));
}

static void lineend(void)
{
    outchar('\n');
    linepos = 0;
}

// The page code is tokens of a few bytes: numbers, one-letter commands
// and strings.  A run of them is written into the gathering buffer by a
// writer that holds the write position, the column and whether the last
// token needs no blank after it (lastspecial) in locals; it is opened
// with room for everything the run can write and closed at its end, so
// the tokens themselves test nothing but the line length.
struct tokenwriter {
    char *w;
    long col;
    int special;
};

// A pending string takes at most 76 bytes, 79 with its parentheses and
// a line end, and is copied in blocks of 16 that overrun it by less than
// 16; a number takes at most 12 with its separator, copied as a block of
// 16.  An open writer has room for the longest run written in one go:
// a string shown, four numbers and a command (a rule).
enum { WRITERROOM = 256 };

static inline tokenwriter openwriter(void)
{
    if (GATHERSIZE - gathered < WRITERROOM)
        flushoutput();
    return tokenwriter{gather + gathered, linepos, lastspecial};
}

static inline void closewriter(const tokenwriter &o)
{
    gathered = (size_t)(o.w - gather);
    linepos = column(o.col);
    lastspecial = o.special;
}

// A line end before a token of l columns when the line is full, else the
// blank that separates it from a preceding token.
static inline void wtokenstart(tokenwriter &o, long l)
{
    if ((!o.special && o.col > 57) || o.col + l > 77) {
        *o.w++ = '\n';
        o.col = 0;
    } else if (!o.special) {
        *o.w++ = ' ';
        o.col++;
    }
}

static inline void wnumber(tokenwriter &o, int32_t n)
{
    char buf[32];
    char *first = decimal(buf + 16, n);
    long l = (long)(buf + 16 - first);
    wtokenstart(o, l);
    memcpy(o.w, first, 16);
    o.w += l;
    o.col += l;
    o.special = 0;
}

static inline void wcommand(tokenwriter &o, char c)
{
    wtokenstart(o, 1);
    *o.w++ = c;
    o.col++;
    o.special = 0;
}

// The pending string as a token; it needs no blank on either side.
static inline void wstring(tokenwriter &o)
{
    size_t n = (size_t)(strbp - strbuffer);
    if (o.col + instring > 75) {
        *o.w++ = '\n';
        o.col = 0;
    }
    o.w[0] = '(';
    for (size_t i = 0; i < n; i += 16)
        memcpy(o.w + 1 + i, strbuffer + i, 16);
    o.w[n + 1] = ')';
    o.w += n + 2;
    o.col += instring + 2;
    o.special = 1;
    instring = 0;
    strbp = strbuffer;
}

static_assert(sizeof strbuffer >= 80, "wstring copies the string in blocks of 16");

// A pending string is shown with the plain show command before any other
// token.
static inline void wclosestring(tokenwriter &o)
{
    if (instring) {
        wstring(o);
        wcommand(o, PRO_SHOW);
    }
}

// Shows the pending string with the one-letter command c.
static void stringshow(char c)
{
    tokenwriter o = openwriter();
    wstring(o);
    wcommand(o, c);
    closewriter(o);
}

static void closestring(void)
{
    if (instring)
        stringshow(PRO_SHOW);
}

// A token of any length: what precedes it goes through a writer, the
// token itself (it may be longer than a writer's room) straight after.
static void tokenout(const char *s, long l)
{
    tokenwriter o = openwriter();
    wclosestring(o);
    wtokenstart(o, l);
    closewriter(o);
    outbytes(s, (size_t)l);
    addcolumns(l);
    lastspecial = 0;
}

void cmdout(const char *s)
{
    tokenout(s, (long)strlen(s));
}

void chrcmd(char c)
{
    tokenwriter o = openwriter();
    wcommand(o, c);
    closewriter(o);
}

void specialout(char c)
{
    if (linepos > 77)
        lineend();
    outchar(c);
    linepos++;
    lastspecial = 1;
}

// A byte as it stands inside a PostScript string: control bytes, bytes
// above 126 and the percent sign (which would upset line-oriented readers
// of the document) in octal, parentheses and backslash behind a backslash.
// Writes at most 4 characters to out and returns their number.
static constexpr int escapedlength(int c)
{
    return c < 32 || c > 126 || c == '%' ? 4 : c == '(' || c == ')' || c == '\\' ? 2 : 1;
}

static constexpr escapetable makeescapes(void)
{
    escapetable t{};
    for (int c = 0; c < 256; c++)
        t.len[c] = (uint8_t)escapedlength(c);
    return t;
}

constexpr escapetable strescapes = makeescapes();

static int escapebyte(uint8_t c, char *out)
{
    switch (strescapes.len[c]) {
    case 4:
        out[0] = '\\';
        out[1] = (char)('0' + ((c >> 6) & 3));
        out[2] = (char)('0' + ((c >> 3) & 7));
        out[3] = (char)('0' + (c & 7));
        return 4;
    case 2:
        out[0] = '\\';
        out[1] = (char)c;
        return 2;
    default:
        out[0] = (char)c;
        return 1;
    }
}

void scout(uint8_t c)
{
    if (instring > 72)
        stringshow(PRO_SHOW);
    int n = escapebyte(c, strbp);
    strbp += n;
    instring += n;
}

void nameout(const char *s)
{
    enum { LIMIT = 99 };
    char buf[LIMIT + 3];
    char esc[4];
    int len = 0;
    buf[len++] = '(';
    for (const unsigned char *p = (const unsigned char *)s; *p; p++) {
        int n = escapebyte(*p, esc);
        if (len - 1 + n > LIMIT)
            break;
        memcpy(buf + len, esc, (size_t)n);
        len += n;
    }
    buf[len++] = ')';
    buf[len] = 0;
    cmdout(buf);
}

void stringend(void)
{
    tokenwriter o = openwriter();
    wstring(o);
    closewriter(o);
}

void numout(int32_t n)
{
    tokenwriter o = openwriter();
    wclosestring(o);
    wnumber(o, n);
    closewriter(o);
}

void floatout(double n)
{
    char buf[64];
    snprintf(buf, sizeof buf, "%.2f", (double)(float)n);
    cmdout(buf);
}

// Each byte's two hex digits, as they are written.
struct hexpairtable {
    char pair[256][2];
    constexpr hexpairtable() : pair()
    {
        for (int i = 0; i < 256; i++) {
            pair[i][0] = "0123456789ABCDEF"[i >> 4];
            pair[i][1] = "0123456789ABCDEF"[i & 15];
        }
    }
};
static constexpr hexpairtable hexpairs;

// Bitmaps are most of a document with many characters or pictures: a line
// of digits goes into the buffer in one piece.
void mhexout(const uint8_t *p, int32_t len)
{
    while (len > 0) {
        if (linepos > 76)
            lineend();
        int32_t n = (78 - linepos) / 2;
        if (n > len)
            n = len;
        if (2 * (size_t)n > GATHERSIZE - gathered)
            flushoutput();
        char *w = gather + gathered;
        for (int32_t i = 0; i < n; i++)
            memcpy(w + 2 * i, hexpairs.pair[p[i]], 2);
        gathered += 2 * (size_t)n;
        p += n;
        len -= n;
        addcolumns(2L * n);
    }
}

// A font change: its name is two characters but in very large sections.
static inline void wfont(tokenwriter &o, int n)
{
    char name[16];
    int l = makepsname(name, n);
    wclosestring(o);
    wtokenstart(o, l);
    if (l == 2) {                       // a font change is frequent: no call
        o.w[0] = name[0];
        o.w[1] = name[1];
    } else {
        memcpy(o.w, name, (size_t)l);
    }
    o.w += l;
    o.col += l;
    o.special = 0;
}

// The one-letter command that shows the pending string and moves right
// by delta, when there is one: by -4 to 4 itself, or by d - 4 to d + 4,
// and d becomes delta then.  0, with d as it was, when neither holds it.
static inline char shortshow(int32_t delta)
{
    if (delta > -5 && delta < 5)
        return (char)(PRO_SHOW + delta);
    int64_t fromd = (int64_t)delta - d;
    if (fromd > -5 && fromd < 5) {
        d = (int16_t)delta;
        return (char)(PRO_DSHOW + fromd);
    }
    return 0;
}

// Brings the PostScript current point to (hh, vv), folding a horizontal
// correction after a pending string into the command that shows it.
static inline void placepoint(tokenwriter &o)
{
    if (rvv != vv) {
        if (instring) {
            wstring(o);
            wnumber(o, hh);
            wnumber(o, vv);
            wcommand(o, PRO_SHOWMOVETO);
        } else if (rhh != hh) {
            wnumber(o, hh);
            wnumber(o, vv);
            wcommand(o, PRO_MOVETO);
        } else {
            wnumber(o, diff32(vv, rvv));
            wcommand(o, PRO_DOWN);
        }
        rvv = vv;
    } else if (rhh != hh) {
        int32_t delta = diff32(hh, rhh);
        if (!instring) {
            wnumber(o, delta);
            wcommand(o, PRO_RIGHT);
        } else if (char show = shortshow(delta)) {
            wstring(o);
            wcommand(o, show);
        } else {
            wstring(o);
            wnumber(o, delta);
            wcommand(o, PRO_SHOWMOVE);
            d = (int16_t)delta;
        }
    }
    rhh = hh;
}

void hvpos(void)
{
    tokenwriter o = openwriter();
    placepoint(o);
    closewriter(o);
}

char *startword(char *sp, int32_t at, int32_t shown, int cc)
{
    size_t n = (size_t)(sp - strbuffer);
    if (n == 0)
        return nullptr;
    char show = shortshow(diff32(at, shown));
    if (!show)
        return nullptr;
    strbp = sp;
    instring = (int)n;
    tokenwriter o = openwriter();
    wstring(o);
    wcommand(o, show);
    closewriter(o);
    strbuffer[0] = (char)cc;
    strbp = strbuffer + 1;
    instring = 1;
    return strbp;
}

// The usual start of a word: after a kern or a word space on the line of
// the pending string, in its font, with a plain byte and a move that a
// show command holds.  The string is shown with the move and the new one
// starts with the byte.  Returns false, having done nothing, otherwise.
static inline bool wordstart(const chardesc *c, int cc)
{
    if (!placedfor(vv, curfnt->psfontnum) || rhh == hh || strescapes.len[cc] != 1 ||
        !startword(strbp, hh, rhh, cc))
        return false;
    rhh = (int32_t)(uint32_t)((int64_t)hh + c->pixelwidth);
    return true;
}

void drawchar(chardesc *c, int cc)
{
    if (!wordstart(c, cc))
        drawanychar(c, cc);
}

// Inside a word the current point is already where the character goes,
// the font is selected and the character needs no escape: it is only
// appended to the pending string.
void drawanychar(chardesc *c, int cc)
{
    int f = curfnt->psfontnum;
    if (rvv != vv || rhh != hh || lastfont != f) {
        tokenwriter o = openwriter();
        if (rvv != vv || rhh != hh)
            placepoint(o);
        if (lastfont != f) {
            wfont(o, f);
            lastfont = f;
        }
        closewriter(o);
    }
    if (instring <= 72 && strescapes.len[cc] == 1) {
        *strbp++ = (char)cc;
        instring++;
    } else {
        scout((uint8_t)cc);
    }
    rhh = (int32_t)(uint32_t)((int64_t)hh + c->pixelwidth);
}

void drawrule(int32_t rw, int32_t rh)
{
    tokenwriter o = openwriter();
    wclosestring(o);
    wnumber(o, hh);
    wnumber(o, vv);
    if (rw == rulex && rh == ruley) {
        wcommand(o, PRO_SAMERULE);
    } else {
        wnumber(o, rw);
        wnumber(o, rh);
        wcommand(o, PRO_RULE);
        rulex = rw;
        ruley = rh;
    }
    closewriter(o);
}

void psflush(void)
{
    rulex = ruley = rhh = rvv = UNKNOWNPOS;
    lastfont = -1;
}

void newline(void)
{
    if (linepos != 0)
        lineend();
    lastspecial = 1;
}

void delimitedout(const char *s)
{
    cmdout(s);
    lastspecial = 1;
}

void wroteline(void)
{
    linepos = 0;
}

bool reopenoutput(const char *name)
{
    bitfile = my_real_fopen(name, "a");
    linepos = 0;
    return bitfile != nullptr;
}

void assumeplaced(int32_t h, int32_t v, int font, int16_t move)
{
    rhh = h;
    rvv = v;
    lastfont = font;
    d = move;
}

void useoutput(FILE *f)
{
    flushoutput();
    bitfile = f;
    linepos = 0;
    lastspecial = 1;
    instring = 0;
    strbp = strbuffer;
    d = 0;
}

// ---------------------------------------------------------------------------
// The document

static papsiz *chosenpaper(void)
{
    return finpapsiz ? finpapsiz : &defpapsiz;
}

// PostScript ends a comment at a carriage return, line feed or form feed,
// so those become blanks: the text stays inside its comment.
void commenttext(const char *s)
{
    for (; *s; s++) {
        char c = *s;
        outchar(c == '\n' || c == '\r' || c == '\f' ? ' ' : c);
    }
}

char *epsftest(void)
{
    if (tryepsf && totalpages == 1 && !(paperfmt && *paperfmt) && iname && *iname)
        return findbb();
    return nullptr;
}

void tell_needed_fonts(void)
{
    namenode *p = ps_fonts_used;
    if (p == nullptr)
        return;
    long roomleft = -1;
    for (; p; p = p->next) {
        long len = (long)strlen(p->name);
        if (len >= roomleft) {
            if (roomleft == -1) {
                outtext("%%DocumentFonts:");
                roomleft = 62;
            } else {
                outtext("\n%%+");
                roomleft = 75;
            }
        }
        outchar(' ');
        outtext(p->name);
        roomleft -= len + 1;
    }
    outchar('\n');
}

// The local time as weekday, month, day, time and year in 24 characters.
static void creationdate(void)
{
    static const char days[] = "SunMonTueWedThuFriSat";
    static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    struct tm *t = localtime(&jobtime);
    outtext("%%CreationDate: ");
    if (t == nullptr) {
        outtext("Thu Jan  1 00:00:00 1970\n");
        return;
    }
    outformat("%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", days + 3 * (t->tm_wday % 7),
            months + 3 * (t->tm_mon % 12), t->tm_mday, t->tm_hour, t->tm_min, t->tm_sec,
            t->tm_year + 1900);
}

// A word with a blank, a control byte or a byte above 127 is quoted, so
// that the line can be read back as the command that made the document.
static int needsquotes(const char *s)
{
    for (const unsigned char *p = (const unsigned char *)s; *p; p++)
        if (*p <= 32 || *p >= 128)
            return 1;
    return 0;
}

static void commandline(void)
{
    outtext("%TROVIXCommandLine:");
    if (gargv == nullptr || gargc <= 0) {
        outchar(' ');
        commenttext(progname);
    }
    for (int i = 0; i < gargc && gargv && gargv[i]; i++) {
        outchar(' ');
        if (needsquotes(gargv[i])) {
            outchar('"');
            commenttext(gargv[i]);
            outchar('"');
        } else {
            outtext(gargv[i]);
        }
    }
    outchar('\n');
}

// Output goes through a large buffer; standard output keeps its own, since
// it stays open after a document written to it is finished.  Its buffer
// can be set only once in the process, so stdoutbuffered outlives runs.
enum { OUTBUFSIZE = 1 << 16 };
static char filebuffer[OUTBUFSIZE];
static char stdoutbuffer[OUTBUFSIZE];
static int stdoutbuffered;

static void openoutput(void)
{
    if (oname == nullptr || *oname == 0) {
        fflush(stdout);
        if (!stdoutbuffered) {
            setvbuf(stdout, stdoutbuffer, _IOFBF, OUTBUFSIZE);
            stdoutbuffered = 1;
        }
        bitfile = stdout;
        return;
    }
    if (*oname == '!' || *oname == '|')
        fatal("! can't open output pipe");
    errno = 0;
    FILE *f = my_real_fopen(oname, "w");
    if (f == nullptr)
        fatal("! couldn't open PostScript file %s: %s", oname, strerror(errno ? errno : EISDIR));
    setvbuf(f, filebuffer, _IOFBF, OUTBUFSIZE);
    bitfile = f;
}

static void headercomments(void)
{
    papsiz *paper = chosenpaper();
    if (multiplesects) {
        outtext("%!PS (but not EPSF because of memory limits)\n");
    } else {
        isepsf = epsftest();
        outtext(isepsf ? "%!PS-Adobe-2.0 EPSF-2.0\n" : "%!PS-Adobe-2.0\n");
    }
    if (tryepsf && isepsf == nullptr)
        error("We tried, but couldn't make it EPSF.");
    const char *creator = banner;
    if (strncmp(creator, "This is ", 8) == 0)
        creator += 8;
    outformat("%%%%Creator: %s", creator);
    if (iname && *iname) {
        outtext("%%Title: ");
        commenttext(iname);
        outchar('\n');
    }
    creationdate();
    if (!isepsf) {
        outformat("%%%%Pages: %d\n", (int)totalpages);
        outformat("%%%%PageOrder: %s\n", reverse ? "Descend" : "Ascend");
    }
    if (landscape) {
        outtext("%%Orientation: Landscape\n");
        outformat("%%%%BoundingBox: 0 0 %d %d\n", (int)topoints(paper->xsize),
                (int)topoints(paper->ysize));
    } else if (isepsf) {
        outtext("%%BoundingBox: ");
        commenttext(isepsf);
        outchar('\n');
    } else {
        outformat("%%%%BoundingBox: 0 0 %d %d\n", (int)topoints(paper->xsize),
                (int)topoints(paper->ysize));
    }
    tell_needed_fonts();
    paperspec(paper->specdat, 1);
    outtext("%%EndComments\n");
}

void initprinter(void)
{
    openoutput();
    jobtime = time(nullptr);
    findpapersize();
    isepsf = nullptr;
    if (disablecomments)
        outtext("%!PS (but not EPSF; comments have been disabled)\n");
    else
        headercomments();
    commandline();
    outtext("%TROVIXSource: ");
    commenttext(preamblecomment);
    outchar('\n');
    // A new file starts at the beginning of a line, with nothing pending.
    linepos = 0;
    lastspecial = 1;
    endprologsent = 0;
    if (safetyenclose)
        outtext("/SafetyEnclosure save def\n");
    if (!headers_off)
        send_headers();
}

void setup(void)
{
    papsiz *paper = chosenpaper();
    int hasspec = paper->specdat && *paper->specdat;
    fonttableout();
    newline();
    if (!endprologsent && !disablecomments) {
        outtext("%%EndProlog\n%%BeginSetup\n");
        if (actualdpi == vactualdpi)
            outformat("%%%%Feature: *Resolution %ddpi\n", actualdpi);
        else
            outformat("%%%%Feature: *Resolution %dx%ddpi\n", actualdpi, vactualdpi);
        if (multiplesects && hasspec) {
            outtext(PRO_DICT " " PRO_BEGIN "\n");
            paperspec(paper->specdat, 0);
            outtext(PRO_END "\n");
        }
        if (manualfeed)
            outtext("%%Feature: *ManualFeed True\n");
        if (multiplesects)
            outtext("%%EndSetup\n");
    }
    if (multiplesects && !disablecomments)
        outtext("%TROVIXBeginSection\n");
    cmdout(PRO_DICT);
    cmdout(PRO_BEGIN);
    if (endprologsent || disablecomments || !multiplesects) {
        // The column count is left alone on purpose: the next token still
        // gets its separating blank.
        outchar('\n');
        paperspec(paper->specdat, 0);
    }
    if (manualfeed)
        cmdout(PRO_MANUALFEED);
    if (landscape)
        cmdout(PRO_LANDSCAPE);
    if (numcopies != 1) {
        numout(numcopies);
        cmdout(PRO_COPIES);
    }
    if (!endprologsent && !disablecomments) {
        newline();
        endprologsent = 1;
        if (!multiplesects)
            outtext("%%EndSetup\n");
    }
}

void pageinit(void)
{
    psflush();
    newline();
    thispage++;
    if (!disablecomments) {
        if (multiplesects) {
            outtext("%TROVIXSectionPage: ");
            decimalout(pagenum);
            outchar('\n');
        } else if (!isepsf) {
            outtext("%%Page: ");
            decimalout(pagenum);
            outchar(' ');
            decimalout(thispage);
            outchar('\n');
        }
    }
    linepos = 0;
    numout(pagenum);
    numout(thispage - 1);
    cmdout(PRO_BOP);
    d = 0;
}

void pageend(void)
{
    closestring();
    cmdout(PRO_EOP);
}

// Also called on the way out of a fatal error, possibly in the middle of a
// page: a pending string is dropped, and a second call (from an error
// raised while closing) does nothing.
static int closing;             // cleanprinter is under way

void cleanprinter(void)
{
    if (bitfile == nullptr || closing)
        return;
    closing = 1;
    instring = 0;
    strbp = strbuffer;
    outtext("\nuserdict /end-hook known{end-hook}if\n");
    if (safetyenclose)
        outtext("SafetyEnclosure restore\n");
    if (!disablecomments)
        outtext("%%EOF\n");
    if (sendcontrolD)
        outchar(4);
    FILE *f = outstream();
    int bad = fflush(f) != 0 || ferror(f);
    if (f != stdout)
        bad |= fclose(f) != 0;
    else
        clearerr(f);
    bitfile = nullptr;
    linepos = 0;
    lastspecial = 1;
    closing = 0;
    if (bad) {
        writefailed = 1;
        error("Problems with file writing; probably disk full.");
    }
}

void resetoutput(void)
{
    bitfile = nullptr;
    gathered = 0;
    linepos = 0;
    lastspecial = 1;
    instring = 0;
    strbp = strbuffer;
    rhh = rvv = rulex = ruley = UNKNOWNPOS;
    d = 0;
    lastfont = -1;
    isepsf = nullptr;
    endprologsent = 0;
    thispage = 0;
    jobtime = 0;
    writefailed = 0;
    closing = 0;
}

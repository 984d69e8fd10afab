// Fonts named by included PostScript files.
//
// A figure may show text in TeX's fonts and say so in its header comments:
// "%*Font: name scaled design usage" lines give each font, its sizes in
// PostScript points and the characters it needs.  The prescan hands every
// figure of a page here; its fonts become font descriptions like those of
// the DVI file, its characters are marked used on the page, and so they
// are downloaded with the section.  All fonts of one name (and directory)
// that figures named form a family; at each section's setup the table of
// the families tells finclude.pro which downloaded font (Fa, Fb, ...)
// stands for each size that the figures wrote.
#include "output/finclude.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dvi/dviinput.h"
#include "dvi/fontdef.h"
#include "dvi/pprescan.h"
#include "dvi/prescan.h"
#include "dvi/scanpage.h"
#include "fonts/download.h"
#include "output/output.h"
#include "run/resident.h"
#include "run/search.h"
#include "run/textscan.h"
#include "run/trovix.h"

enum {
    MAXFAMILIES = 100,
    LINESIZE = 500,             // a longer line reads as several
    FAMILYCOST = 20,            // printer memory of a table entry
    NEWFAMILYCOST = 40,         // and of a family, besides its name
    PLAINNAMEMAX = 30,          // longest name written as /name, plus one
    INCL_NOFAMILY = 8           // inclflag: made by the pre-pass, no family yet
};

int includesfonts;
static fontdesc *fonthd[MAXFAMILIES];   // the newest font of each family
static int nextfonthd;

void resetfinclude(void)
{
    includesfonts = 0;
    nextfonthd = 0;
    memset(fonthd, 0, sizeof fonthd);
}

// Tokens of a comment are separated by spaces and tabs only: the line end
// stays on the last token.  The tokens are cut in place.
static int splittokens(char *s, char **tok, int max)
{
    int n = 0;
    for (;;) {
        while (*s == ' ' || *s == '\t')
            s++;
        if (*s == 0 || n == max)
            return n;
        tok[n++] = s;
        while (*s && *s != ' ' && *s != '\t')
            s++;
        if (*s)
            *s++ = 0;
    }
}

// Drops one line end (LF, CR LF or CR) from the end of s.
static void chopline(char *s)
{
    size_t n = strlen(s);
    if (n && s[n - 1] == '\n')
        s[--n] = 0;
    if (n && s[n - 1] == '\r')
        s[--n] = 0;
}

// A size is a plain decimal number, optionally with an exponent, followed
// at most by a line end.  The scaled size goes into the section's table as
// written, where PostScript must read it as the same number, so nothing
// else is taken for one.
static int readsize(const char *tok, double *v)
{
    const char *p = tok;
    if (*p == '+' || *p == '-')
        p++;
    int digits = 0;
    while (isdigitbyte(*p))
        p++, digits++;
    if (*p == '.')
        for (p++; isdigitbyte(*p); p++)
            digits++;
    if (digits == 0)
        return 0;
    if (*p == 'e' || *p == 'E') {
        p++;
        if (*p == '+' || *p == '-')
            p++;
        if (!isdigitbyte(*p))
            return 0;
        while (isdigitbyte(*p))
            p++;
    }
    if (*p == '\r')
        p++;
    if (*p == '\n')
        p++;
    if (*p)
        return 0;
    *v = strtod(tok, nullptr);
    return 1;
}

// A size in PostScript points as DVI units of this file, truncated; 0 for
// a missing size or one that is not a positive 32-bit amount.  The sizes
// are taken before magnification, like the DVI file's own: a magnified
// figure grows with the page, and its 10pt font is the page's 10pt font.
static int32_t sizetodvi(const char *tok)
{
    double v;
    if (!tok || !readsize(tok, &v))
        return 0;
    double u = std::trunc(v * actualdpi * (mag / 1000.0) / (72.0 * conv));
    if (!(u >= 1.0 && u <= 2147483647.0))
        return 0;
    return (int32_t)u;
}

// The directory part of a font token (up to and including its last '/')
// and the name after it, both copied into the string pool, the directory
// first.  Returns the name; *area is the directory part.
static char *getname(const char *tok, char **area)
{
    const char *slash = strrchr(tok, '/');
    size_t alen = slash ? (size_t)(slash - tok + 1) : 0;
    std::string a(tok, alen);
    *area = newstring(a.c_str());
    return newstring(tok + alen);
}

static fontdesc *ifontdef(char *name, char *area, int32_t scsize, int32_t dssize,
                          char *scname)
{
    fontdesc *f = newfontdesc(0, scsize, dssize, name, area);
    f->inclname = scname;
    linkfont(f);
    return f;
}

static int samestring(const char *a, const char *b)
{
    return strcmp(a ? a : "", b ? b : "") == 0;
}

void setfamily(fontdesc *f)
{
    chargememory(FAMILYCOST);
    for (int i = 0; i < nextfonthd; i++) {
        if (samestring(fonthd[i]->name, f->name) && samestring(fonthd[i]->area, f->area)) {
            f->samefamily = fonthd[i];
            fonthd[i] = f;
            return;
        }
    }
    if (nextfonthd == MAXFAMILIES)
        fatal("! Too many fonts in included psfiles");
    chargememory((int64_t)strlen(f->name ? f->name : "") + strlen(f->area ? f->area : "") +
                 NEWFAMILYCOST);
    f->samefamily = nullptr;
    fonthd[nextfonthd++] = f;
}

// A usage table: two hexadecimal digits giving the first code, a colon,
// then one digit for each four codes, the first code in the digit's top
// bit.
static int goodtable(const char *t)
{
    if (!isxdigit((unsigned char)t[0]) || !isxdigit((unsigned char)t[1]) || t[2] != ':')
        return 0;
    for (t += 3; *t; t++)
        if (!isxdigit((unsigned char)*t))
            return 0;
    return 1;
}

static int hexvalue(char c)
{
    return isdigitbyte(c) ? c - '0' : (tolower((unsigned char)c) - 'a' + 10);
}

void includechars(fontdesc *f, char *table)
{
    chopline(table);
    if (!goodtable(table)) {
        if (!pprescan) {                // the prescan reports it
            fprintf(stderr, "%s\n", table);
            error("Bad syntax in included font usage table");
        }
        return;
    }
    // The characters of a virtual font are packets of other fonts' commands,
    // nothing that could be downloaded for a figure.
    if (f->loadstate == LS_VIRTUAL)
        return;
    int code = hexvalue(table[0]) * 16 + hexvalue(table[1]);
    for (const char *p = table + 3; *p && code < 256; p++) {
        int v = hexvalue(*p);
        for (int bit = 8; bit && code < 256; bit >>= 1, code++) {
            if (!(v & bit))
                continue;
            if (pprescan) {             // the pre-pass marks, the prescan charges
                if (f->loadstate == LS_MARKED)
                    f->chars[code].flags = CH_DEFINED;
            } else {
                chargepage(1);
                prescanchar(f, &f->chars[code]);
            }
        }
    }
}

// One size of a comment that cannot be used: the font token and the
// warning; the comment is dropped.
static void badsize(const char *fonttoken, const char *msg)
{
    fprintf(stderr, "%s\n", fonttoken);
    error(msg);
}

// A font in a folder of its own must find its metrics (or its virtual
// font) there: the font that stands in for a missing one is looked for in
// the same folder, and when that fails too the run would end.
static bool loadablefromarea(const char *name, const char *area)
{
    if (!*area)
        return true;
    for (const char *ext : {".tfm", ".vf"}) {
        std::string file = std::string(name) + ext;
        if (FILE *f = searcharea(area, file.c_str(), "rb")) {
            fclose(f);
            return true;
        }
    }
    return false;
}

void scan1fontcomment(char *s)
{
    chopline(s);                        // a name never ends in a line end
    char *tok[4];
    int n = splittokens(s, tok, 4);
    if (n == 0)
        return;
    char *mark = nextstring;            // the copies below can be taken back
    char *area;
    char *name = getname(tok[0], &area);
    int32_t scsize = sizetodvi(n > 1 ? tok[1] : nullptr);
    if (scsize == 0) {
        if (!pprescan)
            badsize(tok[0], "No scaled size for included font");
        poolrelease(mark);
        return;
    }
    int32_t dssize = sizetodvi(n > 2 ? tok[2] : nullptr);
    if (dssize == 0) {
        if (!pprescan)
            badsize(tok[0], "No design size for included font");
        poolrelease(mark);
        return;
    }
    fontdesc *f = matchfont(name, area, scsize, tok[1]);
    if (!f && !loadablefromarea(name, area)) {
        if (!pprescan)
            warning("Can't open font metric file %s%s.tfm; included font left out", area, name);
        poolrelease(mark);
        return;
    }
    char empty[1] = {0};
    if (pprescan) {
        // The pre-pass (-a) learns which characters of bitmap fonts the
        // figure shows.  A font it makes here is the figure's as the
        // prescan will find it, but for the family, which the prescan
        // still has to join it to.
        if (f) {
            poolrelease(mark);
        } else {
            f = ifontdef(name, area, scsize, dssize, newstring(tok[1]));
            f->inclflag |= INCL_NOFAMILY;
        }
        ppreselectfont(f);
        includechars(f, n > 3 ? tok[3] : empty);
        return;
    }
    if (!f) {
        f = ifontdef(name, area, scsize, dssize, newstring(tok[1]));
        preselectfont(f);
        setfamily(f);
    } else {
        poolrelease(mark);
        preselectfont(f);
        if (!f->inclname || (f->inclflag & INCL_NOFAMILY)) {
            if (!f->inclname)
                f->inclname = newstring(tok[1]);
            f->inclflag &= (uint8_t)~INCL_NOFAMILY;
            setfamily(f);
        }
    }
    includesfonts = 1;
    f->inclflag |= 4;
    includechars(f, n > 3 ? tok[3] : empty);
}

int32_t scanvm(char *s)
{
    char *tok[2];
    int n = splittokens(s, tok, 2);
    if (n == 0) {
        error("Missing data in VMusage comment");
        return 0;
    }
    long a = strtol(tok[0], nullptr, 10);
    if (n > 1) {
        long b = strtol(tok[1], nullptr, 10);
        if (b > a)
            a = b;
    }
    if (a > INT32_MAX)
        return INT32_MAX;
    if (a < INT32_MIN)
        return INT32_MIN;
    return (int32_t)a;
}

void scanfontcomments(const char *filename)
{
    // The name may lie in the free end of the string pool, where the font
    // comments are about to put their copies.
    std::string file = filename;
    if (unsafename(file.c_str()))
        return;                         // the special refuses it when it is drawn
    FILE *f = searchregular(figpath, file.c_str(), "r");
    if (!f)
        return;                         // the special reports it when it is drawn
    // The announced amounts replace what the font comments added.
    int64_t cost = pagecost;
    int sawvm = 0;
    fontdesc *keepfnt = curfnt;
    char line[LINESIZE];
    while (fgets(line, sizeof line, f)) {
        if (line[0] != '%' || (line[1] != '!' && line[1] != '%' && line[1] != '*'))
            break;
        if (strncmp(line, "%*Font:", 7) == 0) {
            scan1fontcomment(line + 7);
        } else if (!pprescan && strncmp(line, "%%VMusage", 9) == 0) {
            size_t len = strlen(line);  // the character after the keyword is skipped
            cost += scanvm(line + (len > 10 ? 10 : len));
            sawvm = 1;
        }
    }
    fclose(f);
    if (sawvm)
        chargepage(cost - pagecost);
    setcurfont(keepfnt);
}

int okascmd(const char *s)
{
    size_t n = strlen(s);
    if (n >= PLAINNAMEMAX)
        return 0;
    for (; *s; s++) {
        unsigned char c = (unsigned char)*s;
        if (c < 32 || c > 126 || strchr("()<>[]{}%/", c))
            return 0;
    }
    return 1;
}

// A name that cannot be a plain PostScript name goes out as a string
// made into a name.  The string is one token, however long: the string
// buffer of the page primitives would show a long one in parts.
void nameout(const char *area, const char *name)
{
    if (!*area && okascmd(name)) {
        std::string token = std::string("/") + name;
        cmdout(token.c_str());
        return;
    }
    std::string str = "(";
    for (const char *part : {area, name}) {
        for (const unsigned char *p = (const unsigned char *)part; *p; p++) {
            char esc[8];
            if (*p < 32 || *p > 126 || *p == '%')
                snprintf(esc, sizeof esc, "\\%03o", *p);
            else if (*p == '(' || *p == ')' || *p == '\\')
                snprintf(esc, sizeof esc, "\\%c", *p);
            else
                snprintf(esc, sizeof esc, "%c", *p);
            str += esc;
        }
    }
    str += ")";
    delimitedout(str.c_str());
    cmdout("cvn");
}

void fonttableout(void)
{
    for (int i = 0; i < nextfonthd; i++) {
        fontdesc *f = fonthd[i];
        while (f && f->inclflag != 1)
            f = f->samefamily;
        if (!f)
            continue;
        nameout(f->area ? f->area : "", f->name ? f->name : "");
        int32_t pairs = 0;
        for (; f; f = f->samefamily) {
            if (f->inclflag != 1)
                continue;
            cmdout(f->inclname);
            lfontout(f->psfontnum);
            pairs++;
        }
        numout(pairs);
        cmdout("fstore");
    }
}

// Specials: the two readings of every \special text.
//
// The prescan (predospecial) takes what must be known before the prologue
// is written: orientation, paper size, extra header files, which prologues
// are needed, the global "!" code and the colour state at each page start.
// The renderer (dospecial) turns the special into page code: literal
// PostScript, figures with their keyword parameters, colour changes, and
// the tpic and em: commands, which go to their own modules.
//
// The text is read into the free end of the string pool without claiming
// it, so every special overwrites the previous one; the parser cuts it in
// place with zero bytes.
#include "specials/dospecial.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dvi/dopage.h"
#include "dvi/dviinput.h"
#include "dvi/pprescan.h"
#include "dvi/prescan.h"
#include "output/finclude.h"
#include "output/header.h"
#include "output/output.h"
#include "output/papersiz.h"
#include "run/resident.h"
#include "run/search.h"
#include "run/textscan.h"
#include "run/trovix.h"
#include "specials/color.h"
#include "specials/drawps.h"
#include "specials/emspecial.h"

int usesspecial;
int usescolor;

enum { MAXSPECIALERRORS = 20 };
static int specialerrors = MAXSPECIALERRORS;

struct bangspecial {
    bangspecial *next;
    char *actualstuff;
};
static bangspecial *bangspecials;       // newest first

// Skips at most n characters, never past the end of the text.
static char *skipchars(char *p, int n)
{
    while (n-- > 0 && *p)
        p++;
    return p;
}

// Specials for other programs: the source positions editors have TeX
// write, and the commands of other drivers and converters.  They are
// known kinds with nothing for a printer in them: they are passed over
// quietly, not spent from the error budget, and counted for -d 1.
static const char *const foreignkinds[] = {"src:", "pdf:", "html:", "dvisvgm:", "dvipdfmx:", "t4ht"};
static int32_t foreignspecials;

static bool foreignspecial(const char *p)
{
    for (const char *k : foreignkinds)
        if (startswith(p, k))
            return true;
    return false;
}

void foreignspecialsreport(void)
{
    if ((debug_flag & D_SPECIAL) && foreignspecials > 0)
        fprintf(stderr, "%ld specials for other programs ignored\n", (long)foreignspecials);
}

void resetdospecial(void)
{
    foreignspecials = 0;
    usesspecial = 0;
    usescolor = 0;
    specialerrors = MAXSPECIALERRORS;
    bangspecials = nullptr;
}

void specerror(const char *s)
{
    if (specialerrors > 0) {
        specialerrors--;
        error(s);
    } else if (specialerrors == 0) {
        specialerrors--;
        error("more errors in special, being ignored . . .");
    }
}

// A report with one or two texts from the special; they may be long.
static void specerrorf(const char *fmt, const char *a, const char *b = "")
{
    std::string msg;
    msg.resize(strlen(fmt) + strlen(a) + strlen(b) + 1);
    int n = snprintf(&msg[0], msg.size(), fmt, a, b);
    msg.resize(n > 0 ? (size_t)n : 0);
    specerror(msg.c_str());
}

// --- The keyword grammar ---------------------------------------------------

enum { NONE, STRING, NUMBER };
struct keyword {
    const char *name;
    int kind;
};
static const keyword KeyTab[] = {
    {"psfile", STRING}, {"ifffile", STRING}, {"tekfile", STRING},
    {"hsize", NUMBER},  {"vsize", NUMBER},   {"hoffset", NUMBER},
    {"voffset", NUMBER}, {"hscale", NUMBER}, {"vscale", NUMBER},
    {"angle", NUMBER},  {"llx", NUMBER},     {"lly", NUMBER},
    {"urx", NUMBER},    {"ury", NUMBER},     {"rwi", NUMBER},
    {"rhi", NUMBER},    {"clip", NONE},
};
enum { NKEYS = sizeof KeyTab / sizeof KeyTab[0], KEY_PSFILE = 0, KEY_TEKFILE = 2 };

// The outside converter of each file keyword; psfile needs none.
static const char *const tasks[] = {nullptr, "iff2ps", "tek2ps"};

static char *KeyStr;
static char *ValStr;
static float ValNum;
static int32_t ValInt;
static char emptyvalue[1];

static int Tolower(int c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

static int IsSame(const char *a, const char *b)
{
    for (; *a; a++, b++)
        if (Tolower((unsigned char)*a) != Tolower((unsigned char)*b))
            return 0;
    return *b == 0;
}

// Finds the next keyword of s and its value; returns the rest of the text,
// or null when no keyword is left.  *tno is the keyword's index, -1 when
// the word is not a keyword.
static char *GetKeyVal(char *s, int *tno)
{
    s = skipspecialblanks(s);
    if (*s == 0)
        return nullptr;
    KeyStr = s;
    while (*s && !isspecialblank(*s) && *s != '=')
        s++;
    char term = *s;
    if (*s)
        *s++ = 0;
    int i = 0;
    while (i < NKEYS && !IsSame(KeyStr, KeyTab[i].name))
        i++;
    if (i == NKEYS) {
        *tno = -1;
        return s;
    }
    *tno = i;
    if (KeyTab[i].kind == NONE)
        return s;
    if (term != 0 && isspecialblank(term)) {
        s = skipspecialblanks(s);
        term = *s;
        if (term == '=')
            s++;
    }
    ValStr = emptyvalue;
    if (term == '=') {
        s = skipspecialblanks(s);
        char delim = ' ';
        if (*s == '\'' || *s == '"')
            delim = *s++;
        ValStr = s;
        while (*s && *s != delim)
            s++;
        if (*s)
            *s++ = 0;
    }
    if (KeyTab[i].kind == NUMBER) {
        // An infinity or a NaN would be written as a name PostScript does
        // not know; it is as unusable as text.
        if (sscanf(ValStr, "%f", &ValNum) != 1 || !std::isfinite(ValNum)) {
            specerrorf("Non-numeric value (%s) given for keyword %s", ValStr, KeyStr);
            ValNum = 0;
        }
    }
    return s;
}

// --- Writing literal PostScript --------------------------------------------

// Writes one literal text on lines of its own, breaking it at blanks past
// column 65 that are not inside a string.  The column count of the page
// code is not touched: the text goes straight to the file.
static void trytobreakout(const char *p)
{
    // Anything pending must be written first, or it would land after the
    // literal that follows it on the page.
    if (instring) {
        stringend();
        chrcmd('p');
    }
    putc('\n', outstream());
    int column = 0;
    bool instr = false;
    char prev = 0;
    for (; *p; p++) {
        char c = *p;
        if (column > 65 && c == ' ' && !instr) {
            putc('\n', outstream());
            column = 0;
        } else {
            putc(c, outstream());
            column++;
        }
        if (c == '(' && prev != '\\')
            instr = true;
        else if (c == ')' && prev != '\\')
            instr = false;
        prev = c;
    }
    putc('\n', outstream());
}

// A token on a line of its own start.
static void tokenonnewline(const char *s)
{
    putc('\n', outstream());
    wroteline();
    newline();
    cmdout(s);
}

// Writes the collected "!" code oldest first; the list runs newest first.
static void dobs(void)
{
    std::vector<const char *> texts;
    for (bangspecial *b = bangspecials; b; b = b->next)
        texts.push_back(b->actualstuff);
    for (size_t i = texts.size(); i-- > 0;)
        trytobreakout(texts[i]);
}

void outbangspecials(void)
{
    if (!bangspecials)
        return;
    cmdout("TeXDict");
    cmdout("begin");
    cmdout("@defspecial\n");
    dobs();
    tokenonnewline("@fedspecial");
    cmdout("end");
}

// --- Reading the text --------------------------------------------------------

// Reads the special into the free pool and trims it; returns its first
// character, or null when nothing but blanks is left.
static char *readspecial(int32_t numbytes, const char *who)
{
    // The pool grows for a long special (an inline picture may take
    // hundreds of kilobytes); a length beyond any sane one is refused.
    if (numbytes < 0 || numbytes > MAXREQUEST - STRINGRESERVE - 1) {
        fatal("! out of string space in %s", who);
    }
    poolroom((size_t)numbytes);
    char *p = nextstring;
    for (int32_t i = 0; i < numbytes; i++)
        p[i] = (char)dvibyte();
    char *q = p + numbytes;
    while (q > p && isspecialblank(q[-1]))
        q--;
    if (q == p)
        return nullptr;
    *q = 0;
    return skipspecialblanks(p);
}

static void addbang(const char *s)
{
    bangspecial *b = (bangspecial *)mymalloc((int32_t)sizeof(bangspecial));
    size_t n = strlen(s) + 1;
    b->actualstuff = (char *)mymalloc((int32_t)n);
    memcpy(b->actualstuff, s, n);
    b->next = bangspecials;
    bangspecials = b;
}

static void landscapeconflict(void)
{
    error("both landscape and papersize specified:  ignoring landscape");
}

// The name of a header special: after the keyword, '=' and '(', up to a
// closing parenthesis.
static void headerspecial(char *p)
{
    p = skipchars(p, 6);
    while (*p && (isspecialblank(*p) || *p == '=' || *p == '('))
        p++;
    char *q = p + strlen(p);
    while (q > p && (isspecialblank(q[-1]) || q[-1] == ')'))
        q--;
    *q = 0;
    // The text lies in the free pool, where the header list keeps its
    // copy of the name: hand it a copy of its own.
    std::string name(p);
    if (unsafename(name.c_str()))
        specerrorf("secure mode: header name outside the search folders refused: %s", p);
    else if (!name.empty())
        add_header(&name[0]);
}

// A colour special, in either pass; after "push" the prescan skips one
// character more than the renderer.
static void colorspecial(char *p, int outtops)
{
    p = skipspecialblanks(skipchars(p, 6));
    if (startswith(p, "push"))
        pushcolor(skipspecialblanks(skipchars(p, outtops ? 4 : 5)), outtops);
    else if (startswith(p, "pop"))
        popcolor(outtops);
    else
        resetcolorstack(p, outtops);
}

// A figure's header comments may name TeX fonts and the characters of
// them that it shows.
static void figurefonts(char *p)
{
    int tno;
    if (*p != '"' && GetKeyVal(p, &tno) && tno == KEY_PSFILE) {
        std::string name(ValStr);       // the font comments reuse the free pool
        scanfontcomments(&name[0]);
    }
}

void predospecial(int32_t numbytes, int scanning)
{
    char *p = readspecial(numbytes, "predospecial");
    if (!p)
        return;
    if (pprescan) {
        // The pre-pass (-a) wants only the characters that figures show in
        // TeX's fonts; everything else takes effect in the prescan.
        figurefonts(p);
        return;
    }
    if (debug_flag & D_SPECIAL)
        fprintf(stderr, "Preprocessing special: %s\n", p);

    if (startswith(p, "landscape")) {
        if (hpapersize || vpapersize)
            landscapeconflict();
        else
            setlandscape(1);
        return;
    }
    if (startswith(p, "papersize")) {
        p = skipchars(p, 9);
        while (*p == '=' || *p == ' ')
            p++;
        if (hpapersize && vpapersize)
            return;             // the first paper size wins
        if (landscape) {
            landscapeconflict();
            setlandscape(0);
        }
        handlepapersize(p, &hpapersize, &vpapersize);
        return;
    }
    if (foreignspecial(p)) {
        foreignspecials += scanning;
        return;
    }
    usesspecial = 1;            // "xtex:" too: the page reads it as a figure
    if (startswith(p, "xtex:"))
        return;
    if (startswith(p, "header")) {
        headerspecial(p);
    } else if (startswith(p, "background")) {
        usescolor = 1;
        background(skipspecialblanks(skipchars(p, 11)));
    } else if (startswith(p, "color")) {
        usescolor = 1;
        colorspecial(p, 0);
    } else if (*p == '!') {
        addbang(p + 1);
    } else if (scanning) {
        figurefonts(p);
    }
}

// --- Rendering ---------------------------------------------------------------

// A word that names a file along the figure path is the figure.  A name
// secure mode refuses is not looked for: it is taken as the figure, to be
// refused by name.
static int maccess(const char *s)
{
    if (unsafename(s))
        return 1;
    FILE *f = searchregular(figpath, s, "r");
    if (!f)
        return 0;
    fclose(f);
    return 1;
}

// One argument for the shell, whatever characters the name holds.
static std::string shellquote(const char *s)
{
    std::string q = "'";
    for (; *s; s++) {
        if (*s == '\'')
            q += "'\\''";
        else
            q += *s;
    }
    return q + "'";
}

static void fil2ps(const char *task, const char *name)
{
    if (secure) {
        specerrorf("secure mode: figure converter not run: %s %s", task, name);
        return;
    }
    FILE *f = searchregular(pictpath, name, "r");
    if (!f) {
        fprintf(stderr, " couldn't open %s\n", name);
        return;
    }
    fclose(f);
    std::string full = realnameoffile;
    if (!quiet) {
        fprintf(stderr, " [%s", full.c_str());
        fflush(stderr);
    }
    std::string cmd = std::string(task) + " -f " + shellquote(full.c_str());
    if (oname && *oname && *oname != '-') {
        // The converter appends to the document file while it is closed.
        putc('\n', outstream());
        fclose(outstream());
        cmd += " " + shellquote(oname);
        if (system(cmd.c_str()) != 0 && !quiet)
            fprintf(stderr, " (%s failed)", task);
        if (!reopenoutput(oname))
            fatal("! couldn't reopen PostScript file");
    } else {
        // The converter writes to our standard output: what is ours goes first.
        fflush(outstream());
        if (system(cmd.c_str()) != 0 && !quiet)
            fprintf(stderr, " (%s failed)", task);
    }
    if (!quiet)
        fputs("]", stderr);
}

// Writes a figure special's number: whole numbers as such, others with six
// decimals, as single precision shows them.
static void keynumber(void)
{
    double r = std::round((double)ValNum);       // halves away from zero
    if (std::fabs(r) < 2147483647.0) {
        ValInt = (int32_t)r;
        float diff = (float)ValInt - ValNum;
        if (diff > -0.001f && diff < 0.001f) {
            numout(ValInt);
            return;
        }
    }
    char buf[100];
    snprintf(buf, sizeof buf, "%f", (double)ValNum);
    cmdout(buf);
}

static void keytoken(void)
{
    std::string tok = std::string("@") + KeyStr;
    cmdout(tok.c_str());
}

static void figurespecial(char *p)
{
    const char *file = nullptr;
    const char *task = nullptr;
    hvpos();
    cmdout("@beginspecial");
    int tno;
    while ((p = GetKeyVal(p, &tno)) != nullptr) {
        if (tno < 0) {
            if (!file && maccess(KeyStr))
                file = KeyStr;
            else
                specerrorf("Unknown keyword (%s) in \\special will be ignored", KeyStr);
        } else if (tno <= KEY_TEKFILE) {
            if (file)
                specerrorf("More than one \\special %s given; %s ignored", "psfile", ValStr);
            else if (*ValStr)
                file = ValStr;
            task = tasks[tno];
        } else if (KeyTab[tno].kind == NUMBER) {
            keynumber();
            keytoken();
        } else {
            keytoken();
        }
    }
    cmdout("@setspecial");
    if (!file) {
        specerror("No \\special psfile was given; figure will be blank");
    } else if (task) {
        fil2ps(task, file);
    } else if (*file == '`') {
        figcopyfile(file + 1, 1);
    } else {
        figcopyfile(file, 0);
    }
    cmdout("@endspecial");
}

// "ps: plotfile name": a file copied at the current point, without a frame.
static void plotfile(char *p)
{
    hvpos();
    p = skipchars(p, 13);
    while (*p == ' ')
        p++;
    char *name = p;
    char delim = ' ';
    if (*p == '"') {
        delim = '"';
        name = ++p;
    }
    while (*p && *p != delim)
        p++;
    *p = 0;
    if (*name == '`')
        figcopyfile(name + 1, 1);
    else
        figcopyfile(name, 0);
}

static void psspecial(char *p)
{
    psflush();
    if (p[3] == ':') {
        p += 4;
        if (startswith(p, "[begin]")) {
            hvpos();
            trytobreakout(p + 7);
        } else if (startswith(p, "[end]")) {
            trytobreakout(p + 5);
        } else {
            trytobreakout(p);
        }
    } else if (startswith(p + 3, " plotfile ")) {
        plotfile(p);
    } else {
        hvpos();
        trytobreakout(p + 3);
    }
}

// The tpic commands, named by the text exactly or by the text and a blank;
// returns false when the special is none of them.
static bool graphicsspecial(char *p)
{
    if (startswith(p, "pn ")) setPenSize(p + 2);
    else if (startswith(p, "pa ")) addPath(p + 2);
    else if (strcmp(p, "fp") == 0) flushPath(0);
    else if (strcmp(p, "ip") == 0) flushPath(1);
    else if (startswith(p, "da ")) flushDashed(p + 2, 0);
    else if (startswith(p, "dt ")) flushDashed(p + 2, 1);
    else if (strcmp(p, "sp") == 0) flushSpline(p + 2);
    else if (startswith(p, "sp ")) flushSpline(p + 3);
    else if (startswith(p, "ar ")) arc(p + 2, 0);
    else if (startswith(p, "ia ")) arc(p + 2, 1);
    else if (strcmp(p, "sh") == 0) shadeLast(p + 2);
    else if (startswith(p, "sh ")) shadeLast(p + 3);
    else if (strcmp(p, "wh") == 0) whitenLast();
    else if (strcmp(p, "bk") == 0) blackenLast();
    else if (startswith(p, "tx ")) SetShade(p + 3);
    else return false;
    return true;
}

// A literal in the frame of a figure: PostScript in points at the
// current point.
static void quotedspecial(char *p)
{
    hvpos();
    cmdout("@beginspecial");
    cmdout("@setspecial");
    trytobreakout(p + 1);
    tokenonnewline("@endspecial");
}

void dospecial(int32_t numbytes)
{
    char *p = readspecial(numbytes, "dospecial");
    if (!p)
        return;
    if (debug_flag & D_SPECIAL)
        fprintf(stderr, "Processing special: %s\n", p);

    if (foreignspecial(p))
        return;
    if (startswith(p, "em:"))
        emspecial(p);
    else if (startswith(p, "ps:"))
        psspecial(p);
    else if (startswith(p, "landscape") || startswith(p, "header") ||
             startswith(p, "papersize") || *p == '!' || startswith(p, "background"))
        return;
    else if (startswith(p, "color"))
        colorspecial(p, 1);
    else if (graphicsspecial(p))
        return;
    else if (*p == '"')
        quotedspecial(p);
    else
        figurespecial(p);
}

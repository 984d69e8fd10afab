// The run driver: the command line, the order of the run, and the small
// helpers every module shares (errors, memory, the string pool).
#include "run/trovix.h"

#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <sys/stat.h>
#ifdef TROVIX_FUZZING
#include <unordered_set>
#endif
#include <unistd.h>

#include "dvi/dopage.h"
#include "dvi/dosection.h"
#include "dvi/dviinput.h"
#include "dvi/fontdef.h"
#include "dvi/pprescan.h"
#include "dvi/prescan.h"
#include "dvi/scanpage.h"
#include "fonts/download.h"
#include "fonts/dpicheck.h"
#include "fonts/flib.h"
#include "fonts/loadfont.h"
#include "fonts/makefont.h"
#include "fonts/repack.h"
#include "fonts/t1subset.h"
#include "fonts/tfmload.h"
#include "fonts/unpack.h"
#include "fonts/virtualfont.h"
#include "output/bbox.h"
#include "output/finclude.h"
#include "output/header.h"
#include "output/output.h"
#include "output/papersiz.h"
#include "run/resident.h"
#include "run/search.h"
#include "run/textscan.h"
#include "specials/color.h"
#include "specials/dospecial.h"
#include "specials/drawps.h"
#include "specials/emspecial.h"

int dopprescan, pagecopies = 1, numcopies = 1, collatedcopies = 1, sectioncopies = 1;
int debug_flag, maxdrift = -1, vmaxdrift = -1, filter, noenv, sendcontrolD;
int headers_off, sepfiles, cropmarks, manualfeed;
int32_t maxpages = 100000, firstpage, firstseq, lastpage, lastseq;
int notfirst, notlast, abspage;
char *mfjobname;
int quiet, reverse, safetyenclose;
char *paperfmt;
int32_t magoption;
int overridemag, actualdpi = 300, vactualdpi = 300, tryepsf, removecomments;
int dontmakefont, disablecomments;
int32_t hoff, voff;
char *printer;
int secure, maxsecsize, nosmallchars, compressed;
char *oname, *iname, *fulliname;
int32_t totalpages, totalalloc;
int prettycolumn, multiplesects;
char *headerfile;
const char *progname = "trovix";
char **gargv;
int gargc;
#define TROVIX_VERSION "5.495"
#define TROVIX_COPYRIGHT "Copyright 2026 the trovix developers"
const char banner[] = "This is trovix " TROVIX_VERSION " " TROVIX_COPYRIGHT "\n";
uint8_t xdig[256];
char *strings, *nextstring, *maxstring;

// Position of the extension dot in iname, kept for the output name;
// -1 until a file name has been seen.
static int iname_dot = -1;

// -? has shown the banner and the help: neither is shown again.
static int helpshown;

static const char *const helparr[] = {
    "    Usage: trovix [options] filename[.dvi]",
    "           trovix [options] -f < filename.dvi",
    "a*  Conserve memory, not time      x # Override dvi magnification",
    "b # Page copies, for posters e.g.  y # Multiply by dvi magnification",
    "c # Uncollated copies              C # Collated copies",
    "d # Debugging                      D # Resolution",
    "e # Maxdrift value                 E*  Try to create EPSF",
    "f*  Run as filter                  F*  Send control-D at end",
    "h f Add header file                H f Add header file, as h",
    "i*  Separate file per section      K*  Pull comments from inclusions",
    "k*  Print crop marks               M*  Don't make fonts",
    "l # Last page                      N*  No structured comments",
    "m*  Manual feed                    O c Set/change paper offset",
    "n # Maximum number of pages        P s Load config.$s",
    "o f Output file                    Q*  Run quietly, as q",
    "p # First page                     R   Run securely",
    "q*  Run quietly                    S # Max section size in pages",
    "r*  Reverse order of pages         T c Specify desired page size",
    "s*  Enclose output in save/restore U*  Disable string param trick",
    "t s Paper format                   X # Horizontal resolution",
    "pj=f Job file for missing fonts    Y # Vertical resolution",
    "w*  Send font files whole          Z*  Compress bitmap fonts",
    "?   This help, and go on           --  End of options",
    "--help, --version  This help or the version, and stop",
    "    # = number   f = file   s = string  * = suffix, `0' to turn off",
    "    c = comma-separated dimension pair (e.g., 3.2in,-32.1cm)",
    "    Switches combine: -qr is -q -r",
    nullptr
};

static void helpto(FILE *f)
{
    for (const char *const *p = helparr; *p; p++)
        fprintf(f, " %s\n", *p);
}

void help(void)
{
    helpto(stderr);
}

static int dying;               // a fatal error while closing the output

#ifdef TROVIX_FUZZING
void (*fatalhook)(void);
static std::unordered_set<void *> allocations;  // every block of mymalloc's

void freeallocations(void)
{
    for (void *p : allocations)
        free(p);
    allocations.clear();
}
#endif

// The end of a fatal error: the open document is closed with its trailer.
[[noreturn]] static void die(void)
{
    if (bitfile && !dying) {
        dying = 1;
        cleanprinter();
    }
#ifdef TROVIX_FUZZING
    if (fatalhook)
        fatalhook();
#endif
    exit(1);
}

void error(const char *msg)
{
    fprintf(stderr, "%s: %s\n", progname, msg);
    fflush(stderr);
}

// Forms the text of a report and hands it to error.
static void vreport(const char *fmt, va_list ap)
{
    va_list again;
    va_copy(again, ap);
    char small[512];
    int n = vsnprintf(small, sizeof small, fmt, ap);
    if (n < (int)sizeof small) {
        error(small);
    } else {
        std::string text((size_t)n + 1, '\0');
        vsnprintf(&text[0], text.size(), fmt, again);
        error(text.c_str());
    }
    va_end(again);
}

void fatal(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vreport(fmt, ap);
    va_end(ap);
    die();                      // a text without "!" is fatal all the same
}

void warning(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vreport(fmt, ap);
    va_end(ap);
}

void progressroom(int width)
{
    if (prettycolumn + width > 75) {
        fputc('\n', stderr);
        prettycolumn = 0;
    }
}

void progresswritten(int width)
{
    prettycolumn += width;
}

void *mymalloc(int32_t size)
{
    // A negative request is a corrupt size from some file; it is as
    // impossible to satisfy as an absurd one.
    if (size > MAXREQUEST || size < 0)
        fatal("! can't allocate more than 256M!");
    totalalloc += size;
    if (debug_flag & D_MEM)
        fprintf(stderr, "Alloc %ld\n", (long)size);
    void *p = malloc(size > 0 ? (size_t)size : 1);
    if (!p)
        fatal("! no memory");
#ifdef TROVIX_FUZZING
    allocations.insert(p);
#endif
    return p;
}

void myfree(void *p)
{
#ifdef TROVIX_FUZZING
    allocations.erase(p);
#endif
    free(p);
}

// The pool is a chain of blocks, each kept for the whole run, so that a
// string never moves.  When the current block lacks room a new one is
// started, as large as the request needs; the rest of the old one is
// left unused.  Every block keeps a reserve beyond maxstring.
struct poolblock {
    char *start, *end;
};
static std::vector<poolblock> poolblocks;
static size_t curblock;                 // the block maxstring belongs to

static void newpoolblock(size_t n)
{
    size_t size = n + STRINGRESERVE + 1 > (size_t)STRINGSIZE ? n + STRINGRESERVE + 1 : (size_t)STRINGSIZE;
    char *b = (char *)mymalloc((int32_t)size);
    poolblocks.push_back(poolblock{b, b + size});
    curblock = poolblocks.size() - 1;
    nextstring = b;
    maxstring = b + size - STRINGRESERVE;
}

static bool inblock(const poolblock &b, const char *p)
{
    return p >= b.start && p <= b.end - STRINGRESERVE;
}

// A mark given back may lie in an older block: maxstring follows it.
static void followmark(void)
{
    if (inblock(poolblocks[curblock], nextstring))
        return;
    for (size_t i = 0; i < poolblocks.size(); i++)
        if (inblock(poolblocks[i], nextstring)) {
            curblock = i;
            maxstring = poolblocks[i].end - STRINGRESERVE;
            return;
        }
}

void poolroom(size_t n)
{
    if (n > MAXREQUEST - STRINGRESERVE - 1)
        fatal("! out of string space");
    if (!poolblocks.empty())
        followmark();
    if (poolblocks.empty() || (size_t)(maxstring - nextstring) <= n)
        newpoolblock(n);
}

char *newstringn(const char *s, size_t n)
{
    poolroom(n);
    char *copy = nextstring;
    memcpy(copy, s, n);
    copy[n] = 0;
    nextstring += n + 1;
    return copy;
}

char *newstring(const char *s)
{
    return s ? newstringn(s, strlen(s)) : nullptr;
}

void poolrelease(char *mark)
{
    nextstring = mark;
    followmark();
}

// The numbering of section files runs on across collated copies: the
// number goes between the name and its extension (paper.ps gives
// paper.001.ps; out gives out.001), written at numpos.
static int sectionfileseq;
static char *numpos;
static const char *outext;      // the extension with its dot, or ""

void newoutname(void)
{
    if (!oname || !*oname)
        fatal("! need an output file name to specify separate files");
    if (*oname == '!')
        return;
    if (!numpos) {
        // A dot in a directory name, or at the start of the file's
        // name, is no extension.
        const char *slash = strrchr(oname, '/');
        const char *base = slash ? slash + 1 : oname;
        const char *dot = strrchr(base, '.');
        size_t stem = dot && dot != base ? (size_t)(dot - oname) : strlen(oname);
        outext = newstring(oname + stem);
        poolroom(stem + 1 + 12 + strlen(outext));
        char *numbered = nextstring;
        memcpy(numbered, oname, stem);
        numbered[stem] = '.';
        numpos = numbered + stem + 1;
        nextstring = numpos + 12 + strlen(outext) + 1;
        oname = numbered;
    }
    sectionfileseq++;
    snprintf(numpos, 12 + strlen(outext) + 1, "%03d%s", sectionfileseq, outext);
}

struct listlink {
    listlink *next;
};

void *revlist(void *head)
{
    listlink *p = (listlink *)head, *q = nullptr;
    while (p) {
        listlink *t = p->next;
        p->next = q;
        q = p;
        p = t;
    }
    return q;
}

static std::string root;         // the data root; the same for every run

const char *dataroot(void)
{
    if (!root.empty())
        return root.c_str();
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string exe = n > 0 ? std::string(buf, (size_t)n) : std::string();
    // .../bin/trovix -> .../share/trovix
    size_t s = exe.rfind('/');
    if (s != std::string::npos) {
        std::string bindir = exe.substr(0, s);
        size_t t = bindir.rfind('/');
        root = (t == std::string::npos ? std::string(".") : bindir.substr(0, t)) + "/share/trovix";
    } else {
        root = "share/trovix";
    }
    return root.c_str();
}

// The settings as a run begins, before configuration files and options.
// debug_flag is left alone: the run reads -d before it initializes.
static void resetsettings(void)
{
    dopprescan = 0;
    pagecopies = numcopies = collatedcopies = sectioncopies = 1;
    maxdrift = vmaxdrift = -1;
    filter = noenv = sendcontrolD = headers_off = sepfiles = cropmarks = manualfeed = 0;
    maxpages = 100000;
    firstpage = firstseq = lastpage = lastseq = 0;
    notfirst = notlast = abspage = 0;
    mfjobname = nullptr;
    quiet = reverse = safetyenclose = 0;
    paperfmt = nullptr;
    magoption = 0;
    overridemag = 0;
    actualdpi = vactualdpi = 300;
    tryepsf = removecomments = dontmakefont = disablecomments = 0;
    hoff = voff = 0;
    printer = nullptr;
    secure = maxsecsize = nosmallchars = compressed = 0;
    totalpages = totalalloc = 0;
    prettycolumn = multiplesects = 0;
    headerfile = nullptr;
    dying = 0;
    sectionfileseq = 0;
    numpos = nullptr;
    outext = "";
    iname_dot = -1;
    helpshown = 0;
}

void initialize(void)
{
    resetsettings();
    memset(xdig, 0, sizeof xdig);
    for (int i = 0; i < 10; i++)
        xdig['0' + i] = (uint8_t)i;
    for (int i = 0; i < 6; i++) {
        xdig['A' + i] = (uint8_t)(10 + i);
        xdig['a' + i] = (uint8_t)(10 + i);
    }
    poolblocks.clear();
    newpoolblock(0);
    strings = nextstring;
    // The first byte is the empty string that iname, fulliname and oname
    // start as; it is kept out of the free part so no later copy lands there.
    strings[0] = 0;
    nextstring = strings + 1;
    iname = fulliname = oname = strings;
    // Every module's state as a run begins.
    resetdviinput();
    resetfontdef();
    resetprescan();
    resetscanpage();
    resetpprescan();
    resetdopage();
    resetdosection();
    resettfmload();
    resetloadfont();
    resetunpack();
    resetrepack();
    resetdownload();
    resetoutput();
    resetheader();
    resett1subset();
    resetpapersiz();
    resetfinclude();
    resetbbox();
    resetresident();
    resetsearch();
    resetmakefont();
    resetdpicheck();
    resetflib();
    resetvirtualfont();
    resetdospecial();
    resetcolor();
    resetdrawps();
    resetemspecial();
}

// --- Options -------------------------------------------------------------

// A page value: optional "=" (count pages from the start of the file),
// then page[.occurrence], and nothing after it.
static int readpage(const char *s, int32_t *page, int32_t *seq)
{
    if (*s == '=') {
        abspage = 1;
        s++;
    }
    const char *e;
    if (!readnumber(s, page, &e))
        return 0;
    *seq = 0;
    if (*e == '.')
        return readwholenumber(e + 1, seq);
    return *e == 0;
}

// -p and -l: a page, or the run stops naming the option.
static void pageoption(char c, const char *text, const char *which, int32_t *page,
                       int32_t *seq, int *given)
{
    if (!readpage(text, page, seq))
        fatal("! Bad %s page option (-%c): %s is not a page such as 3, 3.1 or =3", which, c,
              text);
    *given = 1;
}

// Switches: on unless a "0" follows the letter.
struct switchopt {
    char letter;
    int *var;
};
static const switchopt switches[] = {
    {'a', &dopprescan}, {'i', &sepfiles}, {'k', &cropmarks}, {'m', &manualfeed},
    {'q', &quiet}, {'Q', &quiet}, {'r', &reverse}, {'s', &safetyenclose},
    {'E', &tryepsf}, {'F', &sendcontrolD}, {'K', &removecomments},
    {'M', &dontmakefont}, {'N', &disablecomments}, {'U', &nosmallchars},
    {'Z', &compressed}, {'f', &filter}, {'w', &wholefonts}, {0, nullptr}
};

// Numeric options: the value goes into var (and var2), within lo..hi.
struct numberopt {
    char letter;
    int32_t *var, *var2;
    int32_t lo, hi;
    const char *what;           // "Bad ... (-x)", the start of every report
    const char *rangemsg;       // outside lo..hi, when it has its own
};
static const numberopt numbers[] = {
    {'b', &pagecopies, nullptr, 1, 1000, "Bad number of page copies option (-b)",
     "! can only print one to a thousand page copies"},
    {'c', &numcopies, nullptr, 1, INT32_MAX, "Bad number of copies option (-c)", nullptr},
    {'d', &debug_flag, nullptr, INT32_MIN, INT32_MAX, "Bad debug option (-d)", nullptr},
    {'e', &maxdrift, &vmaxdrift, 0, INT32_MAX, "Bad maxdrift option (-e)", nullptr},
    {'n', &maxpages, nullptr, 0, INT32_MAX, "Bad number of pages option (-n)", nullptr},
    {'x', &magoption, nullptr, 10, 100000, "Bad magnification parameter (-x)", nullptr},
    {'y', &magoption, nullptr, 10, 100000, "Bad magnification parameter (-y)", nullptr},
    {'C', &collatedcopies, nullptr, 1, INT32_MAX,
     "Bad number of collated copies option (-C)", nullptr},
    {'D', &actualdpi, &vactualdpi, 10, 10000, "Bad dpi parameter (-D)", nullptr},
    {'X', &actualdpi, nullptr, 10, 10000, "Bad dpi parameter (-X)", nullptr},
    {'Y', &vactualdpi, nullptr, 10, 10000, "Bad dpi parameter (-Y)", nullptr},
    {'S', &maxsecsize, nullptr, 0, INT32_MAX, "Bad section size arg (-S)", nullptr},
    {0, nullptr, nullptr, 0, 0, nullptr, nullptr}
};

static const char landscapewarning[] = "both landscape and papersize specified; ignoring landscape";

// Copies the DVI file name into the pool, appending ".dvi" when it has no
// extension, and remembers where the extension dot is.
static void setinputname(const char *given)
{
    if (*iname)
        fatal("! Two input file names specified.");
    size_t n = strlen(given);
    poolroom(n + 4);
    int dot = 0;
    for (size_t i = 0; i < n; i++) {
        nextstring[i] = given[i];
        if (given[i] == '.')
            dot = (int)i;
        else if (given[i] == '/' || given[i] == ':')
            dot = 0;
    }
    nextstring[n] = 0;
    if (dot == 0) {
        dot = (int)n;
        strcpy(nextstring + n, ".dvi");
        n += 4;
    }
    iname = nextstring;
    nextstring += n + 1;
    iname_dot = dot;
}

static int isvalueopt(char c)
{
    return c != 0 && strchr("bcdehHlnoptxyCDOPSTXY", c) != nullptr;
}

static const switchopt *findswitch(char c)
{
    for (const switchopt *sw = switches; sw->letter; sw++)
        if (sw->letter == c)
            return sw;
    return nullptr;
}

static const numberopt *findnumber(char c)
{
    for (const numberopt *nu = numbers; nu->letter; nu++)
        if (nu->letter == c)
            return nu;
    return nullptr;
}

// Whether the option of letter c, with nothing after it in its argument
// argv[i], takes the next argument as its value.  "-o" takes one beginning
// with "-" only when it is "-" itself, standard output.
static int valueisnext(char c, int i, int argc, char **argv)
{
    if (!isvalueopt(c) || i + 1 >= argc)
        return 0;
    const char *next = argv[i + 1];
    return c != 'o' || next[0] != '-' || strcmp(next, "-") == 0;
}

[[noreturn]] static void badoption(const char *opt)
{
    fatal("! Bad option %s (trovix --help lists the options)", opt);
}

// One option, as the loop below finds it: a letter, and its value (a
// switch's value is "0" or "1").
typedef void (*optionaction)(char c, const char *value);

// Walks the command line, calling act for every option and every file name
// (c = 0).  Switches combine (-qr); a value option takes the rest of its
// argument, or the next argument; "--" ends the options.
static void walkoptions(int argc, char **argv, optionaction act)
{
    int optionsdone = 0;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (optionsdone || arg[0] != '-') {
            act(0, arg);
            continue;
        }
        if (strcmp(arg, "--") == 0) {
            optionsdone = 1;
            continue;
        }
        if (arg[1] == 0) {
            act('f', "1");              // "-": the DVI file on standard input
            continue;
        }
        if (arg[1] == '-') {
            if (strcmp(arg, "--help") == 0 || strcmp(arg, "--version") == 0)
                continue;               // answered before the run
            badoption(arg);
        }
        for (const char *p = arg + 1; *p;) {
            char c = *p++;
            if (c == 'p' && *p == 'j') {
                act('j', p[1] == '=' ? p + 2 : p + 1);
                break;
            }
            if (findswitch(c)) {
                const char *on = "1";
                if (*p >= '0' && *p <= '9')
                    on = *p++ == '0' ? "0" : "1";
                act(c, on);
                continue;
            }
            if (c == 'R' || c == '?') {
                act(c, "");
                continue;
            }
            if (isvalueopt(c)) {
                const char *value = p;
                if (*value == 0 && valueisnext(c, i, argc, argv))
                    value = argv[++i];
                act(c, value);
                break;
            }
            char opt[3] = {'-', c, 0};
            badoption(opt);
        }
    }
}

static void numberoption(const numberopt *nu, const char *text)
{
    int32_t v = 0;
    if (!*text)
        fatal("! %s: no number given", nu->what);
    if (!readwholenumber(text, &v))
        fatal("! %s: %s is not a number", nu->what, text);
    if (v < nu->lo || v > nu->hi) {
        if (nu->rangemsg)
            fatal("%s", nu->rangemsg);
        if (nu->hi == INT32_MAX)
            fatal("! %s: %s is below %ld", nu->what, text, (long)nu->lo);
        fatal("! %s: %s is not within %ld to %ld", nu->what, text, (long)nu->lo, (long)nu->hi);
    }
    *nu->var = v;
    if (nu->var2)
        *nu->var2 = v;
    if (nu->letter == 'x')
        overridemag = 1;
    else if (nu->letter == 'y')
        overridemag = -1;
}

static void pairoption(char c, const char *text, int32_t *x, int32_t *y)
{
    const char *what = c == 'O' ? "Bad page offset option (-O)" : "Bad page size option (-T)";
    if (!readdimpair(text, x, y))
        fatal("! %s: %s is not a pair of dimensions such as 3.2in,-32.1cm", what, text);
    if (c == 'T' && (*x <= 0 || *y <= 0))
        fatal("! %s: %s is not a positive width and height", what, text);
}

void paperformat(const char *text)
{
    if (strcmp(text, "landscape") == 0) {
        if (hpapersize || vpapersize)
            error(landscapewarning);
        else
            setlandscape(1);
    } else {
        paperfmt = newstring(text);
    }
}

static void applyoption(char c, const char *text)
{
    if (c == 0) {
        setinputname(text);
        return;
    }
    if (c == 'j') {
        mfjobname = newstring(text);
        return;
    }
    if (const switchopt *sw = findswitch(c)) {
        *sw->var = *text != '0';
        if (c == 'f') {
            if (filter)
                oname = strings;
            noenv = 1;
            sendcontrolD = 0;
        }
        return;
    }
    if (const numberopt *nu = findnumber(c)) {
        numberoption(nu, text);
        return;
    }
    if (!*text && strchr("hHPtOT", c))
        fatal("! Option -%c needs a value", c);
    switch (c) {
    case 'h': case 'H':
        if (strcmp(text, "-") == 0)
            headers_off = 1;
        else
            add_header(text);
        break;
    case 'l':
        pageoption(c, text, "last", &lastpage, &lastseq, &notlast);
        break;
    case 'o':
        oname = (char *)text;
        noenv = 1;
        sendcontrolD = 0;
        break;
    case 'p':
        pageoption(c, text, "first", &firstpage, &firstseq, &notfirst);
        break;
    case 't':
        paperformat(text);
        break;
    case 'O':
        pairoption(c, text, &hoff, &voff);
        break;
    case 'P':
        printer = newstring(text);
        noenv = 1;
        getdefaults("");
        break;
    case 'R':
        secure = 1;
        break;
    case 'T':
        pairoption(c, text, &hpapersize, &vpapersize);
        if (landscape) {
            error(landscapewarning);
            setlandscape(0);
        }
        break;
    case '?':
        if (!helpshown) {
            fputs(banner, stderr);
            help();
            helpshown = 1;
        }
        break;
    }
}

void scanoptions(int argc, char **argv)
{
    walkoptions(argc, argv, applyoption);
}

// The debug option is read before the configuration so that its reading
// can be traced; the option loop reads it again in its turn.
static void readearlydebug(int argc, char **argv)
{
    if (argc < 2 || strncmp(argv[1], "-d", 2) != 0)
        return;
    const char *text = argv[1] + 2;
    if (*text == 0 && argc > 2)
        text = argv[2];
    int32_t v;
    debug_flag = readwholenumber(text, &v) ? v : 0;
}

// Secure mode must hold while the configuration files are read (their
// commands are not run then), so -R is looked for first, wherever it is.
static void earlyoption(char c, const char *value)
{
    if (c == 'R')
        secure = 1;
}

// --help and --version are answered at once, on standard output; they
// return 1.  Then -R is looked for, the options walked as the loop does.
static int readearlyoptions(int argc, char **argv)
{
    for (int i = 1; i < argc && strcmp(argv[i], "--") != 0; i++) {
        const char *a = argv[i];
        if (strcmp(a, "--help") == 0) {
            helpto(stdout);
            return 1;
        }
        if (strcmp(a, "--version") == 0) {
            fputs("trovix " TROVIX_VERSION "\n" TROVIX_COPYRIGHT "\n", stdout);
            return 1;
        }
    }
    walkoptions(argc, argv, earlyoption);
    return 0;
}

// Without an output name the document goes next to the input.  A name given
// as empty ("-o" with nothing after it) or as "-" means standard output;
// the initial empty string at the start of the pool means none was given.
void setoutname(void)
{
    if (oname && strcmp(oname, "-") == 0) {
        oname++;                            // its own end: empty, but given
        return;
    }
    if ((oname && oname != strings) || filter || !*iname)
        return;
    // paper.dvi -> paper.ps, next to the input
    size_t keep = (size_t)iname_dot + 1;
    poolroom(keep + 2);
    memcpy(nextstring, iname, keep);
    strcpy(nextstring + keep, "ps");
    oname = nextstring;
    nextstring += keep + 3;
}

// The DVI name with the current directory in front, for the document.
static void setfulliname(void)
{
    if (iname[0] == '/') {
        fulliname = iname;
        return;
    }
    char cwd[MAXPATHNAME + 1];
    if (!getcwd(cwd, sizeof cwd)) {
        fulliname = iname;
        return;
    }
    std::string full = std::string(cwd) + "/" + iname;
    fulliname = newstring(full.c_str());
}

// A DVI file that cannot be positioned (a pipe) is read into memory: the
// prescan and every section read it again from its start.
static FILE *readintomemory(FILE *f)
{
    static std::string bytes;         // lives as long as the run reads it
    bytes.clear();
    char buf[1 << 16];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    if (ferror(f))
        fatal("! DVI file can't be read: %s", strerror(errno));
    if (f != stdin)
        fclose(f);
    if (bytes.empty())
        return nullptr;
    return fmemopen(&bytes[0], bytes.size(), "rb");
}

// Opens the DVI file, or takes standard input, and makes sure it is one
// that can be read again by position; a file that is not a DVI file at
// all is told apart from a damaged one.
static void opendvi(void)
{
    const char *shown = *iname ? iname : "standard input";
    FILE *f;
    if (*iname) {
        errno = 0;
        f = my_real_fopen(iname, "rb");
        if (!f) {
            int err = errno;
            struct stat st;
            if (stat(iname, &st) == 0 && S_ISDIR(st.st_mode))
                err = EISDIR;
            fatal("! DVI file can't be opened: %s: %s", iname, strerror(err ? err : ENOENT));
        }
        setfulliname();
    } else {
        f = stdin;
    }
    if (fseek(f, 0L, SEEK_SET) < 0) {
        f = readintomemory(f);
        if (!f)
            fatal("! not a DVI file: %s (it is empty)", shown);
    }
    int first = getc(f);
    if (first == EOF)
        fatal("! not a DVI file: %s (it is empty)", shown);
    if (first != 247)
        fatal("! not a DVI file: %s", shown);
    rewind(f);
    usedvifile(f);
}

// An output name that names a folder is refused before any work is done.
static void checkoutname(void)
{
    if (!oname || !*oname || *oname == '!' || *oname == '|')
        return;
    struct stat st;
    size_t n = strlen(oname);
    if (oname[n - 1] == '/' || (stat(oname, &st) == 0 && S_ISDIR(st.st_mode)))
        fatal("! output file %s is a folder; name a file, as in -o %s%spaper.ps", oname, oname,
              oname[n - 1] == '/' ? "" : "/");
}

int driftlimit(int dpi)
{
    if (dpi <= 599)
        return dpi / 100;
    if (dpi <= 1198)
        return dpi / 200 + 3;
    return dpi / 400 + 6;
}

void setdrift(void)
{
    if (maxdrift < 0)
        maxdrift = driftlimit(actualdpi);
    if (vmaxdrift < 0)
        vmaxdrift = driftlimit(vactualdpi);
}

static const char *orempty(const char *s)
{
    return s ? s : "";
}

static void printpaths(void)
{
    fprintf(stderr, "input file %s output file %s swmem %ld\n",
            orempty(iname), orempty(oname), (long)swmem);
    fprintf(stderr, "tfm path %s\npk path %s\n", orempty(tfmpath), orempty(pkpath));
    fprintf(stderr, "fig path %s\nvf path %s\n", orempty(figpath), orempty(vfpath));
    fprintf(stderr, "config path %s\nheader path %s\n", orempty(configpath), orempty(headerpath));
    fprintf(stderr, "fli path %s\nfli names %s\n", orempty(flipath), orempty(fliname));
}

// Fonts were recorded for later generation: offer to stop and make them.
// Returns 1 when the user wants to stop.
static int askmissingfonts(void)
{
    closemfjob();
    // A document written to standard output must not get the question,
    // and a DVI file read from standard input is no answer: the terminal
    // is asked then, or, without one, the error stream is told.
    int tostdout = !oname || !*oname;
    FILE *tty = tostdout || !*iname ? fopen("/dev/tty", "r+") : nullptr;
    FILE *ask = tty ? tty : tostdout ? stderr : stdout;
    FILE *answerfrom = tty ? tty : *iname ? stdin : nullptr;
    fputs("Exit to make missing fonts now (y/n)? ", ask);
    fflush(ask);
    char answer[4];
    int stop = answerfrom && fgets(answer, sizeof answer, answerfrom) &&
               (answer[0] == 'y' || answer[0] == 'Y');
    if (!answerfrom)
        fputc('\n', ask);
    if (tty)
        fclose(tty);
    return stop;
}

static void addneededheaders(void)
{
    if (includesfonts)
        add_header("finclude.pro");
    if (usesPSfonts)
        add_header("texps.pro");
    if (usesspecial)
        add_header("special.pro");
    if (usescolor)
        add_header("color.pro");
}

// With one section the copies are made inside it, so its fonts go once.
// The page total counts every page written, those copies included.
static void arrangecopies(void)
{
    totalpages = selectedpages();
    if (!sections || !sections->next) {
        sectioncopies = collatedcopies;
        collatedcopies = 1;
        totalpages *= sectioncopies;
    } else {
        totalpages *= collatedcopies;
        if (!sepfiles)
            multiplesects = 1;
    }
    totalpages *= pagecopies;
}

static void checkepsf(void)
{
    if (tryepsf && (totalpages != 1 || paperfmt || landscape || manualfeed ||
                    collatedcopies > 1 || numcopies > 1 || cropmarks || !*iname)) {
        error("Can't make it EPSF, sorry");
        tryepsf = 0;
    }
}

// The mark before each section shares the column count of the page marks;
// the line is ended first when the mark would run past column 75.
static void sectionmark(void)
{
    if (quiet)
        return;
    if (sepfiles) {
        int width = (int)strlen(oname) + 6;
        if (prettycolumn + width > 75) {
            fputc('\n', stderr);
            prettycolumn = 0;
        }
        fprintf(stderr, "(-> %s) ", oname);
        prettycolumn += width;
    } else {
        if (prettycolumn > 75) {
            fputc('\n', stderr);
            prettycolumn = 0;
        }
        fputs(". ", stderr);
        prettycolumn += 2;
    }
}

// Opening the output would empty the DVI file when they are the same
// file, under whatever name or link.
static void refuseoverwrite(const char *outname)
{
    struct stat in, out;
    if (!outname || !*outname || *outname == '!' || *outname == '|' || !dvifile ||
        fstat(fileno(dvifile), &in) != 0 || stat(outname, &out) != 0)
        return;
    if (in.st_dev == out.st_dev && in.st_ino == out.st_ino)
        fatal("! output file %s is the DVI file itself", outname);
}

static void writesections(void)
{
    if (!sepfiles) {
        initprinter();
        outbangspecials();
    }
    for (int copy = 0; copy < collatedcopies; copy++) {
        for (sectionrec *s = sections; s; s = s->next) {
            if (sepfiles) {
                // Each file is a document of its own: it counts its own pages.
                newoutname();
                refuseoverwrite(oname);
                totalpages = (int32_t)s->npages * sectioncopies * pagecopies;
            }
            sectionmark();
            if (sepfiles) {
                initprinter();
                outbangspecials();
            }
            fflush(stderr);
            dosection(s, sectioncopies);
            if (sepfiles)
                cleanprinter();
        }
    }
    if (!sepfiles)
        cleanprinter();
}

void setcommandline(int argc, char **argv)
{
    // Messages begin with the program's name, not the path it was run by.
    const char *slash = argc > 0 ? strrchr(argv[0], '/') : nullptr;
    progname = argc > 0 ? (slash ? slash + 1 : argv[0]) : "trovix";
    gargv = argv;
    gargc = argc;
}

void setdocument(int32_t pages, int severalsections)
{
    totalpages = pages;
    multiplesects = severalsections;
}

int trovixmain(int argc, char **argv)
{
    setcommandline(argc, argv);
    readearlydebug(argc, argv);
    initialize();
    if (readearlyoptions(argc, argv))
        return 0;
    checkenv(0);
    getdefaults("config.ps");
    getdefaults(nullptr);
    scanoptions(argc, argv);
    if (!noenv) {
        const char *p = getenv("PRINTER");
        if (p) {
            std::string file = std::string("config.") + p;
            getdefaults(newstring(file.c_str()));
        }
    }
    checkenv(1);
    readsystempaper();
    revpslists();
    getpsinfo(nullptr);
    revpslists();
    if (!quiet && !helpshown)
        fputs(banner, stderr);
    setoutname();
    if (debug_flag & D_PATHS)
        printpaths();
    if (warningmsg)
        error(warningmsg);
    headerfile = newstring(compressed ? "texc.pro" : "tex.pro");
    add_header(headerfile);

    if (!*iname && !filter) {
        if (helpshown)
            return 0;
        help();
        fatal("! No DVI file named (give one, or -f to read standard input)");
    }
    checkoutname();
    opendvi();
    initcolor();
    if (!sepfiles)
        refuseoverwrite(oname);
    fliload();
    settleprintermemory();
    setdrift();

    if (dopprescan)
        pprescanpages();
    prescanpages();
    foreignspecialsreport();
    if (mfjobfile && askmissingfonts())
        return 8;
    addneededheaders();
    orderpapers();
    arrangecopies();
    checkepsf();
    writesections();

    if (!quiet)
        fputc('\n', stderr);
    int missingfonts = reportmissingfonts();
    if (debug_flag & D_MEM)
        fprintf(stderr, "Total memory allocated:  %ld\n", (long)totalalloc);
    fflush(stderr);
    if (writefailed)
        return 1;
    return missingfonts ? EXIT_MISSINGFONTS : 0;
}

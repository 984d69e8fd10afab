// The run driver: the command line, the order of the run, and the small
// helpers every module shares (errors, memory, the string pool).
#include "run/trovix.h"

#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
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
int landscape;
int32_t mag;
int overridemag, actualdpi = 300, vactualdpi = 300, tryepsf, removecomments;
int dontmakefont, disablecomments;
int32_t hoff, voff, hpapersize, vpapersize;
char *printer;
int secure, maxsecsize, nosmallchars, compressed;
char *oname, *iname, *fulliname;
int32_t swmem = 180000, totalpages, totalalloc;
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
    "a*  Conserve memory, not time      x # Override dvi magnification",
    "b # Page copies, for posters e.g.  y # Multiply by dvi magnification",
    "c # Uncollated copies              C # Collated copies",
    "d # Debugging                      D # Resolution",
    "e # Maxdrift value                 E*  Try to create EPSF",
    "f*  Run as filter                  F*  Send control-D at end",
    "h f Add header file                K*  Pull comments from inclusions",
    "i*  Separate file per section      M*  Don't make fonts",
    "k*  Print crop marks               N*  No structured comments",
    "l # Last page                      O c Set/change paper offset",
    "m*  Manual feed                    P s Load config.$s",
    "n # Maximum number of pages        R   Run securely",
    "o f Output file                    S # Max section size in pages",
    "p # First page                     T c Specify desired page size",
    "q*  Run quietly                    U*  Disable string param trick",
    "r*  Reverse order of pages         X # Horizontal resolution",
    "s*  Enclose output in save/restore Y # Vertical resolution",
    "t s Paper format                   Z*  Compress bitmap fonts",
    "    # = number   f = file   s = string  * = suffix, `0' to turn off",
    "    c = comma-separated dimension pair (e.g., 3.2in,-32.1cm)",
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
    if (msg[0] == '!')
        die();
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

void *mymalloc(int32_t size)
{
    // A negative request is a corrupt size from some file; it is as
    // impossible to satisfy as an oversized one.
    if (size > 65500 || size < 0)
        fatal("! can't allocate more than 64K!");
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

// Room for n more bytes in the pool, below the reserve.
static void poolroom(size_t n)
{
    if ((size_t)(maxstring - nextstring) <= n)
        fatal("! out of string space");
}

char *newstring(const char *s)
{
    if (!s)
        return nullptr;
    size_t n = strlen(s);
    poolroom(n);
    char *copy = nextstring;
    memcpy(copy, s, n + 1);
    nextstring += n + 1;
    return copy;
}

// The numbering of section files runs on across collated copies: the
// number goes at numpos, in the room up to numend.
static int sectionfileseq;
static char *numpos, *numend;

void newoutname(void)
{
    if (!oname || !*oname)
        fatal("! need an output file name to specify separate files");
    if (*oname == '!')
        return;
    if (!numpos) {
        size_t n = strlen(oname);
        poolroom(n + 5);
        char *copy = newstring(oname);
        numend = nextstring + 5;
        nextstring = numend;
        // The number goes after the extension dot; a dot in a directory
        // name does not count.
        char *slash = strrchr(copy, '/');
        char *dot = strrchr(slash ? slash : copy, '.');
        numpos = dot ? dot + 1 : copy + n;
        oname = copy;
    }
    sectionfileseq++;
    snprintf(numpos, (size_t)(numend - numpos), "%03d", sectionfileseq);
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
    landscape = 0;
    mag = 0;
    overridemag = 0;
    actualdpi = vactualdpi = 300;
    tryepsf = removecomments = dontmakefont = disablecomments = 0;
    hoff = voff = hpapersize = vpapersize = 0;
    printer = nullptr;
    secure = maxsecsize = nosmallchars = compressed = 0;
    swmem = 180000;
    totalpages = totalalloc = 0;
    prettycolumn = multiplesects = 0;
    headerfile = nullptr;
    dying = 0;
    sectionfileseq = 0;
    numpos = numend = nullptr;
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
    strings = (char *)mymalloc(STRINGSIZE);
    maxstring = strings + STRINGSIZE - STRINGRESERVE;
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

// A decimal integer after optional blanks and sign; the rest is ignored.
// Returns 0 when no number can be read.  Values beyond 32 bits are held
// at the nearest bound so that range checks still see them as too large.
static int readnumber(const char *s, int32_t *v, const char **end = nullptr)
{
    char *e;
    errno = 0;
    long n = strtol(s, &e, 10);
    if (e == s)
        return 0;
    if (n > INT32_MAX)
        n = INT32_MAX;
    if (n < INT32_MIN)
        n = INT32_MIN;
    *v = (int32_t)n;
    if (end)
        *end = e;
    return 1;
}

// A page value: optional "=" (count pages from the start of the file),
// then page[.occurrence].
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
        readnumber(e + 1, seq);
    return 1;
}

// Switches: on unless their text begins with "0".
struct switchopt {
    char letter;
    int *var;
};
static const switchopt switches[] = {
    {'a', &dopprescan}, {'i', &sepfiles}, {'k', &cropmarks}, {'m', &manualfeed},
    {'q', &quiet}, {'Q', &quiet}, {'r', &reverse}, {'s', &safetyenclose},
    {'E', &tryepsf}, {'F', &sendcontrolD}, {'K', &removecomments},
    {'M', &dontmakefont}, {'N', &disablecomments}, {'U', &nosmallchars},
    {'Z', &compressed}, {0, nullptr}
};

// Numeric options: the value goes into var (and var2), within lo..hi.
struct numberopt {
    char letter;
    int32_t *var, *var2;
    int32_t lo, hi;
    const char *badmsg;         // no number
    const char *rangemsg;       // outside lo..hi
};
static const numberopt numbers[] = {
    {'b', &pagecopies, nullptr, 1, 1000, "! Bad number of page copies option (-b).",
     "! can only print one to a thousand page copies"},
    {'c', &numcopies, nullptr, INT32_MIN, INT32_MAX, "! Bad number of copies option (-c).", nullptr},
    {'d', &debug_flag, nullptr, INT32_MIN, INT32_MAX, "! Bad debug option (-d).", nullptr},
    {'e', &maxdrift, &vmaxdrift, 0, INT32_MAX, "! Bad maxdrift option (-e).", nullptr},
    {'n', &maxpages, nullptr, INT32_MIN, INT32_MAX, "! Bad number of pages option (-n).", nullptr},
    {'x', &mag, nullptr, 10, 100000, "! Bad magnification parameter (-x).", nullptr},
    {'y', &mag, nullptr, 10, 100000, "! Bad magnification parameter (-x).", nullptr},
    {'C', &collatedcopies, nullptr, INT32_MIN, INT32_MAX,
     "! Bad number of collated copies option (-C).", nullptr},
    {'D', &actualdpi, &vactualdpi, 10, 10000, "! Bad dpi parameter (-D).", nullptr},
    {'X', &actualdpi, nullptr, 10, 10000, "! Bad dpi parameter (-D).", nullptr},
    {'Y', &vactualdpi, nullptr, 10, 10000, "! Bad dpi parameter (-D).", nullptr},
    {'S', &maxsecsize, nullptr, INT32_MIN, INT32_MAX, "! Bad section size arg (-S).", nullptr},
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

// Whether the option in argv[i], of letter c and empty text, takes the
// next argument as its value.  "-o" takes one beginning with "-" only
// when it is "-" itself, standard output.
static int valueisnext(char c, int i, int argc, char **argv)
{
    if (!isvalueopt(c) || i + 1 >= argc)
        return 0;
    const char *next = argv[i + 1];
    return c != 'o' || next[0] != '-' || strcmp(next, "-") == 0;
}

void scanoptions(int argc, char **argv)
{
    for (int i = 1; i < argc; i++) {
        char *arg = argv[i];
        if (arg[0] != '-') {
            setinputname(arg);
            continue;
        }
        char c = arg[1];
        char *text = arg + 2;
        if (c == 0)
            fatal("! Bad option, not one of acdefhiklmnopqrstxCDEFKMNOPSTUXYZ?");
        if (c == 'p' && *text == 'j') {
            text++;
            if (*text == '=')
                text++;
            mfjobname = newstring(text);
            continue;
        }
        if (*text == 0 && valueisnext(c, i, argc, argv))
            text = argv[++i];

        const switchopt *sw = switches;
        while (sw->letter && sw->letter != c)
            sw++;
        if (sw->letter) {
            *sw->var = *text != '0';
            continue;
        }
        const numberopt *nu = numbers;
        while (nu->letter && nu->letter != c)
            nu++;
        if (nu->letter) {
            int32_t v = 0;
            if (!readnumber(text, &v))
                fatal("%s", nu->badmsg);
            if (v < nu->lo || v > nu->hi)
                fatal("%s", nu->rangemsg ? nu->rangemsg : nu->badmsg);
            *nu->var = v;
            if (nu->var2)
                *nu->var2 = v;
            if (c == 'x')
                overridemag = 1;
            else if (c == 'y')
                overridemag = -1;
            continue;
        }
        switch (c) {
        case 'f':
            filter = *text != '0';
            if (filter)
                oname = strings;
            noenv = 1;
            sendcontrolD = 0;
            break;
        case 'h': case 'H':
            if (strcmp(text, "-") == 0)
                headers_off = 1;
            else
                add_header(text);
            break;
        case 'l':
            if (!readpage(text, &lastpage, &lastseq))
                fatal("! Bad last page option (-p).");
            notlast = 1;
            break;
        case 'o':
            oname = text;
            noenv = 1;
            sendcontrolD = 0;
            break;
        case 'p':
            if (!readpage(text, &firstpage, &firstseq))
                fatal("! Bad first page option (-p).");
            notfirst = 1;
            break;
        case 't':
            if (strcmp(text, "landscape") == 0) {
                if (hpapersize || vpapersize)
                    error(landscapewarning);
                else
                    landscape = 1;
            } else {
                paperfmt = text;
            }
            break;
        case 'O':
            handlepapersize(text, &hoff, &voff);
            break;
        case 'P':
            printer = text;
            noenv = 1;
            getdefaults("");
            break;
        case 'R':
            secure = 1;
            break;
        case 'T':
            handlepapersize(text, &hpapersize, &vpapersize);
            if (landscape) {
                error(landscapewarning);
                landscape = 0;
            }
            break;
        case '?':
            if (!helpshown) {
                fputs(banner, stderr);
                help();
                helpshown = 1;
            }
            break;
        default:
            fatal("! Bad option, not one of acdefhiklmnopqrstxCDEFKMNOPSTUXYZ?");
        }
    }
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
    debug_flag = readnumber(text, &v) ? v : 0;
}

// Secure mode must hold while the configuration files are read (their
// commands are not run then), so -R is looked for first, wherever it is.
// --help and --version are answered at once, on standard output; they
// return 1.  Values of options are stepped over as the option loop does.
static int readearlyoptions(int argc, char **argv)
{
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (strcmp(a, "--help") == 0) {
            helpto(stdout);
            return 1;
        }
        if (strcmp(a, "--version") == 0) {
            fputs("trovix " TROVIX_VERSION "\n" TROVIX_COPYRIGHT "\n", stdout);
            return 1;
        }
        if (a[0] != '-')
            continue;
        if (a[1] == 'R')
            secure = 1;
        else if (a[1] != 0 && a[2] == 0 && valueisnext(a[1], i, argc, argv))
            i++;
    }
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
    fputs("}\n", mfjobfile);
    fclose(mfjobfile);
    mfjobfile = nullptr;
    fputs("Exit to make missing fonts now (y/n)? ", stdout);
    fflush(stdout);
    char answer[4];
    if (!fgets(answer, sizeof answer, stdin))
        return 0;
    return answer[0] == 'y' || answer[0] == 'Y';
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

int trovixmain(int argc, char **argv)
{
    progname = argv[0];
    gargv = argv;
    gargc = argc;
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

    if (*iname) {
        dvifile = my_real_fopen(iname, "rb");
        setfulliname();
    } else if (filter) {
        dvifile = stdin;
    } else {
        if (!helpshown)
            help();
        return 0;
    }
    initcolor();
    if (!dvifile)
        fatal("! DVI file can't be opened.");
    if (fseek(dvifile, 0L, SEEK_SET) < 0)
        fatal("! DVI file must not be a pipe.");
    if (!sepfiles)
        refuseoverwrite(oname);
    fliload();
    swmem += fontmem;
    setdrift();

    if (dopprescan)
        pprescanpages();
    prescanpages();
    if (mfjobfile && askmissingfonts())
        return 8;
    addneededheaders();
    papsizes = (papsiz *)revlist(papsizes);
    arrangecopies();
    checkepsf();
    writesections();

    if (!quiet)
        fputc('\n', stderr);
    if (debug_flag & D_MEM)
        fprintf(stderr, "Total memory allocated:  %ld\n", (long)totalalloc);
    fflush(stderr);
    return writefailed ? 1 : 0;
}

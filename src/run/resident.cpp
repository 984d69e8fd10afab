// Configuration files, environment variables and the resident-font map.
//
// A configuration file is read line by line; the first character of a line
// is its key.  Keys set the same run settings as the command line, compose
// search paths, define paper sizes and name header files and map files.
// Map files list the fonts the printer holds; their lines go into a small
// hash table that the prescan asks for every font it meets.
#include "run/resident.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "dvi/prescan.h"
#include "dvi/scanpage.h"
#include "fonts/flib.h"
#include "fonts/t1subset.h"
#include "fonts/tfmload.h"
#include "output/header.h"
#include "output/output.h"
#include "output/papersiz.h"
#include "run/search.h"
#include "run/textscan.h"
#include "run/trovix.h"

char *tfmpath, *pkpath, *vfpath, *figpath, *headerpath;
char *configpath, *pictpath, *flipath, *fliname, *psmapfile;
char *warningmsg;
int lastresortsizes[RESORTSIZES];
psfontentry *reshash[RESHASHPRIME];
namenode *ps_fonts_used;
int usesPSfonts;

// The line being read.  fgets leaves the rest of a longer line for the next
// read, so an overlong line is seen as several lines.
enum { LINESIZE = 500 };
static char was_inline[LINESIZE];

// Set by a paper definition, cleared by any line that does not begin
// with "@": only then may "@+" lines add to the definition.
static int canaddtopaper;

enum { MAXDOWNLOAD = 199 };     // longest list of download names of a map line

// Where the configuration line being read is, for reports.
static const char *configname;
static int configlineno;

// A configuration file found in the current folder may have come with
// the document: its "E" lines run only when a file of the user's own
// allows them with an "A" line ("A0" forbids them again).  The user's
// ~/trovix.ini is read after config.ps, so when a local config.ps asks
// first, the user's file is looked at for its "A" lines ahead of time.
static std::string localfile;   // the local file being read, or ""
static int allowlocal;          // from "A" lines of files outside the folder
static int userfilechecked;     // ~/trovix.ini has been read or looked at

// Where the map line being read is, for reports: "file:line: ".
static const char *mapfilename;
static int maplineno;

// A "p" line named the main map file: its absence is reported, and the
// distribution's map is not read.
static int mapchosen;

// Texts of map entries, in blocks of their own (see mapstring).
static char *mapblock;
static size_t mapleft;

// A built-in path: fmt with the data root put in place of every "%R".
static char *underroot(const char *fmt)
{
    std::string s;
    for (const char *p = fmt; *p; p++) {
        if (p[0] == '%' && p[1] == 'R') {
            s += dataroot();
            p++;
        } else
            s += *p;
    }
    return newstring(s.c_str());
}

// After the program's own files come TeX's trees ("$TEXMF", one element
// per tree), in TeX's layout.  Bitmap fonts lie in .../pk/MODE/... as
// cmr10.600pk or as dpi600/cmr10.pk, however the font generator was set
// up to write them, there or in the cache of generated fonts.
void setdefaultpaths(void)
{
    tfmpath = underroot("%R/tfm;%R/moretfm;$TEXMF/fonts/tfm//");
    pkpath = underroot("%R/pixel.lj/f.p;$TEXMF/fonts/pk//%f.%dpk;$TEXMF/fonts/pk//dpi%d/%f.%p;"
                       "/var/cache/fonts/pk//%f.%dpk;/var/cache/fonts/pk//dpi%d/%f.%p");
    vfpath = underroot("%R/vf;$TEXMF/fonts/vf//");
    figpath = underroot(".;%R/texinputs;%R/sty;$TEXMF/tex//");
    headerpath = underroot(".;%R/ps;$TEXMF/fonts/enc//;$TEXMF/fonts/type1//;$TEXMF//");
    configpath = underroot(".;%R/ps");
    pictpath = newstring(".");
    flipath = underroot("%R/pixel.lj/");
    fliname = newstring("cmfonts;amsfonts;eulerfnt;symbols;logos;extra;local;site;user");
    psmapfile = newstring("psfonts.map");
}

void resetresident(void)
{
    setdefaultpaths();
    warningmsg = nullptr;
    memset(lastresortsizes, 0, sizeof lastresortsizes);
    memset(reshash, 0, sizeof reshash);
    ps_fonts_used = nullptr;
    usesPSfonts = 0;
    was_inline[0] = 0;
    canaddtopaper = 0;
    localfile.clear();
    allowlocal = 0;
    userfilechecked = 0;
    mapblock = nullptr;
    mapleft = 0;
    mapfilename = nullptr;
    maplineno = 0;
    mapchosen = 0;
    configname = nullptr;
    configlineno = 0;
}

// ---------------------------------------------------------------------
// Small readers for the argument of a configuration line.

// The first blank-delimited word of p, into word (LINESIZE bytes); 0 when
// there is none.
static int readword(const char *p, char *word)
{
    p = skipblanks(p);
    int n = 0;
    while (*p && !isblankbyte((unsigned char)*p) && n < LINESIZE - 1)
        word[n++] = *p++;
    word[n] = 0;
    return n > 0;
}

// A line that makes no sense ends the run, showing where and the line.
[[noreturn]] static void badline(void)
{
    if (configname)
        fatal("%s:%d: Error in config file:\n%s", configname, configlineno, was_inline);
    fatal("Error in config file:\n%s", was_inline);
}

// Flags are turned off only by a "0" right after the key.
static int flagvalue(void)
{
    return was_inline[1] != '0';
}

static int32_t number(int32_t lo, int32_t hi)
{
    int32_t v;
    if (!readnumber(was_inline + 1, &v) || v < lo || v > hi)
        badline();
    return v;
}

static const char *word(char *buf)
{
    if (!readword(was_inline + 1, buf))
        badline();
    return buf;
}

// ---------------------------------------------------------------------
// Paper definitions.

static void paperline(void)
{
    const char *p = skipblanks(was_inline + 1);
    if (*p == 0) {
        papsizes = nullptr;
        canaddtopaper = 0;      // nothing left to add to
        return;
    }
    if (*p == '+') {
        if (!canaddtopaper || !papsizes) {
            error("can't have @+ in config file not immediately following a non-@ line");
            return;
        }
        char *old = papsizes->specdat ? papsizes->specdat : nullptr;
        std::string s = old ? old : "";
        s += '\n';
        s += skipblanks(p + 1);
        // The text grows line by line; its previous copy is given back
        // when nothing was put into the pool after it.
        if (old && old + strlen(old) + 1 == nextstring)
            poolrelease(old);
        papsizes->specdat = newstring(s.c_str());
        return;
    }
    char name[LINESIZE];
    readword(p, name);
    p = skipblanks(p + strlen(name));
    papsiz *ps = (papsiz *)mymalloc((int32_t)sizeof(papsiz));
    ps->name = newstring(name);
    ps->specdat = newstring("");
    ps->xsize = ps->ysize = 0;
    handlepapersize(p, &ps->xsize, &ps->ysize);
    ps->next = papsizes;
    papsizes = ps;
    canaddtopaper = 1;
}

// ---------------------------------------------------------------------
// Last-resort sizes.

static int isseparator(int c)
{
    return c <= ' ' || c > 127;
}

static void resortline(void)
{
    const unsigned char *p = (const unsigned char *)was_inline + 1;
    int n = 0;
    for (;;) {
        while (*p && isseparator(*p))
            p++;
        if (*p == 0)
            break;
        if (!isdigitbyte((unsigned char)*p))
            fatal("! only numbers expected on `R' line in config!");
        int v = 0;
        while (isdigitbyte((unsigned char)*p)) {
            // Far above any resolution; keeps the sum from overflowing.
            if (v < 1000000)
                v = v * 10 + (*p - '0');
            p++;
        }
        if (n > 0 && v < lastresortsizes[n - 1]) {
            error("last resort sizes (R) must be sorted");
            badline();
        }
        if (n >= RESORTSIZES - 1) {
            error("too many last resort sizes (R); at most 39 can be given");
            badline();
        }
        lastresortsizes[n++] = v;
    }
    lastresortsizes[n] = 32000;
}

// ---------------------------------------------------------------------
// Paths.

// No real search path comes near this; only a runaway composition.
static const int MAXSEARCHPATH = 65536;

// Elements are separated by ";" or ":"; the separators of the new text
// are kept as they are.

char *getpath(const char *newpath, char *oldpath)
{
    if (newpath == nullptr)
        return oldpath;
    const char *old = oldpath ? oldpath : "";
    if (*newpath == 0)
        return oldpath ? oldpath : newstring("");
    std::string s;
    const char *elem = newpath;
    for (const char *p = newpath;; p++) {
        if (*p == ';' || *p == ':' || *p == 0) {
            if (p == elem)
                s += old;
            else
                s.append(elem, (size_t)(p - elem));
            // Each empty element repeats the old path, so a few lines of
            // separators would double it line after line.
            if (s.size() > (size_t)MAXSEARCHPATH)
                fatal("! search path longer than %d bytes", MAXSEARCHPATH);
            if (*p == 0)
                break;
            s += *p;
            elem = p + 1;
        }
    }
    return newstring(s.c_str());
}

void checkenv(int which)
{
    if (which == 0) {
        configpath = getpath(getenv("TEXCONFIG"), configpath);
        return;
    }
    tfmpath = getpath(getenv("TEXFONTS"), tfmpath);
    vfpath = getpath(getenv("VFFONTS"), vfpath);
    pictpath = getpath(getenv("TEXPICTS"), pictpath);
    figpath = getpath(getenv("TEXINPUTS"), figpath);
    headerpath = getpath(getenv("TROVIXHEADERS"), headerpath);
    const char *pk = getenv("TEXPKS");
    if (!pk)
        pk = getenv("TEXPACKED");
    if (!pk)
        pk = getenv("PKFONTS");
    pkpath = getpath(pk, pkpath);
}

// ---------------------------------------------------------------------
// Configuration files.

static int userallowslocal(void)
{
    if (!userfilechecked) {
        userfilechecked = 1;
        if (FILE *f = search("~", "trovix.ini", "r")) {
            char line[LINESIZE];
            while (fgets(line, sizeof line, f))
                if (line[0] == 'A')
                    allowlocal = line[1] != '0';
            fclose(f);
        }
    }
    return allowlocal;
}

// An "E" line: the command runs at once through the shell.  Its standard
// output is our error stream while it runs, because our standard output
// may be the document.  In secure mode it is not run at all, and from a
// file of the current folder only when the user allows it.
static void configcommand(const char *line)
{
    const char *cmd = skipblanks(line);
    if (secure) {
        warning("secure mode: configuration command not run: %s", cmd);
        return;
    }
    if (!localfile.empty() && !userallowslocal()) {
        warning("command of %s (in the current folder) not run: %s", localfile.c_str(), cmd);
        return;
    }
    fflush(stdout);
    fflush(stderr);
    int saved = dup(1);
    if (saved < 0 || dup2(2, 1) < 0) {
        warning("configuration command not run (no way to keep its output aside): %s", cmd);
        if (saved >= 0)
            close(saved);
        return;
    }
    int status = std::system(line);
    dup2(saved, 1);
    close(saved);
    forgetfiletrees();          // it may have written into a font tree
    if (status == -1)
        warning("configuration command could not be run: %s", cmd);
    else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        warning("configuration command failed with exit status %d: %s", WEXITSTATUS(status), cmd);
    else if (WIFSIGNALED(status))
        warning("configuration command ended by signal %d: %s", WTERMSIG(status), cmd);
}

static void configline(void)
{
    char buf[LINESIZE];
    char names[LINESIZE];
    const char *p;

    if (was_inline[0] != '@')
        canaddtopaper = 0;
    switch (was_inline[0]) {
    case 0: case '\n': case ' ': case '#': case '*': case ';': case '=':
        break;
    case '@':
        paperline();
        break;
    case 'a':
        dopprescan = flagvalue();
        break;
    case 'A':
        if (localfile.empty())
            allowlocal = flagvalue();
        break;
    case 'b':
        pagecopies = number(1, 1000);
        break;
    case 'D':
        actualdpi = vactualdpi = number(10, 10000);
        break;
    case 'X':
        actualdpi = number(10, 10000);
        break;
    case 'Y':
        vactualdpi = number(10, 10000);
        break;
    case 'e':
        maxdrift = vmaxdrift = number(0, INT32_MAX);
        break;
    case 'E':
        configcommand(was_inline + 1);
        break;
    case 'F': case 'f':
        filter = flagvalue();
        break;
    case 'h':
        add_header(word(buf));
        break;
    case 'H':
        headerpath = getpath(word(buf), headerpath);
        break;
    case 'i': {
        int32_t v;
        maxsecsize = readnumber(was_inline + 1, &v) ? v : 0;
        sepfiles = 1;
        break;
    }
    case 'I':
        noenv = flagvalue();
        break;
    case 'K':
        removecomments = flagvalue();
        break;
    case 'L':
        word(buf);
        names[0] = 0;
        fliparse(buf, names);
        flipath = getpath(buf, flipath);
        fliname = newstring(names);
        break;
    case 'M':
        mfmode = newstring(word(buf));
        break;
    case 'm':
        swmem = number(INT32_MIN, INT32_MAX) + fontmem;
        break;
    case 'N':
        disablecomments = flagvalue();
        break;
    case 'O':
        handlepapersize(was_inline + 1, &hoff, &voff);
        break;
    case 'o': {
        p = skipblanks(was_inline + 1);
        oname = newstring(p);
        size_t n = strlen(p);
        if (n > 0 && p[n - 1] == ':')
            sendcontrolD = 1;
        break;
    }
    case 'P':
        pkpath = getpath(word(buf), pkpath);
        break;
    case 'p':
        p = skipblanks(was_inline + 1);
        if (*p == '+') {
            if (!readword(p + 1, buf))
                badline();
            getpsinfo(buf);
        } else {
            psmapfile = newstring(word(buf));
            mapchosen = 1;
        }
        break;
    case 'Q': case 'q':
        quiet = flagvalue();
        break;
    case 'R':
        resortline();
        break;
    case 'r':
        reverse = flagvalue();
        break;
    case 'S':
        figpath = getpath(word(buf), figpath);
        break;
    case 's':
        safetyenclose = 1;
        break;
    case 'T':
        tfmpath = getpath(word(buf), tfmpath);
        break;
    case 't':
        paperformat(word(buf));
        break;
    case 'U':
        nosmallchars = flagvalue();
        break;
    case 'V': case 'v':
        vfpath = getpath(word(buf), vfpath);
        break;
    case 'W':
        p = skipblanks(was_inline + 1);
        warningmsg = *p ? newstring(p) : nullptr;
        break;
    case 'w':
        wholefonts = flagvalue();
        break;
    case 'x': case 'y':
        // The same bounds as the options, so a zero or negative
        // magnification cannot reach the unit conversions.
        magoption = number(10, 100000);
        overridemag = was_inline[0] == 'x' ? 1 : -1;
        break;
    case 'Z':
        compressed = flagvalue();
        break;
    default:
        badline();
    }
}

// Reads the next line of f into was_inline without its line end.
static int readline(FILE *f)
{
    if (!fgets(was_inline, LINESIZE, f))
        return 0;
    size_t n = strlen(was_inline);
    if (n > 0 && was_inline[n - 1] == '\n')
        was_inline[--n] = 0;
    if (n > 0 && was_inline[n - 1] == '\r')
        was_inline[--n] = 0;
    return 1;
}

// A configuration file along the configuration path.  In secure mode one
// in the current folder is not read at all: its "E" lines would run
// commands and its "o" line could send the document onto any file.
static FILE *configfile(const char *name)
{
    if (!secure)
        return search(configpath, name, "r");
    FILE *f = searchelsewhere(configpath, name, "r");
    if (*passedover && incurrentfolder(passedover))
        warning("secure mode: %s in the current folder not read", passedover);
    else if (*passedover)
        warning("secure mode: %s is not a regular file; not read", passedover);
    return f;
}

void getdefaults(const char *s)
{
    FILE *deffile;
    bool userfile = false;
    if (printer) {
        std::string name = std::string("config.") + printer;
        deffile = configfile(name.c_str());
        if (!deffile)
            fatal("! no such printer (can't find corresponding config file %s)", name.c_str());
    } else if (s) {
        deffile = configfile(s);
    } else {
        deffile = search("~", "trovix.ini", "r");
        userfile = true;
    }
    if (!deffile)
        return;
    if (userfile)
        userfilechecked = 1;
    std::string where = realnameoffile;
    localfile = !userfile && foundincurrentfolder() ? where : "";
    const char *outername = configname;
    int outerline = configlineno;
    configname = where.c_str();
    configlineno = 0;
    while (readline(deffile)) {
        configlineno++;
        configline();
    }
    fclose(deffile);
    configname = outername;
    configlineno = outerline;
    localfile.clear();
}

// ---------------------------------------------------------------------
// The resident-font map.

static unsigned hashname(const char *s)
{
    unsigned h = 12;
    for (const unsigned char *p = (const unsigned char *)s; *p; p++)
        h = (2 * h + *p) % RESHASHPRIME;
    return h;
}

// Map files of real font packages run to hundreds of lines, more than the
// string pool could hold beside everything else, so the texts of entries
// go into blocks of their own.
enum { MAPBLOCK = 16000 };

static char *mapstring(const char *s)
{
    if (!s)
        return nullptr;
    size_t n = strlen(s) + 1;
    if (n > mapleft) {
        size_t size = n > (size_t)MAPBLOCK ? n : (size_t)MAPBLOCK;
        mapblock = (char *)mymalloc((int32_t)size);
        mapleft = size;
    }
    char *r = mapblock;
    memcpy(r, s, n);
    mapblock += n;
    mapleft -= n;
    return r;
}

psfontentry *add_entry(const char *texname, const char *psname,
                       const char *specinfo, const char *downloadinfo)
{
    psfontentry *e = (psfontentry *)mymalloc((int32_t)sizeof(psfontentry));
    e->texname = mapstring(texname);
    e->tfmname = e->texname;
    e->postscriptname = psname ? mapstring(psname) : e->texname;
    e->specialinstructions = mapstring(specinfo);
    e->downloadfiles = mapstring(downloadinfo);
    e->wholefiles = nullptr;
    e->missing = 0;
    unsigned h = hashname(texname);
    e->next = reshash[h];
    reshash[h] = e;
    return e;
}

psfontentry *lookup(const char *name)
{
    for (psfontentry *e = reshash[hashname(name)]; e; e = e->next)
        if (strcmp(e->texname, name) == 0)
            return e;
    return nullptr;
}

void revpslists(void)
{
    for (int i = 0; i < RESHASHPRIME; i++)
        reshash[i] = (psfontentry *)revlist(reshash[i]);
}

static void mapreport(const char *what)
{
    warning("%s:%d: %s", mapfilename, maplineno, what);
}

// Splits one map line into its fields and adds the entry.  The line is
// cut up in place.  "<<name" and "<[name", which the map files of font
// packages use for font programs and encodings, are read as "<name"; the
// names given with "<<" are also kept apart, as their fonts go whole.
static void mapline(char *line)
{
    unsigned char *p = (unsigned char *)line;
    if (isseparator(*p) || *p == '*' || *p == '#' || *p == ';')
        return;
    char *texname = nullptr, *psname = nullptr, *specinfo = nullptr;
    char download[MAXDOWNLOAD + 1];
    size_t downlen = 0;
    download[0] = 0;
    std::string whole;
    while (*p) {
        while (*p && isseparator(*p))
            p++;
        if (*p == 0)
            break;
        if (*p == '"') {
            char *start = (char *)++p;
            while (*p && *p != '"')
                p++;
            if (*p)
                *p++ = 0;
            specinfo = start;
            continue;
        }
        int isdownload = (*p == '<');
        bool iswhole = false;
        if (isdownload) {
            p++;
            iswhole = *p == '<';
            if (*p == '<' || *p == '[')
                p++;
        }
        char *start = (char *)p;
        while (*p && !isseparator(*p))
            p++;
        if (*p)
            *p++ = 0;
        if (!isdownload) {
            if (!texname)
                texname = start;
            else
                psname = start;
            continue;
        }
        size_t n = strlen(start);
        if (n == 0)
            continue;
        size_t need = n + (downlen > 0);
        if (downlen + need > MAXDOWNLOAD) {
            warning("%s:%d: too many download files for one font in map file; %s left out",
                    mapfilename, maplineno, start);
            continue;
        }
        if (downlen > 0)
            download[downlen++] = ' ';
        memcpy(download + downlen, start, n + 1);
        downlen += n;
        if (iswhole)
            whole += (whole.empty() ? "" : " ") + std::string(start);
    }
    if (!texname) {
        if (specinfo || downlen)
            mapreport("no TeX font name on the line; line skipped");
        return;
    }
    // The PostScript name goes into the document as a name: a delimiter
    // in it would end the name there and leave the rest as program text.
    // Font packages begin their comment lines with "%"; such a line read
    // as a font would name none, and goes quietly.
    const char *written = psname ? psname : texname;
    if (strpbrk(written, "()<>[]{}/%")) {
        if (*line != '%')
            warning("%s:%d: %s is not a PostScript name; line skipped", mapfilename,
                    maplineno, written);
        return;
    }
    psfontentry *e = add_entry(texname, psname, specinfo, downlen ? download : nullptr);
    if (!whole.empty())
        e->wholefiles = mapstring(whole.c_str());
}

// Map files of TeX's trees lie in their fonts/map folders.
static const char texmfmaps[] = "$TEXMF/fonts/map//";

// Reads the lines of one map file and closes it.
static void readmap(FILE *f)
{
    // Buffers of their own: a "p +" line reads a map file in the middle of
    // a configuration file.
    std::string where = realnameoffile;
    const char *outerfile = mapfilename;
    int outerline = maplineno;
    mapfilename = where.c_str();
    maplineno = 0;
    char line[LINESIZE];
    while (fgets(line, LINESIZE, f)) {
        maplineno++;
        size_t n = strlen(line);
        if (n > 0 && line[n - 1] == '\n') {
            line[--n] = 0;
        } else if (n == LINESIZE - 1) {
            // The rest of a line too long to hold would read as a line of
            // its own and define a font from the middle of some text.
            int c = getc(f);
            if (c != EOF && c != '\n') {
                while ((c = getc(f)) != EOF && c != '\n')
                    ;
                warning("%s:%d: line longer than %d characters; line skipped", mapfilename,
                        maplineno, LINESIZE - 1);
                continue;
            }
        }
        if (n > 0 && line[n - 1] == '\r')
            line[--n] = 0;
        mapline(line);
    }
    fclose(f);
    mapfilename = outerfile;
    maplineno = outerline;
}

void getpsinfo(const char *name)
{
    // A font package keeps its map file in its font tree, which the
    // header path names for the font programs: look there too.
    // In secure mode a map in the current folder may have come with the
    // document, and its download names may be any file: it is not read.
    const char *file = name ? name : psmapfile;
    FILE *f = configfile(file);
    if (!f)
        f = search(texmfmaps, file, "r");
    if (!f)
        f = secure ? searchelsewhere(headerpath, file, "r") : search(headerpath, file, "r");
    std::string mainmap = f ? realnameoffile : "";
    if (f)
        readmap(f);
    else if (name || mapchosen)
        warning("map file %s not found", file);
    // Without a "p" line the map that TeX's font setup writes into a tree
    // comes after the main map, so that the main map's lines win.
    if (name || mapchosen)
        return;
    FILE *dist = search(texmfmaps, "psfonts.map", "r");
    if (dist && mainmap == realnameoffile)
        fclose(dist);
    else if (dist)
        readmap(dist);
}

// The files a map line sends with its font, in order.
static std::vector<std::string> downloads(const psfontentry *p)
{
    std::vector<std::string> files;
    for (const char *q = p->downloadfiles ? p->downloadfiles : ""; *q;) {
        size_t n = strcspn(q, " ");
        files.emplace_back(q, n);
        q += n;
        q += strspn(q, " ");
    }
    return files;
}

// A distribution's map lists fonts whose programs a machine may not hold:
// such a font is not the printer's, and prints from its bitmaps (or its
// virtual font) instead; it is told once.
static bool downloadsfound(psfontentry *p)
{
    if (p->missing)
        return false;
    for (const std::string &one : downloads(p))
        if (!headerfound(one.c_str())) {
            warning("font program %s of %s not found; %s is printed from bitmaps", one.c_str(),
                    p->postscriptname, p->texname);
            p->missing = 1;
            return false;
        }
    return true;
}

int residentfont(fontdesc *f)
{
    if (f->area && *f->area)
        return 0;
    psfontentry *p = lookup(f->name);
    if (!p || !downloadsfound(p))
        return 0;
    if (debug_flag & D_FONTS)
        fprintf(stderr, "Font %s <%s> is resident.\n", p->texname, p->postscriptname);
    f->resentry = p;
    f->name = p->tfmname;
    for (int i = 0; i < 256; i++) {
        f->chars[i].tfmwidth = 0;
        f->chars[i].glyphdata = nullptr;
        f->chars[i].pixelwidth = 0;
        f->chars[i].flags = 0;
    }
    add_name(p->postscriptname, &ps_fonts_used);
    t1fontfiles(p);
    for (const std::string &one : downloads(p))
        add_header(one.c_str());
    int i = tfmload(f);
    usesPSfonts = 1;
    // The font is bound to its entry now; even a metric file without
    // characters leaves it resident.
    return i > 0 ? i : 1;
}

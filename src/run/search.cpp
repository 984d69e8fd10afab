// Finding files along search paths, and the one place files are opened.
//
// A path is a list of directories separated by ";".  An empty element is
// the current directory; "~" at the start of an element is the home
// directory.  Bitmap font paths may also hold escapes (%f %d %b %m %p %%)
// that build the whole file name from the font name and resolution.
#include "run/search.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "run/trovix.h"

char realnameoffile[MAXPATHNAME + 1];
char *mfmode;

FILE *my_real_fopen(const char *name, const char *mode)
{
    if (debug_flag & D_FILES)
        fprintf(stderr, "<%s(%s)> ", name, mode);
    FILE *f = fopen(name, mode);
    // A directory opens for reading here, but is never the file we want.
    if (f) {
        struct stat st;
        if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
            fclose(f);
            f = nullptr;
        }
    }
    if (debug_flag & D_FILES)
        fputs(f ? "succeeded\n" : "failed\n", stderr);
    return f;
}

static char *home;                      // HOME, once asked

void resetsearch(void)
{
    realnameoffile[0] = 0;
    mfmode = nullptr;
    home = nullptr;
}

static const char *homedir(void)
{
    if (!home) {
        const char *h = getenv("HOME");
        home = newstring(h ? h : ".");
    }
    return home;
}

// The full name of one trial, built piece by piece; a piece that would
// not fit stops the run before anything is written past the buffer.
struct trialname {
    char buf[MAXPATHNAME + 1];
    size_t len;
};

static void addtext(trialname *t, const char *s, size_t n)
{
    if (t->len + n > MAXPATHNAME)
        error("! overran allocated storage in search()");
    memcpy(t->buf + t->len, s, n);
    t->len += n;
    t->buf[t->len] = 0;
}

static void addstring(trialname *t, const char *s)
{
    addtext(t, s, strlen(s));
}

static void addnumber(trialname *t, unsigned n)
{
    char num[16];
    snprintf(num, sizeof num, "%u", n);
    addstring(t, num);
}

static const char *modefordpi(int dpi)
{
    switch (dpi) {
    case 300: return "imagen";
    case 400: return "nexthi";
    case 635: return "linolo";
    case 1270: return "linohi";
    case 2540: return "linosuper";
    }
    return nullptr;
}

static const char *currentmode(void)
{
    if (!mfmode) {
        const char *m = modefordpi(actualdpi);
        if (!m)
            error("! MF mode not set, but used in pk path");
        mfmode = newstring(m);
    }
    return mfmode;
}

// Starts an element at *pp: the home directory for a leading "~".
static void addhome(trialname *t, const char **pp)
{
    const char *p = *pp;
    if (*p != '~')
        return;
    p++;
    if (*p && *p != ';' && *p != '/')
        error("! ~username in path???");
    addstring(t, homedir());
    *pp = p;
}

// Copies the rest of the element, expanding escapes when pk is set.
// Returns 1 when the element held an escape (it then names the whole file).
static int addelement(trialname *t, const char **pp, int pk,
                      const char *fontname, unsigned dpi)
{
    const char *p = *pp;
    int escapes = 0;
    while (*p && *p != ';') {
        if (!pk || *p != '%') {
            const char *q = p;
            while (*q && *q != ';' && (!pk || *q != '%'))
                q++;
            addtext(t, p, (size_t)(q - p));
            p = q;
            continue;
        }
        escapes = 1;
        switch (p[1]) {
        case 'f': addstring(t, fontname ? fontname : ""); break;
        case 'd': addnumber(t, dpi); break;
        case 'b': addnumber(t, (unsigned)actualdpi); break;
        case 'm': addstring(t, currentmode()); break;
        case 'p': addstring(t, "pk"); break;
        case '%': addstring(t, "%"); break;
        default: error("! bad format character in pk path");
        }
        p += 2;
    }
    *pp = p;
    return escapes;
}

// Tries every element of path in turn; the file of the first trial that
// opens is returned, its full name left in t.
static FILE *trypath(trialname *t, const char *path, const char *file, const char *mode,
                     int pk, const char *fontname, unsigned dpi)
{
    const char *p = path ? path : "";
    for (;;) {
        t->len = 0;
        t->buf[0] = 0;
        addhome(t, &p);
        int whole = addelement(t, &p, pk, fontname, dpi);
        if (t->len == 0)
            addstring(t, ".");
        if (*file && !whole) {
            if (t->buf[t->len - 1] != '/')
                addstring(t, "/");
            addstring(t, file);
        }
        if (debug_flag & D_PATHS)
            fprintf(stderr, "Trying to open %s\n", t->buf);
        FILE *f = my_real_fopen(t->buf, mode);
        if (f)
            return f;
        if (!*p)
            return nullptr;
        p++;
    }
}

FILE *search(const char *path, const char *file, const char *mode)
{
    if (file[0] == '/') {
        FILE *f = my_real_fopen(file, mode);
        if (f)
            snprintf(realnameoffile, sizeof realnameoffile, "%s", file);
        return f;
    }
    trialname t;
    FILE *f = trypath(&t, path, file, mode, 0, nullptr, 0);
    if (f)
        memcpy(realnameoffile, t.buf, t.len + 1);
    return f;
}

FILE *pksearch(const char *path, const char *file, const char *mode,
               const char *fontname, unsigned dpi, unsigned vdpi)
{
    if (file[0] == '/')
        return my_real_fopen(file, mode);
    trialname t;
    return trypath(&t, path, file, mode, 1, fontname, dpi & 0xffff);
}

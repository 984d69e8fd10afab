// Paper sizes: reading dimension pairs, and choosing the paper that fits
// the wanted page size or name.
#include "output/papersiz.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "output/header.h"
#include "output/output.h"
#include "run/textscan.h"
#include "run/trovix.h"

// The paper used when no configured size is chosen: letter, 8.5 by 11
// inches.  A run may give it the sizes of its options.
static const papsiz letter = {nullptr, 40258437, 52099154, (char *)"letter", (char *)""};

papsiz *papsizes;
papsiz defpapsiz = letter;
papsiz *finpapsiz;
char *systempaper;
const char *systempaperfrom;

// A page that no configured paper fits is printed on paper of its own size.
static papsiz custompaper;

int landscape;
int32_t hpapersize, vpapersize;

void setlandscape(int on)
{
    landscape = on;
}

void orderpapers(void)
{
    papsizes = (papsiz *)revlist(papsizes);
}

void resetpapersiz(void)
{
    landscape = 0;
    hpapersize = vpapersize = 0;
    papsizes = nullptr;
    defpapsiz = letter;
    finpapsiz = nullptr;
    systempaper = nullptr;
    systempaperfrom = nullptr;
    custompaper = papsiz{};
}

// ---------------------------------------------------------------------------
// Dimensions

static const char *overflowmsg = "! arithmetic overflow in parameter";

// What went wrong while reading one dimension.
enum { DIM_NONUMBER = 1, DIM_NOUNIT = 2, DIM_OVERFLOW = 4 };

struct unitfactor {
    char name[3];
    int32_t factor;             // scaled points per unit
};

static const unitfactor units[] = {
    {"cm", 1864680}, {"mm", 186468}, {"dd", 70124},
    {"pt", 65536},   {"sp", 1},      {"cc", 841489},
    {"pc", 786432},  {"bp", 65782},  {"in", 4736286},
};

// A dimension: [-]digits[.fraction] [blanks] unit, in scaled points, or
// [-].fraction unit.  Returns the DIM_ flags of what was missing; without
// a number the whole part is 10, without a unit the unit is the inch.
// On overflow it stops at once.
static int scandim(const char **s, int32_t *value)
{
    int flags = 0;
    int negative = 0;
    if (**s == '-') {
        negative = 1;
        (*s)++;
    }
    int32_t whole = 0;
    if (isdigitbyte(**s)) {
        for (; isdigitbyte(**s); (*s)++) {
            if (whole > 100000000)
                return DIM_OVERFLOW;
            whole = 10 * whole + (**s - '0');
        }
    } else if (**s != '.' || !isdigitbyte((*s)[1])) {
        flags |= DIM_NONUMBER;
        whole = 10;
    }
    // Four fraction digits are kept exactly, a fifth at half weight; the
    // rest are below what a scaled point can show.
    int32_t num = 0, den = 1;
    if (**s == '.') {
        (*s)++;
        for (; isdigitbyte(**s); (*s)++) {
            int digit = **s - '0';
            if (den < 10000) {
                num = 10 * num + digit;
                den *= 10;
            } else if (den == 10000) {
                num = 2 * num + digit / 5;
                den = 20000;
            }
        }
    }
    while (isblankbyte((unsigned char)**s))
        (*s)++;
    int32_t factor = 0;
    for (const unitfactor &u : units) {
        if ((*s)[0] == u.name[0] && (*s)[1] == u.name[1]) {
            factor = u.factor;
            *s += 2;
            break;
        }
    }
    if (factor == 0) {
        flags |= DIM_NOUNIT;
        factor = 4736286;
    }
    int64_t exact = (int64_t)whole * factor + (int64_t)num * (factor / den);
    if (exact / factor != whole || exact < 0 || exact > 1073741824)
        return flags | DIM_OVERFLOW;
    int64_t rest = (2 * (int64_t)num * (factor % den) + den) / (2 * (int64_t)den);
    *value = (int32_t)(exact + rest);
    if (negative)
        *value = -*value;
    return flags;
}

// A dimension of a configuration line or a special: what is missing is
// warned about and assumed, an overflow is fatal.
static int32_t myatodim(const char **s)
{
    int32_t value = 0;
    int flags = scandim(s, &value);
    if (flags & DIM_NONUMBER)
        error("expected number!  returning 10");
    if (flags & DIM_NOUNIT)
        error("expected units!  assuming inches.");
    if (flags & DIM_OVERFLOW)
        fatal("%s", overflowmsg);
    return value;
}

void handlepapersize(const char *p, int32_t *x, int32_t *y)
{
    while (isblankbyte((unsigned char)*p))
        p++;
    *x = myatodim(&p);
    while (isblankbyte((unsigned char)*p) || *p == ',')
        p++;
    *y = myatodim(&p);
}

int readdimpair(const char *p, int32_t *x, int32_t *y)
{
    int32_t a = 0, b = 0;
    while (isblankbyte((unsigned char)*p))
        p++;
    if (scandim(&p, &a) != 0)
        return 0;
    const char *sep = p;
    while (isblankbyte((unsigned char)*p) || *p == ',')
        p++;
    if (p == sep || scandim(&p, &b) != 0)
        return 0;
    while (isblankbyte((unsigned char)*p))
        p++;
    if (*p)
        return 0;
    *x = a;
    *y = b;
    return 1;
}

int32_t topoints(int32_t i)
{
    int64_t j = (int64_t)i + 65780;
    return (int32_t)((j / 6578176) * 100 + ((j % 6578176) * 100) / 6578176);
}

int ncstrcmp(const char *a, const char *b)
{
    for (;; a++, b++) {
        char ca = *a, cb = *b;
        if (ca >= 'A' && ca <= 'Z')
            ca = (char)(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = (char)(cb - 'A' + 'a');
        if (ca != cb)
            return 1;
        if (ca == 0)
            return 0;
    }
}

// ---------------------------------------------------------------------------
// Choosing the paper

enum { QUARTERINCH = 1184072, HALFINCH = 2368143 };

static int about(int32_t a, int32_t b)
{
    return llabs((int64_t)a - b) < QUARTERINCH;
}

static papsiz *matchsize(int exchanged)
{
    for (papsiz *p = papsizes; p; p = p->next) {
        if (exchanged ? about(p->ysize, hpapersize) && about(p->xsize, vpapersize)
                      : about(p->xsize, hpapersize) && about(p->ysize, vpapersize))
            return p;
    }
    return nullptr;
}

static papsiz *matchanysize(void)
{
    for (papsiz *p = papsizes; p; p = p->next)
        if (p->xsize == 0 && p->ysize == 0)
            return p;
    return nullptr;
}

static papsiz *matchname(const char *name)
{
    papsiz *found = nullptr;
    for (papsiz *p = papsizes; p; p = p->next)
        if (p->name && ncstrcmp(p->name, name) == 0)
            found = p;
    if (found == nullptr)
        warning("no match for papersize %s", name);
    return found;
}

// The paper of the system, when the configuration has it; else the first
// configured paper, or letter.
static papsiz *defaultpaper(void)
{
    if (systempaper) {
        for (papsiz *p = papsizes; p; p = p->next)
            if (p->name && ncstrcmp(p->name, systempaper) == 0)
                return p;
        warning("paper %s of %s is not in the configuration; using %s", systempaper,
                systempaperfrom, papsizes ? papsizes->name : defpapsiz.name);
    }
    return papsizes ? papsizes : &defpapsiz;
}

// The first word of the first line that is not a comment.
static char *firstword(FILE *f)
{
    char line[256];
    while (fgets(line, sizeof line, f)) {
        char *p = line;
        while (isblankbyte((unsigned char)*p))
            p++;
        if (*p == '#' || *p == '\n' || *p == '\r' || *p == 0)
            continue;
        char *e = p;
        while (*e && !isblankbyte((unsigned char)*e))
            e++;
        *e = 0;
        return newstring(p);
    }
    return nullptr;
}

void readsystempaper(void)
{
    const char *env = getenv("PAPERSIZE");
    if (env && *env) {
        systempaper = newstring(env);
        systempaperfrom = "PAPERSIZE";
        return;
    }
    // PAPERCONF names a file to read in place of /etc/papersize.
    const char *conf = getenv("PAPERCONF");
    const char *file = conf ? conf : "/etc/papersize";
    FILE *f = *file ? fopen(file, "r") : nullptr;
    if (!f)
        return;
    systempaper = firstword(f);
    fclose(f);
    if (systempaper)
        systempaperfrom = newstring(file);
}

static void addcropmargins(void)
{
    if (hpapersize == 0 || vpapersize == 0) {
        error("warning: -k crop marks wanted, but no paper size specified; using default");
        hpapersize = landscape ? defpapsiz.ysize : defpapsiz.xsize;
        vpapersize = landscape ? defpapsiz.xsize : defpapsiz.ysize;
    }
    hpapersize += HALFINCH;
    vpapersize += HALFINCH;
    add_header("crop.pro");
}

// With both the page size and the paper settled, tells whether the named
// paper is off from what the page needs.
static void checknamedpaper(papsiz *p)
{
    int32_t wantx = landscape ? vpapersize : hpapersize;
    int32_t wanty = landscape ? hpapersize : vpapersize;
    if (about(wantx, p->xsize) && about(wanty, p->ysize))
        return;
    if (wantx > p->xsize || wanty > p->ysize)
        error("warning: -t selected paper may be too small");
    else
        error("note: -t selected paper may be too large");
}

void findpapersize(void)
{
    if (finpapsiz)
        return;
    if (tryepsf && !landscape) {
        finpapsiz = &defpapsiz;
        hpapersize = defpapsiz.xsize;
        vpapersize = defpapsiz.ysize;
        return;
    }
    if (cropmarks)
        addcropmargins();
    int named = paperfmt && *paperfmt;
    papsiz *chosen = named ? matchname(paperfmt) : nullptr;
    if (chosen == nullptr && hpapersize > 0 && vpapersize > 0) {
        if ((chosen = matchsize(0)) != nullptr) {
            landscape = 0;
        } else if ((chosen = matchsize(1)) != nullptr) {
            landscape = 1;
        } else if ((chosen = matchanysize()) == nullptr) {
            landscape = hpapersize > vpapersize;
            warning("note: no configured paper fits the page of %dx%d bp; using paper of its size",
                    (int)topoints(hpapersize), (int)topoints(vpapersize));
        }
    }
    if (chosen == nullptr) {
        if (hpapersize != 0 && vpapersize != 0) {
            custompaper = papsiz{nullptr, landscape ? vpapersize : hpapersize,
                                 landscape ? hpapersize : vpapersize, (char *)"custom", (char *)""};
            chosen = &custompaper;
        } else {
            chosen = defaultpaper();
        }
    }
    if (hpapersize == 0 || vpapersize == 0) {
        if (chosen->xsize == 0 || chosen->ysize == 0) {
            chosen->xsize = defpapsiz.xsize;
            chosen->ysize = defpapsiz.ysize;
        }
        hpapersize = landscape ? chosen->ysize : chosen->xsize;
        vpapersize = landscape ? chosen->xsize : chosen->ysize;
    } else if (chosen->xsize == 0 || chosen->ysize == 0) {
        chosen->xsize = hpapersize;
        chosen->ysize = vpapersize;
    } else if (named) {
        // The paper asked for by name is the page: the document's own
        // size only turns it, and is warned about when it does not fit.
        landscape = (hpapersize > vpapersize) != (chosen->xsize > chosen->ysize);
        checknamedpaper(chosen);
        if (!cropmarks) {
            hpapersize = landscape ? chosen->ysize : chosen->xsize;
            vpapersize = landscape ? chosen->xsize : chosen->ysize;
        }
    }
    finpapsiz = chosen;
}

// Writes the lines of a paper definition that belong to one place: those
// marked with "!" go into the header comments (hed 1), the rest into the
// setup code (hed 0).
void paperspec(const char *s, int hed)
{
    if (s == nullptr)
        return;
    const char *p = strchr(s, '\n');
    while (p) {
        const char *line = p + 1;
        const char *end = strchr(line, '\n');
        size_t len = end ? (size_t)(end - line) : strlen(line);
        if (*line == '!') {
            if (hed) {
                const char *t = line + 1;
                while (t < line + len && isblankbyte((unsigned char)*t))
                    t++;
                fwrite(t, 1, len - (size_t)(t - line), outstream());
                putc('\n', outstream());
            }
        } else if (!hed) {
            fwrite(line, 1, len, outstream());
            putc('\n', outstream());
        }
        p = end;
    }
}

// Paper sizes: reading dimension pairs, and choosing the paper that fits
// the wanted page size or name.
#include "output/papersiz.h"

#include <cstdlib>
#include <cstring>
#include "output/header.h"
#include "output/output.h"
#include "run/trovix.h"

// The paper used when no configured size is chosen: letter, 8.5 by 11
// inches.  A run may give it the sizes of its options.
static const papsiz letter = {nullptr, 40258437, 52099154, (char *)"letter", (char *)""};

papsiz *papsizes;
papsiz defpapsiz = letter;
papsiz *finpapsiz;

void resetpapersiz(void)
{
    papsizes = nullptr;
    defpapsiz = letter;
    finpapsiz = nullptr;
}

// ---------------------------------------------------------------------------
// Dimensions

static int isblankchar(char c)
{
    return c == ' ' || c == '\t';
}

static int isdigitchar(char c)
{
    return c >= '0' && c <= '9';
}

static const char *overflowmsg = "! arithmetic overflow in parameter";

// An unsigned decimal integer; 10 (and nothing consumed) when there is none.
static int32_t myatol(const char **s)
{
    const char *p = *s;
    if (!isdigitchar(*p)) {
        error("expected number!  returning 10");
        return 10;
    }
    int32_t result = 0;
    while (isdigitchar(*p)) {
        if (result > 100000000)
            error(overflowmsg);
        result = 10 * result + (*p++ - '0');
    }
    *s = p;
    return result;
}

struct unitfactor {
    char name[3];
    int32_t factor;             // scaled points per unit
};

static const unitfactor units[] = {
    {"cm", 1864680}, {"mm", 186468}, {"dd", 70124},
    {"pt", 65536},   {"sp", 1},      {"cc", 841489},
    {"pc", 786432},  {"bp", 65782},  {"in", 4736286},
};

// A dimension: [-]digits[.fraction] [blanks] unit, in scaled points.
static int32_t myatodim(const char **s)
{
    int negative = 0;
    if (**s == '-') {
        negative = 1;
        (*s)++;
    }
    int32_t whole = myatol(s);
    // Four fraction digits are kept exactly, a fifth at half weight; the
    // rest are below what a scaled point can show.
    int32_t num = 0, den = 1;
    if (**s == '.') {
        (*s)++;
        for (; isdigitchar(**s); (*s)++) {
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
    while (isblankchar(**s))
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
        error("expected units!  assuming inches.");
        factor = 4736286;
    }
    int64_t exact = (int64_t)whole * factor + (int64_t)num * (factor / den);
    if (exact / factor != whole || exact < 0 || exact > 1073741824)
        error(overflowmsg);
    int64_t rest = (2 * (int64_t)num * (factor % den) + den) / (2 * (int64_t)den);
    int32_t value = (int32_t)(exact + rest);
    return negative ? -value : value;
}

void handlepapersize(const char *p, int32_t *x, int32_t *y)
{
    while (isblankchar(*p))
        p++;
    *x = myatodim(&p);
    while (isblankchar(*p) || *p == ',')
        p++;
    *y = myatodim(&p);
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
        error("no match for papersize");
    return found;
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
            error("no match for special paper size found; using default");
        }
    }
    if (chosen == nullptr) {
        chosen = papsizes ? papsizes : &defpapsiz;
        if (hpapersize != 0 && vpapersize != 0) {
            chosen->xsize = landscape ? vpapersize : hpapersize;
            chosen->ysize = landscape ? hpapersize : vpapersize;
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
        checknamedpaper(chosen);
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
                while (t < line + len && isblankchar(*t))
                    t++;
                fwrite(t, 1, len - (size_t)(t - line), bitfile);
                putc('\n', bitfile);
            }
        } else if (!hed) {
            fwrite(line, 1, len, bitfile);
            putc('\n', bitfile);
        }
        p = end;
    }
}

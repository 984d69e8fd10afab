// The em: specials: numbered points marked on the page and joined by
// lines, lines from a remembered place to the current one, the line
// width, messages, and pictures (em:graph, in emgraph.cpp).
//
// Points are device positions of the current page, kept in a hash table
// with open addressing that the renderer clears at every page start.
#include "specials/emspecial.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dvi/dopage.h"
#include "output/output.h"
#include "run/textscan.h"
#include "run/trovix.h"
#include "specials/dospecial.h"
#include "specials/emgraph.h"

enum { EMTABLESIZE = 1613 };

struct empoint {
    int16_t num;                // 0: the slot is empty
    int32_t x, y;
};

static empoint empoints[EMTABLESIZE];
static int emused;              // a point was stored since the last clear
static int32_t emposx, emposy;  // kept by moveto and lineto across pages

struct emunit {
    const char *name;
    float perinch;
};

static const emunit emtable[] = {
    {"pt", 72.27f},
    {"pc", 6.0225f},
    {"in", 1.0f},
    {"bp", 72.0f},
    {"cm", 2.54f},
    {"mm", 25.4f},
    {"dd", 67.5416f},
    {"cc", 5.62846f},
    {"sp", 4736286.5f},
    {"", 0},
};

void resetemspecial(void)
{
    memset(empoints, 0, sizeof empoints);
    emused = 0;
    emposx = emposy = 0;
}

float emunits(float width, const char *unit)
{
    for (const emunit *u = emtable; *u->name; u++)
        if (strcmp(unit, u->name) == 0)
            return (float)actualdpi * width / u->perinch;
    return -1.0f;
}

// A length as "number unit", blanks allowed between: horizontal pixels,
// or -1 when it has no known unit.  A length too large to be a real
// number is no length either.
float emlength(const char *s)
{
    float v;
    char unit[3];
    if (sscanf(s, "%f%2s", &v, unit) != 2 || !std::isfinite(v))
        return -1.0f;
    float px = emunits(v, unit);
    return std::isfinite(px) ? px : -1.0f;
}

static int emspace(char c)
{
    return c && strchr(" \t\n\v\f\r", c);
}

static void emskipspace(const char **pp)
{
    while (emspace(**pp))
        (*pp)++;
}

// A decimal number cut to 16 bits, as point numbers are kept; *pp moves
// past it (its sign and leading blanks too).
static int16_t pointnumber(const char **pp)
{
    char *end;
    errno = 0;
    long n = strtol(*pp, &end, 10);
    *pp = end;
    return (int16_t)(uint16_t)((unsigned long)n & 0xffff);
}

// --- The point table ---------------------------------------------------------

void emclear(void)
{
    if (emused)
        memset(empoints, 0, sizeof empoints);
    emused = 0;
}

static int homeslot(int16_t n)
{
    int h = n % EMTABLESIZE;
    return h < 0 ? h + EMTABLESIZE : h;
}

// A fatal report is given whatever is left of the special error budget.
[[noreturn]] static void emfatal(const char *msg)
{
    fatal("%s", msg);
}

int emptput(int16_t n, int32_t x, int32_t y)
{
    emused = 1;
    int h = homeslot(n);
    int i = h;
    do {
        if (empoints[i].num == 0 || empoints[i].num == n) {
            empoints[i].num = n;
            empoints[i].x = x;
            empoints[i].y = y;
            return i;
        }
        i = i + 1 == EMTABLESIZE ? 0 : i + 1;
    } while (i != h);
    emfatal("!Too many em: special points");
}

int emptget(int16_t n)
{
    if (emused) {
        int h = homeslot(n);
        int i = h;
        do {
            if (empoints[i].num == 0)
                break;
            if (empoints[i].num == n)
                return i;
            i = i + 1 == EMTABLESIZE ? 0 : i + 1;
        } while (i != h);
    }
    char buf[64];
    snprintf(buf, sizeof buf, "!em: point %d not defined", n);
    emfatal(buf);
}

// --- Commands ----------------------------------------------------------------

static void setwidth(float w)
{
    char buf[64];
    snprintf(buf, sizeof buf, "%.1f setlinewidth", w);
    cmdout(buf);
}

// line a,b[,width]: each point number may carry one of the letters h, v
// or p, which change nothing.
static void emline(const char *p)
{
    int16_t a = pointnumber(&p);
    if (*p == 'h' || *p == 'v' || *p == 'p')
        p++;
    emskipspace(&p);
    if (*p == ',')
        p++;
    emskipspace(&p);
    int16_t b = pointnumber(&p);
    if (*p == 'h' || *p == 'v' || *p == 'p')
        p++;
    emskipspace(&p);
    if (*p == ',')
        p++;
    float width = emlength(p);
    if (debug_flag & D_SPECIAL)
        fprintf(stderr, "em special: Line from point %d to point %d\n", a, b);
    // Both points are looked up before anything is written, so a run that
    // stops on a missing point leaves no half-written path behind.
    const empoint &pa = empoints[emptget(a)];
    const empoint &pb = empoints[emptget(b)];
    cmdout("np");
    if (width != -1.0f) {
        if (debug_flag & D_SPECIAL)
            fprintf(stderr, "em special: Linewidth temporarily set to %.1f dots\n", width);
        cmdout("currentlinewidth");
        setwidth(width);
    }
    numout(pa.x);
    numout(pa.y);
    cmdout("a");
    numout(pb.x);
    numout(pb.y);
    cmdout("li");
    cmdout("st");
    if (width != -1.0f)
        cmdout("setlinewidth");
}

// graph name[,width[,height]]: sizes in lengths; a size without a known
// unit asks for the picture's own.
static void emgraphcommand(const char *p)
{
    emskipspace(&p);
    const char *e = p;
    while (*e && *e != ',' && !emspace(*e))
        e++;
    std::string name(p, (size_t)(e - p));
    float width = -1.0f, height = -1.0f;
    p = e;
    while (*p == ',' || emspace(*p))
        p++;
    if (*p) {
        width = emlength(p);
        while (*p && *p != ',' && !emspace(*p))
            p++;
        while (*p == ',' || emspace(*p))
            p++;
        if (*p)
            height = emlength(p) * (float)vactualdpi / (float)actualdpi;
    }
    if (name.empty())
        fputs("em graph: no file given\n", stderr);
    else
        emgraph(name.c_str(), width, height);
}

void emspecial(char *text)
{
    hvpos();
    const char *p = text + 3;
    emskipspace(&p);
    if (startswith(p, "linewidth")) {
        p += 9;
        emskipspace(&p);
        float w = emlength(p);
        if (w == -1.0f) {
            specerror("Unknown em: special width");
            return;
        }
        setwidth(w);
        if (debug_flag & D_SPECIAL)
            fprintf(stderr, "em special: Linewidth set to %.1f dots\n", w);
    } else if (startswith(p, "moveto")) {
        if (debug_flag & D_SPECIAL)
            fprintf(stderr, "em special: moveto %ld,%ld\n", (long)hh, (long)vv);
        emposx = hh;
        emposy = vv;
    } else if (startswith(p, "lineto")) {
        if (debug_flag & D_SPECIAL)
            fprintf(stderr, "em special: lineto %ld,%ld\n", (long)hh, (long)vv);
        cmdout("np");
        numout(emposx);
        numout(emposy);
        cmdout("a");
        numout(hh);
        numout(vv);
        cmdout("li");
        cmdout("st");
        emposx = hh;
        emposy = vv;
    } else if (startswith(p, "point")) {
        p += 5;
        emskipspace(&p);
        int16_t n = pointnumber(&p);
        emptput(n, hh, vv);
        if (debug_flag & D_SPECIAL)
            fprintf(stderr, "em special: Point %d is %ld,%ld\n", n, (long)hh, (long)vv);
    } else if (startswith(p, "line")) {
        p += 4;
        emskipspace(&p);
        emline(p);
    } else if (startswith(p, "message")) {
        fprintf(stderr, "em message: %s\n", p + 7);
    } else if (startswith(p, "graph")) {
        emgraphcommand(p + 5);
    } else {
        std::string msg = std::string("Unknown em: command (") + text + ") in \\special will be ignored";
        specerror(msg.c_str());
    }
}

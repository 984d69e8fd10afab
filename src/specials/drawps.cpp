// Graphics specials of the tpic family: a pen, a path of points given one
// by one, and commands that stroke, dash, dot, smooth, fill and shade it,
// or draw arcs and ellipses.
//
// Coordinates in the specials are milli-inches from the current position,
// v growing downwards.  Each command writes page code in device pixels
// with the prologue's path procedures (np a li rl rc rs fil ellipse).
// The pen is round: rs strokes with round caps and joins, so that a path
// of no length prints as a dot of the pen's size (pic draws its dots so)
// and dotted lines are dashes of no length.
// Numbers read from a special may be anything.  Reading saturates at the
// 32-bit range, and every position and length written is held within a
// million pixels of the origin: far beyond any paper, and well inside
// what a PostScript interpreter can still put into a path.
#include "specials/drawps.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dvi/dopage.h"
#include "dvi/prescan.h"
#include "dvi/scalewidth.h"
#include "output/output.h"
#include "run/trovix.h"

enum { MAXPOINTS = 600, MAXPIX = 1000000 };

static int32_t xx[MAXPOINTS], yy[MAXPOINTS];   // entries 1..pathLen
static int pathLen;
static int penSize;                 // pixels
static int shading;                 // the next closed shape is filled
static double shadetp;              // its grey level, 0 black .. 1 white

void resetdrawps(void)
{
    pathLen = 0;
    penSize = 2;
    shading = 0;
    shadetp = 0.5;
}

// --- Reading and converting numbers ----------------------------------------


static int32_t clamp64(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

// A decimal integer after optional white space; *pp moves past it.
static int readint(const char **pp, int32_t *v)
{
    char *end;
    errno = 0;
    long n = strtol(*pp, &end, 10);
    if (end == *pp)
        return 0;
    *v = clamp64((int64_t)n);
    *pp = end;
    return 1;
}

// A real after optional white space; infinities and NaN are no number,
// since nothing sensible could be drawn with them.
static int readreal(const char **pp, float *v)
{
    char *end;
    float f = strtof(*pp, &end);
    if (end == *pp || !std::isfinite(f))
        return 0;
    *v = f;
    *pp = end;
    return 1;
}

static int32_t pixels(int64_t v)
{
    return v > MAXPIX ? MAXPIX : v < -MAXPIX ? -MAXPIX : (int32_t)v;
}

// Milli-inches to pixels, truncated toward zero.
static int32_t zPixRound(double x, int dpi)
{
    return pixels(toint32(x * (double)mag * dpi / 1000000.0));
}

static int32_t pointh(int i) { return pixels((int64_t)zPixRound(xx[i], actualdpi) + hh); }
static int32_t pointv(int i) { return pixels((int64_t)zPixRound(yy[i], vactualdpi) + vv); }

static void pointout(int i, const char *cmd)
{
    numout(pointh(i));
    numout(pointv(i));
    cmdout(cmd);
}

static void setdash(void)
{
    cmdout("]");
    numout(0);
    cmdout("setdash");
}

// A dash pattern of one or two elements; PostScript refuses a pattern
// whose elements are all zero, and one below a pixel prints as nothing
// useful, so an element other than a dot's zero is at least a pixel.
static void dashpattern(double on, double off, int dotted)
{
    cmdout("[");
    if (dotted) {
        numout(0);
        floatout(off < 1 ? 1 : off);
    } else {
        floatout(on < 1 ? 1 : on);
    }
    setdash();
}

static void nodash(void)
{
    cmdout("[]");
    numout(0);
    cmdout("setdash");
}

static void pointtrace(int i)
{
    if (debug_flag & D_SPECIAL)
        fprintf(stderr, "flushpath(%d): hh=%ld, vv=%ld, x=%ld, y=%ld, xPS=%ld, yPS=%ld\n", i,
                (long)hh, (long)vv, (long)xx[i], (long)yy[i], (long)pointh(i), (long)pointv(i));
}

// --- Commands ----------------------------------------------------------------

void setPenSize(char *cp)
{
    const char *p = cp;
    int32_t w;
    if (!readint(&p, &w)) {
        error("Illegal .ps command format");
        return;
    }
    // A negative width would make the dots negative dashes.
    penSize = w < 0 ? 0 : zPixRound(w, actualdpi);
    numout(penSize);
    cmdout("setlinewidth");
}

void addPath(char *cp)
{
    if (++pathLen >= MAXPOINTS)
        fatal("! Too many points");
    const char *p = cp;
    if (!readint(&p, &xx[pathLen]) || !readint(&p, &yy[pathLen]))
        fatal("! Malformed path expression");
}

// The polyline through points 1..n, closed when the last point is the
// first.
static void polyline(int trace)
{
    int n = pathLen;
    cmdout("np");
    pointout(1, "a");
    for (int i = 2; i < n; i++) {
        if (trace)
            pointtrace(i);
        pointout(i, "li");
    }
    if (xx[n] == xx[1] && yy[n] == yy[1])
        cmdout("closepath");
    else
        pointout(n, "li");
}

void flushPath(int invis)
{
    if (pathLen < 2) {
        error("Path less than 2 points - ignored");
        pathLen = 0;
        return;
    }
    pointtrace(1);
    if (shading) {
        polyline(1);
        if (xx[pathLen] != xx[1] || yy[pathLen] != yy[1]) {
            cmdout("closepath");
            error("Attempt to fill a non-closed path");
            fprintf(stderr, "\tfirst point: x=%ld, y=%ld; last point: x=%ld, y=%ld\n",
                    (long)xx[1], (long)yy[1], (long)xx[pathLen], (long)yy[pathLen]);
        }
        cmdout("fil");
        shading = 0;
        cmdout("0 setgray");
    }
    if (!invis) {
        polyline(0);
        cmdout("rs");
    }
    pathLen = 0;
}

// Strokes each segment on its own, with a dash pattern fitted to its
// length, so that a dashed segment starts and ends with a dash and the
// dots of a dotted one are evenly spaced.
// Returns 0 when the path is refused and nothing was written.
static int flushDashedPath(int32_t milli, int dotted)
{
    int32_t dash = zPixRound(milli, actualdpi);
    if (dash < 1)
        dash = 1;
    if (pathLen < 2) {
        error("Path less than 2 points - ignored");
        pathLen = 0;
        return 0;
    }
    cmdout("np");
    for (int i = 2; i <= pathLen; i++) {
        double dx = (double)pointh(i) - pointh(i - 1);
        double dy = (double)pointv(i) - pointv(i - 1);
        float length = (float)std::sqrt(dx * dx + dy * dy);
        double k = std::trunc(length / (float)dash + 0.5);
        if (!dotted && k > 2 && std::fmod(k, 2.0) == 0) {
            if (std::fabs(dash - length / (k - 1)) < std::fabs(dash - length / (k + 1)))
                k -= 1;
            else
                k += 1;
        } else if (k <= 0) {
            k = 1;
        }
        // Round dots at both ends and k - 1 between, or k dashes.
        dashpattern(length / k, length / k, dotted);
        pointout(i - 1, "a");
        pointout(i, "li");
        cmdout("rs");
    }
    nodash();
    pathLen = 0;
    return 1;
}

void flushDashed(char *cp, int dotted)
{
    const char *p = cp;
    float inches;
    if (!readreal(&p, &inches)) {
        error("Illegal format for dotted/dashed line");
        return;
    }
    if (inches <= 0) {
        error("Length of dash/dot cannot be negative");
        return;
    }
    int32_t milli = toint32((double)inches * 1000);
    // A pending fill is done first; the points stay for the dashing.
    int n = pathLen;
    flushPath(1);
    pathLen = n;
    if (flushDashedPath(milli, dotted))
        nodash();
}

// The spline runs from the first point to the middle of the first
// segment, then by one Bezier piece per inner point (the quadratic
// B-spline with that point as control) from middle to middle, and
// straight on to the last point.
void flushSpline(char *cp)
{
    int dashed = *cp != 0;
    if (dashed) {
        const char *p = cp;
        float inches;
        if (!readreal(&p, &inches)) {
            error("Illegal format for dotted/dashed spline");
            return;
        }
        int32_t m = toint32((double)inches * 1000);
        if (m != 0) {
            // Whole pixels, at least one; dots as dashes of no length.
            int32_t len = zPixRound(std::fabs((double)m), actualdpi);
            cmdout("[");
            if (inches < 0)
                numout(0);
            numout(len < 1 ? 1 : len);
            setdash();
        }
    }
    if (pathLen < 2) {
        error("Spline less than two points - ignored");
        return;
    }
    cmdout("np");
    pointout(1, "a");
    numout(zPixRound((double)(((int64_t)xx[2] - xx[1]) / 2), actualdpi));
    numout(zPixRound((double)(((int64_t)yy[2] - yy[1]) / 2), vactualdpi));
    cmdout("rl");
    for (int i = 2; i < pathLen; i++) {
        int64_t dx1 = zPixRound((double)xx[i] - xx[i - 1], actualdpi);
        int64_t dy1 = zPixRound((double)yy[i] - yy[i - 1], vactualdpi);
        int64_t dx2 = zPixRound((double)xx[i + 1] - xx[i], actualdpi);
        int64_t dy2 = zPixRound((double)yy[i + 1] - yy[i], vactualdpi);
        numout(clamp64(dx1 / 3));
        numout(clamp64(dy1 / 3));
        numout(clamp64((3 * dx1 + dx2) / 6));
        numout(clamp64((3 * dy1 + dy2) / 6));
        numout(clamp64((dx1 + dx2) / 2));
        numout(clamp64((dy1 + dy2) / 2));
        cmdout("rc");
    }
    pointout(pathLen, "li");
    cmdout("rs");
    pathLen = 0;
    if (dashed)
        nodash();
}

// A circle when both radii and both resolutions agree, else an ellipse.
// The vertical radius is taken in vertical pixels, so that shapes keep
// their proportions on a device whose resolutions differ.
static void arcpath(int32_t xc, int32_t yc, int32_t xr, int32_t yr, double a0, double a1)
{
    numout(pixels((int64_t)zPixRound(xc, actualdpi) + hh));
    numout(pixels((int64_t)zPixRound(yc, vactualdpi) + vv));
    numout(zPixRound(xr, actualdpi));
    int circle = xr == yr && actualdpi == vactualdpi;
    if (!circle)
        numout(zPixRound(yr, vactualdpi));
    floatout(a0);
    floatout(a1);
    cmdout(circle ? "arc" : "ellipse");
}

// PostScript draws from a0 counterclockwise to a1, taking whole turns off
// a1 below a0 one at a time: huge angles stop it (limitcheck) or are no
// number at all.  The same arc with a0 within a turn of zero and a sweep
// of at most one turn.
static void arcangles(double *a0, double *a1)
{
    double sweep = *a1 - *a0;
    if (sweep >= 360) {
        sweep = 360;
    } else if (sweep < 0) {
        sweep = std::fmod(sweep, 360.0);
        if (sweep < 0)
            sweep += 360;
    }
    *a0 = std::fmod(*a0, 360.0);
    *a1 = *a0 + sweep;
}

void arc(char *cp, int invis)
{
    const char *p = cp;
    int32_t xc, yc, xr, yr;
    float start, end;
    if (!readint(&p, &xc) || !readint(&p, &yc) || !readint(&p, &xr) || !readint(&p, &yr) ||
        !readreal(&p, &start) || !readreal(&p, &end)) {
        error("Illegal arc parameters");
        return;
    }
    double a0 = (double)start * 360 / 6.28318530716;
    double a1 = (double)end * 360 / 6.28318530716;
    bool sweeps = (float)a0 != (float)a1;
    arcangles(&a0, &a1);
    if (shading) {
        cmdout("np");
        arcpath(xc, yc, xr, yr, a0, a1);
        cmdout("fil");
        shading = 0;
        cmdout("0 setgray");
    }
    if (invis)
        return;
    cmdout("np");
    if (sweeps) {
        arcpath(xc, yc, xr, yr, a0, a1);
    } else {
        // No sweep: a one-pixel dot where the arc would start.
        double mid = ((double)start + end) / 2;
        double px = std::trunc(xc + xr * std::cos(mid));
        double py = std::trunc(yc + yr * std::sin(mid));
        int32_t h = pixels((int64_t)zPixRound(px, actualdpi) + hh);
        int32_t v = pixels((int64_t)zPixRound(py, vactualdpi) + vv);
        numout(h);
        numout(v);
        cmdout("a");
        numout(clamp64((int64_t)h + 1));
        numout(clamp64((int64_t)v + 1));
        cmdout("li");
    }
    cmdout("rs");
}

static void grayout(double level)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%1.3f setgray", level);
    cmdout(buf);
}

void shadeLast(char *cp)
{
    if (*cp) {
        const char *p = cp;
        float level;
        if (!readreal(&p, &level))
            error("Illegal format for shade level");
        else if (level < 0 || level > 1)
            error("Invalid shade level");
        else
            shadetp = 1 - (double)level;
    }
    shading = 1;
    grayout(shadetp);
}

void whitenLast(void)
{
    shading = 1;
    cmdout("1 setgray");
}

void blackenLast(void)
{
    shading = 1;
    cmdout("0 setgray");
}

// A texture pattern in hexadecimal digits is shown as the grey of its
// share of set bits.  A pattern without any digit keeps the last level.
void SetShade(char *cp)
{
    static const int bitsof[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    long set = 0, total = 0;
    for (const char *p = cp; *p; p++) {
        if (*p == ' ')
            continue;
        int c = (unsigned char)*p;
        int v = c >= '0' && c <= '9' ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (v < 0) {
            error("Invalid character in .tx pattern");
            continue;
        }
        set += bitsof[v];
        total += 4;
    }
    if (total > 0)
        shadetp = 1 - (double)set / (double)total;
    shading = 1;
}

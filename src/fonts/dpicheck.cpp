// Resolution matching.  Fonts are usually made at the printer's base
// resolution times a power of 1.2 (a magstep); a size computed from the
// DVI file lands a pixel or so off those, so it is moved onto the
// standard size when it lies within a small margin of it.
#include "fonts/dpicheck.h"

#include <cmath>
#include "run/trovix.h"

int existsizes[EXISTSIZES];
static int checkdpi;                    // existsizes filled for this run

void resetdpicheck(void)
{
    for (int &s : existsizes)
        s = 0;
    existsizes[1] = 99999999;
    checkdpi = 0;
}

// Inserts one size in order, once; a full table keeps what it has.
void addsiz(int size)
{
    int i = 0;
    while (existsizes[i] < size)
        i++;
    if (existsizes[i] == size)
        return;
    int last = 0;
    while (existsizes[last] != 99999999)
        last++;
    if (last + 1 >= EXISTSIZES)
        return;
    for (int j = last; j >= i; j--)
        existsizes[j + 1] = existsizes[j];
    existsizes[i] = size;
}

// h * 1.2^k for k = 1..9, exactly: a + b/c holds the product, the
// fraction kept apart so that nothing is lost to rounding.
void adddpi(int h)
{
    addsiz(h);
    addsiz((int)((116161LL * h + 53020) / 106040));
    int64_t a = h, b = 0, c = 1;
    for (int k = 0; k < 9; k++) {
        b = 6 * b + (a % 5) * c;
        a = a + a / 5;
        c = 5 * c;
        if (b > c) {
            b -= c;
            a += 1;
        }
        addsiz((int)(2 * b >= c ? a + 1 : a));
    }
}

unsigned dpicheck(unsigned dpi)
{
    if (!checkdpi) {
        adddpi(actualdpi);
        checkdpi = 1;
    }
    int d = (int)dpi, margin = d / 500 + 1;
    int i = 1;
    while (existsizes[i] < d)
        i++;
    if (existsizes[i] - d <= margin)
        return (unsigned)existsizes[i];
    if (d - existsizes[i - 1] <= margin)
        return (unsigned)existsizes[i - 1];
    return dpi;
}

// The magnification in single precision, as the font generator reckons it.
int magstep(int n, int base)
{
    bool neg = n < 0;
    if (neg)
        n = -n;
    float t = 1.0f;
    if (n & 1) {
        t = (float)std::sqrt(1.2);
        n--;
    }
    while (n > 8) {
        t = (float)(t * 2.0736);
        n -= 8;
    }
    for (; n > 0; n -= 2)
        t = (float)(t * 1.2);
    float r = neg ? base / t : base * t;
    return (int)(r + 0.5);
}

// The byte readers of the DVI file.  While a virtual character is being
// expanded, curpos points into its packet and the same readers take their
// bytes from memory; the end of a packet reads as eop.
#include "dvi/dviinput.h"
#include "run/trovix.h"
#include <cstdlib>

FILE *dvifile;
uint8_t *curpos, *curlim;
fontmap *ffont;
fontdesc *curfnt;
frame frames[MAXFRAME];

void abortpage(void)
{
    error("! unexpected eof on DVI file");
    exit(1);
}

static inline int filebyte(void)
{
    int c = getc(dvifile);
    if (c == EOF)
        abortpage();
    return c;
}

int dvibyte(void)
{
    if (curpos) {
        if (curpos >= curlim)
            return EOP;
        return *curpos++;
    }
    return filebyte();
}

// A byte of a signed operand: running off the end of a packet here means
// the packet is cut inside a command, which is an error, not an eop.
static int operandbyte(void)
{
    if (curpos) {
        if (curpos >= curlim) {
            error("! unexpected end of virtual packet");
            exit(1);
        }
        return *curpos++;
    }
    return filebyte();
}

unsigned twobytes(void)
{
    unsigned hi = dvibyte();
    return hi * 256 + dvibyte();
}

int32_t threebytes(void)
{
    int32_t hi = twobytes();
    return hi * 256 + dvibyte();
}

int signedbyte(void)
{
    int c = operandbyte();
    return c < 128 ? c : c - 256;
}

int signedpair(void)
{
    int hi = signedbyte();
    return hi * 256 + operandbyte();
}

int32_t signedtrio(void)
{
    int32_t hi = signedpair();
    return hi * 256 + operandbyte();
}

int32_t signedquad(void)
{
    uint32_t v = (uint32_t)signedpair() << 16;
    v |= (uint32_t)operandbyte() << 8;
    v |= (uint32_t)operandbyte();
    return (int32_t)v;
}

void skipover(int32_t n)
{
    if (n <= 0)
        return;
    if (curpos) {
        int32_t left = (int32_t)(curlim - curpos);
        curpos += n < left ? n : (left > 0 ? left : 0);
        return;
    }
    while (n-- > 0)
        filebyte();
}

int32_t dvifontnumber(int nbytes)
{
    uint32_t v = dvibyte();
    for (int i = 1; i < nbytes; i++)
        v = v * 256 + dvibyte();
    return (int32_t)v;
}

int32_t dvixxxlength(int cmd)
{
    switch (cmd - XXX1) {
    case 0: return dvibyte();
    case 1: return twobytes();
    case 2: return threebytes();
    default: return signedquad();
    }
}

int dvimovebytes(int cmd)
{
    if (cmd >= RIGHT1 && cmd < W0)
        return cmd - RIGHT1 + 1;
    if (cmd >= W0 && cmd < DOWN1)       // w0..w4, x0..x4
        return (cmd - W0) % 5;
    if (cmd >= DOWN1 && cmd < Y0)
        return cmd - DOWN1 + 1;
    if (cmd >= Y0 && cmd < FNT_NUM_0)   // y0..y4, z0..z4
        return (cmd - Y0) % 5;
    return -1;
}

// em:graph: PCX, MSP and BMP pictures printed as one-bit images, every
// pure white pixel white and every other pixel black.
#ifndef TROVIX_SPECIALS_EMGRAPH_H
#define TROVIX_SPECIALS_EMGRAPH_H

#include <cstdint>
#include <cstdio>

// Finds the picture along the figure path and prints it at the current
// position.  A wanted size of 0 or less is the picture's own (pixels).
void emgraph(const char *name, float width, float height);

void pcxgraph(const char *name, float width, float height);
void mspgraph(const char *name, float width, float height);
void bmpgraph(const char *name, float width, float height);

// What the readers share.  picopen opens a picture of the figure path
// and tells its size, or reports that it cannot be opened.
FILE *picopen(const char *name, long *size);
unsigned readhalfword(const uint8_t *p);        // little-endian
int32_t readinteger(const uint8_t *p);

// The frame around a picture, the image operator's header (rows top
// first, or bottom first as BMP stores them), and one row of
// (width + 7) / 8 bytes, most significant bit first, set bits white.
void imagehead(const char *name, int32_t ownw, int32_t ownh, float width, float height);
void imagetail(const char *name);
void imagestart(int32_t width, int32_t height, int bottomup);
void rowout(const uint8_t *row, int32_t width);

inline void blackpixel(uint8_t *row, int32_t x)
{
    row[x >> 3] &= (uint8_t)~(0x80 >> (x & 7));
}

#endif

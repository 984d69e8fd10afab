// Decoding PK rasters.  A raster is either a plain bitmap (dyn_f 14) or a
// sequence of run counts, alternately black and white, written as packed
// numbers in nybbles, with repeat counts that copy a finished row.  The
// decoder never reads past the end it is given and never writes past the
// h rows of the output: a raster that disagrees with its size is fatal.
#include "fonts/unpack.h"

#include <cstdlib>
#include <cstring>

#include "run/trovix.h"

// gpower[i] = 2^i - 1: masks of the low i bits of a word.
static const uint32_t gpower[17] = {
    0, 1, 3, 7, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767, 65535
};

static const uint8_t *packp, *packend;
static unsigned inputbyte;
static int bitweight;           // plain bitmaps: the bit of inputbyte to read
static bool halfdone;           // run counts: the low nybble of inputbyte is next
static int dynf;
static int64_t repeatcount;
static bool readingrepeat;      // reading the number that follows a 14

void resetunpack(void)
{
    packp = packend = nullptr;
    inputbyte = 0;
    bitweight = 0;
    halfdone = false;
    dynf = 0;
    repeatcount = 0;
    readingrepeat = false;
}

[[noreturn]] static void unpackfail(const char *msg)
{
    fatal("%s", msg);
}

void readglyphhead(const uint8_t *rec, glyphhead *g)
{
    int hl = glyphheadlen(rec[0]);
    int n = hl / 4;
    const uint8_t *p = rec + 1;
    g->w = bigendian(p, n);
    g->h = bigendian(p + n, n);
    g->hoff = bigendian(p + 2 * n, n);
    g->voff = bigendian(p + 3 * n, n);
    if (n < 4) {                // the offsets of the short forms are signed
        int shift = 32 - 8 * n;
        g->hoff = (int32_t)((uint32_t)g->hoff << shift) >> shift;
        g->voff = (int32_t)((uint32_t)g->voff << shift) >> shift;
    }
    g->hdrlen = hl;
}

// Decoded rasters beyond this are refused: no font has such characters,
// and a corrupt size field must not turn into a huge allocation.
static const int64_t MAXDECODED = (int64_t)1 << 26;

int32_t decodedsize(int32_t w, int32_t h)
{
    if (w < 0 || h < 0)
        fatal("! character bitmap too large");
    int64_t n = 2 * (((int64_t)w + 15) / 16) * h;
    if (n > MAXDECODED)
        fatal("! character bitmap too large");
    return (int32_t)n;
}

static void nextbyte(void)
{
    if (packend && packp >= packend)
        unpackfail("! error while unpacking; packed raster too short");
    inputbyte = *packp++;
}

static int getnyb(void)
{
    if (halfdone) {
        halfdone = false;
        return (int)(inputbyte & 15);
    }
    nextbyte();
    halfdone = true;
    return (int)(inputbyte >> 4);
}

static int getbit(void)
{
    bitweight >>= 1;
    if (bitweight == 0) {
        nextbyte();
        bitweight = 128;
    }
    return (inputbyte & (unsigned)bitweight) != 0;
}

// One packed number.  A repeat count found on the way is recorded in
// repeatcount and the run count after it is returned.
static int64_t pkpackednum(void)
{
    int i = getnyb();
    if (i == 0) {
        int j, zeros = 0;
        do {
            j = getnyb();
            // Nine leading zero nybbles make a run no raster can hold.
            if (++zeros > 8)
                unpackfail("! error while unpacking; more bits than required");
        } while (j == 0);
        int64_t v = j;
        while (zeros-- > 0)
            v = v * 16 + getnyb();
        return v - 15 + (13 - dynf) * 16 + dynf;
    }
    if (i <= dynf)
        return i;
    if (i < 14)
        return (int64_t)(i - dynf - 1) * 16 + getnyb() + dynf + 1;
    if (repeatcount || readingrepeat)
        unpackfail("! recursive repeat count in pk file");
    if (i == 14) {
        readingrepeat = true;
        repeatcount = pkpackednum();
        readingrepeat = false;
    } else {
        repeatcount = 1;
    }
    return pkpackednum();
}

static void putword(uint8_t *row, int32_t i, uint32_t word)
{
    if (row) {
        row[2 * i] = (uint8_t)(word >> 8);
        row[2 * i + 1] = (uint8_t)word;
    }
}

static void unpackbitmap(uint8_t *row, int32_t w, int32_t h, size_t rowbytes)
{
    if (packend && (int64_t)(packend - packp) * 8 < (int64_t)w * h)
        unpackfail("! error while unpacking; packed raster too short");
    for (int32_t r = 0; r < h; r++) {
        int32_t left = w;
        for (int32_t i = 0; left > 0; i++) {
            int n = left < 16 ? (int)left : 16;
            uint32_t word = 0;
            for (int b = 0; b < n; b++)
                word = (word << 1) | (uint32_t)getbit();
            putword(row, i, word << (16 - n));
            left -= n;
        }
        if (row)
            row += rowbytes;
    }
}

static void unpackruns(uint8_t *row, int32_t w, int32_t h, size_t rowbytes, bool black)
{
    int32_t rowsleft = h, hbit = w, wordweight = 16, wi = 0;
    uint32_t word = 0;
    while (rowsleft > 0) {
        int64_t count = pkpackednum();
        while (count > 0) {
            if (rowsleft <= 0)
                unpackfail("! error while unpacking; more bits than required");
            if (count < wordweight && count < hbit) {
                if (black)
                    word |= gpower[wordweight] - gpower[wordweight - count];
                hbit -= (int32_t)count;
                wordweight -= (int32_t)count;
                count = 0;
            } else if (count >= hbit && hbit <= wordweight) {
                // This run finishes the row: store it and its copies.
                if (black)
                    word |= gpower[wordweight] - gpower[wordweight - hbit];
                putword(row, wi, word);
                if (repeatcount >= rowsleft)
                    unpackfail("! error while unpacking; more bits than required");
                if (row) {
                    for (int64_t r = 1; r <= repeatcount; r++)
                        memcpy(row + r * rowbytes, row, rowbytes);
                    row += (repeatcount + 1) * rowbytes;
                }
                rowsleft -= (int32_t)(1 + repeatcount);
                repeatcount = 0;
                word = 0;
                wordweight = 16;
                wi = 0;
                count -= hbit;
                hbit = w;
            } else {
                if (black)
                    word |= gpower[wordweight];
                putword(row, wi++, word);
                word = 0;
                count -= wordweight;
                hbit -= wordweight;
                wordweight = 16;
            }
        }
        black = !black;
    }
    if (rowsleft != 0 || hbit != w)
        unpackfail("! error while unpacking; more bits than required");
}

// The same walk without output, to check a raster against its size.  It
// moves by whole runs and whole rows, so its time follows the length of
// the packet, not the area of the character: a few bytes of run counts
// can describe millions of pixels.
static void checkruns(int32_t w, int32_t h)
{
    int32_t rowsleft = h, hbit = w;
    while (rowsleft > 0) {
        int64_t count = pkpackednum();
        while (count > 0) {
            if (rowsleft <= 0)
                unpackfail("! error while unpacking; more bits than required");
            if (count < hbit) {
                hbit -= (int32_t)count;
                break;
            }
            count -= hbit;              // this run finishes the row
            if (repeatcount >= rowsleft)
                unpackfail("! error while unpacking; more bits than required");
            rowsleft -= (int32_t)(1 + repeatcount);
            repeatcount = 0;
            hbit = w;
            int64_t rows = count / w;   // whole rows of the same colour
            if (rows > rowsleft)
                rows = rowsleft;
            rowsleft -= (int32_t)rows;
            count -= rows * w;
        }
    }
    if (rowsleft != 0 || hbit != w)
        unpackfail("! error while unpacking; more bits than required");
}

int32_t unpack(const uint8_t *pack, uint16_t *out, int32_t w, int32_t h,
               int flagbyte, const uint8_t *limit)
{
    if (w <= 0 || h <= 0)
        return 0;
    packp = pack;
    packend = limit;
    dynf = flagbyte >> 4;
    size_t rowbytes = 2 * (size_t)((w + 15) / 16);
    uint8_t *row = (uint8_t *)out;
    if (dynf == 14) {
        bitweight = 0;
        unpackbitmap(row, w, h, rowbytes);
        // The byte holding the last bit read is not counted.
        return (int32_t)(packp - pack) - 1;
    }
    halfdone = false;
    repeatcount = 0;
    readingrepeat = false;
    if (row)
        unpackruns(row, w, h, rowbytes, (flagbyte & 8) != 0);
    else
        checkruns(w, h);
    return (int32_t)(packp - pack) - (halfdone ? 1 : 0);
}

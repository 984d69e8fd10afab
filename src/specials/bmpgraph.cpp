// BMP pictures without compression: 1, 4 or 8 bits per pixel through a
// palette, or 24 bits of blue, green and red; rows padded to 4 bytes and
// stored bottom row first (top row first when the height is negative).
#include "specials/emgraph.h"

#include <cstring>
#include <vector>

enum { BMPFILEHEAD = 14, BMPINFO = 40 };

struct bmphead {
    int32_t width, height, colours;
    int bits;
    long palette, data;         // where the palette and the rows begin
    long long rowbytes;         // one stored row with its padding
};

// Refuses with a message what cannot be printed; returns 1 when the
// picture can be read in full.
static int bmpcheck(FILE *f, long size, bmphead *b)
{
    uint8_t fh[BMPFILEHEAD], ih[BMPINFO];
    if (fread(fh, 1, BMPFILEHEAD, f) != BMPFILEHEAD) {
        fputs("em graph: Unable to Read Valid BMP Header\n", stderr);
        return 0;
    }
    if (fread(ih, 1, BMPINFO, f) != BMPINFO) {
        fputs("em graph: Unable to Read Valid BMP Info\n", stderr);
        return 0;
    }
    if (fh[0] != 'B' || fh[1] != 'M') {
        fputs("em graph: Unknown File Type\n", stderr);
        return 0;
    }
    if (readinteger(ih + 16) != 0) {
        fputs("em graph: BMP Compressed Files Not Implemented\n", stderr);
        return 0;
    }
    int32_t infosize = readinteger(ih);
    b->width = readinteger(ih + 4);
    b->height = readinteger(ih + 8);
    b->bits = (int)readhalfword(ih + 14);
    b->colours = readinteger(ih + 32);
    if (infosize < BMPINFO || b->width <= 0 || b->height == 0 || b->height == INT32_MIN) {
        fputs("em graph: Unable to Read Valid BMP Info\n", stderr);
        return 0;
    }
    int depth = b->bits == 1 || b->bits == 4 || b->bits == 8 || b->bits == 24;
    if (depth && b->colours == 0 && b->bits != 24)
        b->colours = 1 << b->bits;
    if (!depth || b->colours < 0 || b->colours > 256) {
        fputs("em graph: Unable to Decode this BMP file\n", stderr);
        return 0;
    }
    // The palette follows the information header, whatever its length,
    // and the rows start where the file header says, unless that points
    // into the palette.
    b->palette = BMPFILEHEAD + (long)infosize;
    long afterpalette = b->palette + 4L * b->colours;
    long offset = (long)(uint32_t)readinteger(fh + 10);
    b->data = offset >= afterpalette ? offset : afterpalette;
    b->rowbytes = ((long long)b->width * b->bits + 31) / 32 * 4;
    long long rows = b->height < 0 ? -(long long)b->height : b->height;
    // Compared by division: the product of a lying height and width can
    // pass any integer type.
    if (afterpalette > size || b->data > size || rows > (size - b->data) / b->rowbytes) {
        fputs("em graph: Unable to Read Valid BMP Data\n", stderr);
        return 0;
    }
    return 1;
}

// Reads one stored row with its padding.
static void rgbread(FILE *f, std::vector<uint8_t> &row)
{
    if (fread(row.data(), 1, row.size(), f) != row.size())
        memset(row.data(), 0xff, row.size());
}

void bmpgraph(const char *name, float width, float height)
{
    long size;
    FILE *f = picopen(name, &size);
    if (!f)
        return;
    bmphead b;
    if (!bmpcheck(f, size, &b)) {
        fclose(f);
        return;
    }
    // Entries beyond the palette the file gives are black.
    uint8_t pal[256][3];
    memset(pal, 0, sizeof pal);
    fseek(f, b.palette, SEEK_SET);
    for (int32_t i = 0; i < b.colours; i++) {
        uint8_t e[4];
        if (fread(e, 1, 4, f) != 4)
            break;
        pal[i][0] = e[2];
        pal[i][1] = e[1];
        pal[i][2] = e[0];
    }
    int bottomup = b.height > 0;
    int32_t h = bottomup ? b.height : -b.height;
    imagehead(name, b.width, h, width, height);
    imagestart(b.width, h, bottomup);
    fseek(f, b.data, SEEK_SET);
    std::vector<uint8_t> in((size_t)b.rowbytes), row((size_t)(b.width + 7) / 8);
    for (int32_t y = 0; y < h; y++) {
        rgbread(f, in);
        memset(row.data(), 0xff, row.size());
        for (int32_t x = 0; x < b.width; x++) {
            const uint8_t *c;
            uint8_t rgb[3];
            switch (b.bits) {
            case 1: c = pal[in[(size_t)x / 8] >> (7 - x % 8) & 1]; break;
            case 4: c = pal[x % 2 ? in[(size_t)x / 2] & 15 : in[(size_t)x / 2] >> 4]; break;
            case 8: c = pal[in[(size_t)x]]; break;
            default:
                rgb[0] = in[(size_t)x * 3 + 2];
                rgb[1] = in[(size_t)x * 3 + 1];
                rgb[2] = in[(size_t)x * 3];
                c = rgb;
            }
            if (c[0] != 255 || c[1] != 255 || c[2] != 255)
                blackpixel(row.data(), x);
        }
        rowout(row.data(), b.width);
    }
    fclose(f);
    imagetail(name);
}

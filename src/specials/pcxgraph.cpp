// PCX pictures: 1 bit per pixel in up to four planes (up to 16 colours),
// or 8 bits per pixel in one plane with a palette of 256 colours; every
// line of every plane run-length coded on its own.
#include "specials/emgraph.h"

#include <cstring>
#include <vector>

enum { PCXHEADER = 128 };

typedef uint8_t pcxpalette[256][3];

static const uint8_t fixedpalette[16][3] = {
    {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
    {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {128, 128, 128},
    {192, 192, 192}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
};

struct pcxhead {
    int version, bits, planes;
    int32_t width, height, bytesperline;
    const uint8_t *colours;         // the 16 colours of the header
};

// Reads the header; returns 0 when it is not a PCX header.
static int PCXreadhead(FILE *f, uint8_t *hd, pcxhead *h)
{
    if (fread(hd, 1, PCXHEADER, f) != PCXHEADER || hd[0] != 10 || hd[2] != 1)
        return 0;
    h->version = hd[1];
    h->bits = hd[3];
    h->width = (int32_t)readhalfword(hd + 8) - (int32_t)readhalfword(hd + 4) + 1;
    h->height = (int32_t)readhalfword(hd + 10) - (int32_t)readhalfword(hd + 6) + 1;
    h->colours = hd + 16;
    h->planes = hd[65];
    h->bytesperline = (int32_t)readhalfword(hd + 66);
    return h->width > 0 && h->height > 0;
}

// The colours, by the version that wrote the file: the header's 16, the
// fixed colours of version 3, or 256 colours after a 12 at the end.
static void PCXgetpalette(FILE *f, long size, const pcxhead *h, pcxpalette pal)
{
    memset(pal, 0, sizeof(pcxpalette));
    if (h->version == 3) {
        if (h->planes == 1)
            pal[1][0] = pal[1][1] = pal[1][2] = 255;
        else
            memcpy(pal, fixedpalette, sizeof fixedpalette);
        return;
    }
    if (h->version != 0 && h->version != 2 && size >= PCXHEADER + 769 &&
        fseek(f, size - 769, SEEK_SET) == 0 && getc(f) == 12 &&
        fread(pal, 1, sizeof(pcxpalette), f) == sizeof(pcxpalette))
        return;
    memset(pal, 0, sizeof(pcxpalette));
    memcpy(pal, h->colours, 48);
}

// One line of n bytes.  A run reaching past the line is cut there; past
// the end of the file every byte reads as 255.
static void PCXreadline(FILE *f, uint8_t *line, int32_t n)
{
    int32_t i = 0;
    while (i < n) {
        int c = getc(f);
        if (c == EOF)
            c = 255;
        if (c >= 192) {
            int v = getc(f);
            if (v == EOF)
                v = 255;
            for (int k = c - 192; k > 0 && i < n; k--)
                line[i++] = (uint8_t)v;
        } else {
            line[i++] = (uint8_t)c;
        }
    }
}

static void showpicture(FILE *f, const pcxhead *h, const pcxpalette pal)
{
    imagestart(h->width, h->height, 0);
    fseek(f, PCXHEADER, SEEK_SET);
    int32_t n = h->bytesperline;
    std::vector<uint8_t> lines((size_t)n * h->planes), row((size_t)(h->width + 7) / 8);
    for (int32_t y = 0; y < h->height; y++) {
        for (int i = 0; i < h->planes; i++)
            PCXreadline(f, &lines[(size_t)i * n], n);
        memset(row.data(), 0xff, row.size());
        for (int32_t x = 0; x < h->width; x++) {
            int index = 0;
            if (h->bits == 1) {
                for (int i = 0; i < h->planes; i++)
                    index |= (lines[(size_t)i * n + x / 8] >> (7 - x % 8) & 1) << i;
            } else {
                index = lines[x];
            }
            const uint8_t *c = pal[index];
            if (c[0] != 255 || c[1] != 255 || c[2] != 255)
                blackpixel(row.data(), x);
        }
        rowout(row.data(), h->width);
    }
}

// The least number of coded bytes that can hold the lines of the picture:
// a run covers at most 63 bytes.
static long long leastdata(const pcxhead *h)
{
    int32_t n = h->bytesperline;
    return (long long)h->height * h->planes * (2 * (n / 63) + (n % 63 != 0));
}

void pcxgraph(const char *name, float width, float height)
{
    long size;
    FILE *f = picopen(name, &size);
    if (!f)
        return;
    uint8_t hd[PCXHEADER];
    pcxhead h;
    if (!PCXreadhead(f, hd, &h)) {
        fputs("em graph: Unable to Read Valid PCX Header\n", stderr);
        fclose(f);
        return;
    }
    // Colour indices must stay within the 256 colours: 1 bit in at most
    // four planes, or 8 bits in one plane; and each plane's line must
    // hold the picture's width.
    int decodable = h.planes >= 1 && h.planes <= 4 &&
                    ((h.bits == 1 && (int64_t)h.bytesperline * 8 >= h.width) ||
                     (h.bits == 8 && h.planes == 1 && h.bytesperline >= h.width));
    if (!decodable) {
        fputs("em graph: Unable to Decode this PCX file\n", stderr);
        fclose(f);
        return;
    }
    if (size - PCXHEADER < leastdata(&h)) {
        fputs("em graph: Unable to Read Valid PCX Data\n", stderr);
        fclose(f);
        return;
    }
    pcxpalette pal;
    PCXgetpalette(f, size, &h, pal);
    imagehead(name, h.width, h.height, width, height);
    showpicture(f, &h, pal);
    imagetail(name);
    fclose(f);
}

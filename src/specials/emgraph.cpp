// em:graph: finding the picture, and the frame and image operator that
// every picture reader writes.  The readers themselves are pcxgraph,
// mspgraph and bmpgraph.
//
// A reader checks everything it can about its file before it writes a
// byte of page code: a picture it cannot print leaves no half-written
// frame behind, and the document stays valid.
#include "specials/emgraph.h"

#include <cstring>
#include <string>

#include "output/output.h"
#include "run/resident.h"
#include "run/search.h"
#include "run/trovix.h"

// Longest picture name taken from a special: with an ending appended it
// must still fit a trial name of the file search beside a directory.
enum { MAXPICNAME = 200 };

static const char *const extarr[] = {".pcx", ".msp", ".bmp", nullptr};

static void readpicture(int type, const char *name, float width, float height)
{
    switch (type) {
    case 0: pcxgraph(name, width, height); break;
    case 1: mspgraph(name, width, height); break;
    default: bmpgraph(name, width, height); break;
    }
}

void emgraph(const char *name, float width, float height)
{
    size_t len = strlen(name);
    if (len > MAXPICNAME) {
        std::string msg = std::string("em graph: ") + std::string(name, 40) + "...: File name too long";
        error(msg.c_str());
        return;
    }
    if (unsafename(name)) {
        std::string msg = std::string("em graph: secure mode: picture name outside the "
                                      "search folders refused: ") + name;
        error(msg.c_str());
        return;
    }
    if (len > 4)
        for (int t = 0; extarr[t]; t++)
            if (strcmp(name + len - 4, extarr[t]) == 0) {
                readpicture(t, name, width, height);
                return;
            }
    std::string refused;
    for (int t = 0; extarr[t]; t++) {
        std::string full = std::string(name) + extarr[t];
        FILE *f = searchregular(figpath, full.c_str(), "rb");
        if (f) {
            fclose(f);
            readpicture(t, full.c_str(), width, height);
            return;
        }
        if (*passedover && refused.empty())
            refused = passedover;
    }
    if (!refused.empty()) {
        error(("em graph: " + refused + " is not a regular file").c_str());
        return;
    }
    std::string msg = std::string("em graph: ") + name + ": File not found";
    error(msg.c_str());
}

FILE *picopen(const char *name, long *size)
{
    FILE *f = searchregular(figpath, name, "rb");
    if (!f && *passedover) {
        fprintf(stderr, "em graph: %s is not a regular file\n", passedover);
        return nullptr;
    }
    if (!f) {
        fprintf(stderr, "em graph: Unable to Open File %s\n", name);
        return nullptr;
    }
    *size = fseek(f, 0L, SEEK_END) == 0 ? ftell(f) : -1;
    if (*size < 0 || fseek(f, 0L, SEEK_SET) != 0)
        *size = 0;
    return f;
}

unsigned readhalfword(const uint8_t *p)
{
    return (unsigned)p[0] | (unsigned)p[1] << 8;
}

int32_t readinteger(const uint8_t *p)
{
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
                     (uint32_t)p[3] << 24);
}

// The picture's size in PostScript points.  A wanted size beyond any
// paper is held at a million pixels (interpreters fail on images scaled
// far beyond that), and a size that would truncate to nothing prints one
// point wide rather than make the scale singular.
static int32_t points(float wanted, int dpi)
{
    double px = wanted > 1e6f ? 1e6 : (double)wanted;
    int64_t pt = (int64_t)px * 72 / dpi;
    return (int32_t)(pt < 1 ? 1 : pt);
}

void imagehead(const char *name, int32_t ownw, int32_t ownh, float width, float height)
{
    if (!quiet) {
        fprintf(stderr, "<%s", name);
        fflush(stderr);
    }
    hvpos();
    cmdout("@beginspecial");
    cmdout("@setspecial");
    newline();
    if (!disablecomments)
        fprintf(outstream(), "%%%%BeginDocument: %s_via_em:graph\n", name);
    cmdout("gsave");
    if (width <= 0)
        width = (float)ownw;
    if (height <= 0)
        height = (float)ownh;
    numout(points(width, actualdpi));
    numout(points(height, vactualdpi));
    cmdout("scale");
    if (debug_flag & D_SPECIAL) {
        fprintf(stderr, "\nem graph: %s width  %d pixels scaled to %.1f pixels\n", name, (int)ownw, width);
        fprintf(stderr, "em graph: %s height %d pixels scaled to %.1f pixels\n", name, (int)ownh, height);
    }
}

void imagetail(const char *name)
{
    cmdout("grestore");
    newline();
    if (!disablecomments) {
        fputs("%%EndDocument\n", outstream());
        wroteline();
    }
    newline();
    cmdout("@endspecial");
    if (!quiet) {
        fputc('>', stderr);
        fflush(stderr);
    }
    progresswritten((int)strlen(name) + 2);
}

// The image fills the unit square below the origin of the scaled space:
// x from 0 to 1, y from 0 down to -1, its top row at y = 0.
void imagestart(int32_t width, int32_t height, int bottomup)
{
    cmdout("/picstr ");
    numout((width + 7) / 8);
    cmdout("string def");
    numout(width);
    numout(height);
    numout(1);
    cmdout("[");
    numout(width);
    numout(0);
    numout(0);
    numout(bottomup ? height : -height);
    numout(0);
    numout(bottomup ? height : 0);
    cmdout("]");
    cmdout("{currentfile picstr readhexstring pop} ");
    cmdout("image ");
}

void rowout(const uint8_t *row, int32_t width)
{
    mhexout(row, (width + 7) / 8);
}

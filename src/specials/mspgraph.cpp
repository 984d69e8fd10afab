// MSP pictures, one bit per pixel, set bits white: version 1 ("DanM")
// stores plain rows, version 2 ("LinS") a map of row lengths and then
// each row coded in runs.
#include "specials/emgraph.h"

#include <cstring>
#include <vector>

enum { MSPHEADER = 26, MSPDATA = 32 };

static void MSP_1_ps(FILE *f, int32_t width, int32_t height)
{
    std::vector<uint8_t> row((size_t)(width + 7) / 8);
    for (int32_t y = 0; y < height; y++) {
        memset(row.data(), 0xff, row.size());
        if (fread(row.data(), 1, row.size(), f) != row.size())
            memset(row.data(), 0xff, row.size());
        rowout(row.data(), width);
    }
}

// rowmap: the coded length of every row, already checked against the
// size of the file.
static void MSP_2_ps(FILE *f, int32_t width, int32_t height, const std::vector<unsigned> &rowmap)
{
    size_t r = (size_t)(width + 7) / 8;
    std::vector<uint8_t> row(r), code;
    for (int32_t y = 0; y < height; y++) {
        memset(row.data(), 0xff, r);
        code.resize(rowmap[(size_t)y]);
        if (fread(code.data(), 1, code.size(), f) != code.size())
            code.clear();
        // A run that reaches past the row, or past the row's code, is cut.
        size_t i = 0, o = 0, n = code.size();
        while (i < n) {
            unsigned t = code[i++];
            if (t == 0) {
                if (i + 2 > n)
                    break;
                unsigned c = code[i], v = code[i + 1];
                i += 2;
                for (; c > 0 && o < r; c--)
                    row[o++] = (uint8_t)v;
            } else {
                for (; t > 0 && i < n; t--, i++)
                    if (o < r)
                        row[o++] = code[i];
            }
        }
        rowout(row.data(), width);
    }
}

void mspgraph(const char *name, float width, float height)
{
    long size;
    FILE *f = picopen(name, &size);
    if (!f)
        return;
    uint8_t hd[MSPHEADER];
    int ok = fread(hd, 1, MSPHEADER, f) == MSPHEADER;
    int version = !ok ? -1 : memcmp(hd, "DanM", 4) == 0 ? 1 : memcmp(hd, "LinS", 4) == 0 ? 2 : 0;
    int32_t w = ok ? (int32_t)readhalfword(hd + 4) : 0;
    int32_t h = ok ? (int32_t)readhalfword(hd + 6) : 0;
    if (version == 0) {
        fputs("em graph: Unknown File Type\n", stderr);
        fclose(f);
        return;
    }
    if (w == 0 || h == 0) {
        fputs("em graph: Unable to Read Valid MSP Header\n", stderr);
        fclose(f);
        return;
    }
    // The rows (and the row map) must all be in the file.
    long long need = MSPDATA + (long long)h * ((w + 7) / 8);
    std::vector<unsigned> rowmap;
    if (version == 2) {
        need = MSPDATA + 2LL * h;
        std::vector<uint8_t> map((size_t)h * 2);
        if (need <= size && fseek(f, MSPDATA, SEEK_SET) == 0 &&
            fread(map.data(), 1, map.size(), f) == map.size()) {
            rowmap.resize((size_t)h);
            for (int32_t y = 0; y < h; y++) {
                rowmap[(size_t)y] = readhalfword(&map[(size_t)y * 2]);
                need += rowmap[(size_t)y];
            }
        } else {
            need = size + 1LL;
        }
    }
    if (need > size) {
        fputs("em graph: Unable to Read Valid MSP Data\n", stderr);
        fclose(f);
        return;
    }
    imagehead(name, w, h, width, height);
    imagestart(w, h, 0);
    fseek(f, version == 1 ? (long)MSPDATA : MSPDATA + 2L * h, SEEK_SET);
    if (version == 1)
        MSP_1_ps(f, w, h);
    else
        MSP_2_ps(f, w, h, rowmap);
    fclose(f);
    imagetail(name);
}

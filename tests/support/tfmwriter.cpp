/*
 * Lays out a TFM file in memory from the tables a test has filled in, and reads the widths of such
 * a file back. The character calls add entries to info and widths, bytes() derives the lengths and
 * joins the tables, and save() writes the result. tfmwidths parses a file on its own, without
 * TfmWriter.
 */
#include "support/tfmwriter.h"
#include "support/runner.h"

#include <cstdio>
#include <stdexcept>

// The index is a single byte, so the table can serve at most 256 entries. A width of 0 finds entry
// 0, which tfmwidths reports as no character.
TfmWriter &TfmWriter::character(int c, int32_t w)
{
    size_t wi = 0;
    while (wi < widths.size() && widths[wi] != w)
        wi++;
    if (wi == widths.size())
        widths.push_back(w);
    // Height and depth index 1, so the char_info is never all zero.
    return charinfo(c, (uint8_t)wi, 0x11);
}

TfmWriter &TfmWriter::charinfo(int c, uint8_t wi, uint8_t hd, uint8_t it, uint8_t rem)
{
    info[c] = {wi, hd, it, rem};
    return *this;
}

void tfmput16(std::vector<uint8_t> &b, size_t at, int v)
{
    b[at] = (uint8_t)(v >> 8);
    b[at + 1] = (uint8_t)v;
}

static void put32(std::vector<uint8_t> &b, int32_t v)
{
    for (int i = 3; i >= 0; i--)
        b.push_back((uint8_t)((uint32_t)v >> (8 * i)));
}

std::vector<uint8_t> TfmWriter::bytes() const
{
    // Without characters bc is 1 and ec is 0, so the count ec - bc + 1 comes to 0.
    int bc = info.empty() ? 1 : info.begin()->first;
    int ec = info.empty() ? 0 : info.rbegin()->first;
    int lh = 2 + extraheader;
    int nw = (int)widths.size(), nh = (int)heights.size(), nd = (int)depths.size(), ni = 1, nl = 0, nk = 0, ne = 0, np = 1;
    // Counted in 4-byte words, the first 6 holding the twelve lengths. One character added to the
    // defaults gives 6+2+1+2+2+2+1+1 = 17 words, 68 bytes.
    int lf = 6 + lh + (ec - bc + 1) + nw + nh + nd + ni + nl + nk + ne + np;
    std::vector<uint8_t> b(TFM_HEADER);
    int lengths[12] = {lf, lh, bc, ec, nw, nh, nd, ni, nl, nk, ne, np};
    for (int i = 0; i < 12; i++)
        tfmput16(b, 2 * i, lengths[i]);
    put32(b, checksum);
    put32(b, designsize);
    for (int i = 0; i < extraheader; i++)
        put32(b, 0);
    for (int c = bc; c <= ec; c++) {
        auto it = info.find(c);
        for (int k = 0; k < 4; k++)
            b.push_back(it == info.end() ? 0 : it->second[k]);
    }
    for (int32_t w : widths)
        put32(b, w);
    for (int32_t v : heights)
        put32(b, v);
    for (int32_t v : depths)
        put32(b, v);
    put32(b, 0);                    // italic corrections
    put32(b, slant);
    return b;
}

void TfmWriter::save(const std::string &path) const
{
    std::vector<uint8_t> b = bytes();
    FILE *f = fopen(path.c_str(), "wb");
    if (!f || fwrite(b.data(), 1, b.size(), f) != b.size())
        throw std::runtime_error("cannot write " + path);
    fclose(f);
}

static uint32_t getbe(const std::string &b, size_t at, int n)
{
    uint32_t v = 0;
    // at() throws when a file is too short.
    for (int i = 0; i < n; i++)
        v = v << 8 | (unsigned char)b.at(at + i);
    return v;
}

std::vector<int32_t> tfmwidths(const std::string &path)
{
    std::string t = readfile(path);
    int lh = (int)getbe(t, 2, 2), bc = (int)getbe(t, 4, 2), ec = (int)getbe(t, 6, 2);
    // With lh = 2 and one character, char_info starts at byte 32 and the widths at 36.
    size_t info = 24 + 4 * (size_t)lh, widths = info + 4 * (size_t)(ec - bc + 1);
    std::vector<int32_t> w(256, -1);
    for (int c = bc; c <= ec; c++) {
        int wi = (unsigned char)t.at(info + 4 * (c - bc));
        if (wi != 0)
            w[c] = (int32_t)getbe(t, widths + 4 * (size_t)wi, 4);
    }
    return w;
}

/*
 * Lays the library out in two passes, because each directory entry holds the file offset of PK
 * data that comes after the whole directory. The first pass adds up the directory's length, the
 * second writes the entries while moving the offset on by each font's size. The data then follows
 * in the same order as the entries, which is what keeps the offsets true.
 */
#include "support/fliwriter.h"
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include "support/runner.h"

FliWriter &FliWriter::size(double dpi, std::vector<FliFont> fonts)
{
    FliSize s;
    s.dpi = (uint32_t)std::lround(dpi * 65536.0);
    s.fonts = std::move(fonts);
    sizes.push_back(std::move(s));
    return *this;
}

static void be(std::vector<uint8_t> &b, uint32_t v, int n)
{
    for (int i = n - 1; i >= 0; i--)
        b.push_back((uint8_t)(v >> (8 * i)));
}

std::vector<uint8_t> FliWriter::bytes() const
{
    // 14 bytes of fixed header, 8 for each size and 9 plus the name for each font must match what
    // is written below. With the 12-byte default text and one font "cmr10", the first PK data lies
    // at 14 + 12 + 8 + 14 = 48.
    size_t dirlen = 14 + text.size(), total = 0;
    for (const FliSize &s : sizes) {
        dirlen += 8;
        for (const FliFont &f : s.fonts)
            dirlen += 9 + f.name.size();
        total += s.fonts.size();
    }
    std::vector<uint8_t> b{'F', 'L', 'I', 'B', (uint8_t)version, 0};
    be(b, 0, 2);
    be(b, (uint32_t)sizes.size(), 2);
    // The deltas change just the counts written, not the entries or offsets, so a test can make a
    // directory whose counts disagree with its contents.
    be(b, (uint32_t)((int32_t)total + totaldelta), 2);
    be(b, (uint32_t)text.size(), 2);
    b.insert(b.end(), text.begin(), text.end());
    uint32_t offset = (uint32_t)dirlen;
    for (const FliSize &s : sizes) {
        be(b, 0, 2);
        be(b, (uint32_t)((int32_t)s.fonts.size() + s.countdelta), 2);
        be(b, s.dpi, 4);
        for (const FliFont &f : s.fonts) {
            be(b, 0, 4);
            be(b, offset, 4);
            b.push_back((uint8_t)f.name.size());
            b.insert(b.end(), f.name.begin(), f.name.end());
            offset += (uint32_t)f.pk.size();
        }
    }
    for (const FliSize &s : sizes)
        for (const FliFont &f : s.fonts)
            b.insert(b.end(), f.pk.begin(), f.pk.end());
    return b;
}

void FliWriter::save(const std::string &path) const
{
    std::vector<uint8_t> b = bytes();
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot write " + path);
    fwrite(b.data(), 1, b.size(), f);
    fclose(f);
}

FliFont flifont(const std::string &name, const std::string &pkfile)
{
    std::string s = readfile(pkfile);
    return FliFont{name, std::vector<uint8_t>(s.begin(), s.end())};
}

/*
 * Appends the parts of a VF file to bytes in the order of the calls, so a caller goes from pre
 * through fontdef and packet to post before save. Each call returns the writer for chaining.
 */
#include "support/vfwriter.h"
#include <cstdio>
#include <stdexcept>

VfWriter &VfWriter::u8(int v) { bytes.push_back((uint8_t)v); return *this; }

VfWriter &VfWriter::be(int32_t v, int n)
{
    for (int i = n - 1; i >= 0; i--)
        bytes.push_back((uint8_t)((uint32_t)v >> (8 * i)));
    return *this;
}

VfWriter &VfWriter::pre(int32_t checksum, int32_t designsize, const std::string &comment)
{
    // The comment's length is one byte, so it can be at most 255 long.
    u8(247).u8(202).u8((int)comment.size());
    bytes.insert(bytes.end(), comment.begin(), comment.end());
    return be(checksum, 4).be(designsize, 4);
}

VfWriter &VfWriter::fontdef(int32_t fontnum, const std::string &name, int32_t scaled,
                            int32_t design, int32_t checksum, const std::string &area,
                            int nbytes)
{
    // Font definitions have the same form in DVI and VF files, so DviWriter encodes them.
    DviWriter d;
    d.fontdef(fontnum, name, scaled, design, checksum, area, nbytes);
    bytes.insert(bytes.end(), d.bytes.begin(), d.bytes.end());
    return *this;
}

VfWriter &VfWriter::packet(int32_t code, int32_t tfm, const std::vector<uint8_t> &dvi,
                           bool longform)
{
    size_t n = dvi.size();
    // A length byte of 242 marks the long form, so short packets stay below it; their width has
    // three bytes and no sign.
    if (!longform && n < 242 && code >= 0 && code < 256 && tfm >= 0 && tfm < (1 << 24))
        u8((int)n).u8(code).be(tfm, 3);
    else
        u8(242).be((int32_t)n, 4).be(code, 4).be(tfm, 4);
    bytes.insert(bytes.end(), dvi.begin(), dvi.end());
    return *this;
}

VfWriter &VfWriter::post()
{
    u8(248);
    // Pads to a multiple of 4: 21 bytes become 22, then 24.
    while (bytes.size() % 4)
        u8(248);
    return *this;
}

void VfWriter::save(const std::string &path) const
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot write " + path);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

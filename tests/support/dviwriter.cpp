/*
 * Each command appends its bytes to one vector and returns the writer, so a file is a chain of
 * calls in file order: pre, pages from bop to eop, then post. The order is not checked, so a test
 * can also build malformed files. Two values run through the chain: lastbop links each page to the
 * one before, and pages ends up in the postamble. save writes out whatever has been gathered so
 * far.
 */
#include "support/dviwriter.h"
#include <cstdio>
#include <stdexcept>

DviWriter &DviWriter::u8(int v) { bytes.push_back((uint8_t)v); return *this; }

DviWriter &DviWriter::be(int32_t v, int n)
{
    // Shifting the unsigned value keeps the two's complement bytes of a negative number: be(-2, 2)
    // appends ff fe.
    for (int i = n - 1; i >= 0; i--)
        bytes.push_back((uint8_t)((uint32_t)v >> (8 * i)));
    return *this;
}

DviWriter &DviWriter::raw(std::initializer_list<int> b)
{
    for (int v : b)
        u8(v);
    return *this;
}

DviWriter &DviWriter::pre(int32_t magnification, const std::string &comment,
                          int32_t numerator, int32_t denominator, int id)
{
    u8(247).u8(id).be(numerator, 4).be(denominator, 4).be(magnification, 4);
    u8((int)comment.size());
    bytes.insert(bytes.end(), comment.begin(), comment.end());
    return *this;
}

DviWriter &DviWriter::bop(int32_t count0, int32_t count1)
{
    // Taken before the opcode goes out, because back pointers name the bop byte itself. The first
    // page stores -1, which ends the chain.
    int32_t here = (int32_t)bytes.size();
    u8(139).be(count0, 4).be(count1, 4);
    for (int i = 2; i < 10; i++)
        be(0, 4);
    be(lastbop, 4);
    lastbop = here;
    pages++;
    return *this;
}

DviWriter &DviWriter::eop() { return u8(140); }

static int bytesfor(uint32_t v)
{
    // A negative number becomes a large unsigned one and so takes four bytes, the one length that
    // DVI reads as signed for font numbers.
    return v < 0x100 ? 1 : v < 0x10000 ? 2 : v < 0x1000000 ? 3 : 4;
}

DviWriter &DviWriter::fontdef(int32_t fontnum, const std::string &name,
                              int32_t scaled, int32_t design, int32_t checksum,
                              const std::string &area, int nb)
{
    if (nb == 0)
        nb = bytesfor((uint32_t)fontnum);
    // Opcodes 243 to 246 take a number of one to four bytes: font 200 starts 243 200, font 300
    // starts 244 1 44.
    u8(242 + nb).be(fontnum, nb).be(checksum, 4).be(scaled, 4).be(design, 4);
    u8((int)area.size()).u8((int)name.size());
    bytes.insert(bytes.end(), area.begin(), area.end());
    bytes.insert(bytes.end(), name.begin(), name.end());
    return *this;
}

DviWriter &DviWriter::font(int32_t fontnum)
{
    if (fontnum >= 0 && fontnum < 64)
        return u8(171 + fontnum);
    // Numbers below 64 fit in the opcode itself; 64 is the first to need a parameter and gives 235
    // 64.
    int nb = bytesfor((uint32_t)fontnum);
    return u8(234 + nb).be(fontnum, nb);
}

DviWriter &DviWriter::set(int c)
{
    if (c < 128)
        return u8(c);
    // A bare byte from 128 up would be read as another command, so the code goes out as the
    // parameter of set1.
    return u8(128).u8(c);
}

DviWriter &DviWriter::put(int c) { return u8(133).u8(c); }

DviWriter &DviWriter::text(const std::string &s)
{
    for (unsigned char c : s)
        set(c);
    return *this;
}

DviWriter &DviWriter::rule(int32_t height, int32_t width, bool advance)
{
    return u8(advance ? 132 : 137).be(height, 4).be(width, 4);
}

DviWriter &DviWriter::push() { return u8(141); }
DviWriter &DviWriter::pop() { return u8(142); }
DviWriter &DviWriter::right(int32_t d) { return u8(146).be(d, 4); }
DviWriter &DviWriter::down(int32_t d) { return u8(160).be(d, 4); }
DviWriter &DviWriter::w(int32_t d) { return u8(151).be(d, 4); }
DviWriter &DviWriter::w0() { return u8(147); }
DviWriter &DviWriter::x(int32_t d) { return u8(156).be(d, 4); }
DviWriter &DviWriter::x0() { return u8(152); }
DviWriter &DviWriter::y(int32_t d) { return u8(165).be(d, 4); }
DviWriter &DviWriter::y0() { return u8(161); }
DviWriter &DviWriter::z(int32_t d) { return u8(170).be(d, 4); }
DviWriter &DviWriter::z0() { return u8(166); }
DviWriter &DviWriter::nop() { return u8(138); }

DviWriter &DviWriter::special(const std::string &s)
{
    if (s.size() < 256)
        u8(239).u8((int)s.size());
    else
        u8(242).be((int32_t)s.size(), 4);
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
}

DviWriter &DviWriter::post()
{
    // The trailer after 249 must point back to the 248 byte, so its position is kept before
    // anything is appended.
    int32_t here = (int32_t)bytes.size();
    u8(248).be(lastbop, 4).be(25400000, 4).be(473628672, 4).be(1000, 4);
    be(0, 4).be(0, 4).be(10, 2).be(pages, 2);
    u8(249).be(here, 4).u8(2);
    int fill = 0;
    // At least four bytes of 223, then more until the length divides by 4: a file of 61 bytes gets
    // seven and ends at 68.
    while (fill < 4 || bytes.size() % 4 != 0) {
        u8(223);
        fill++;
    }
    return *this;
}

void DviWriter::save(const std::string &path) const
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot write " + path);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

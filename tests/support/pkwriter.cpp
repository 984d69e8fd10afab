/*
 * Builds PK font data in memory from character images. makepacket settles the raster coding, the
 * flag bits and the packet form for both pkstored, which returns the packet as held in memory, and
 * PkWriter::glyph, which appends it as it stands in a file. Run-coded rasters pass through
 * makeruns, encoderuns and packednum, then Nybbles packs them into bytes. The PkWriter calls
 * append in the order they are made, so the caller puts pre first and post last; save writes the
 * bytes out unchanged.
 */
#include "support/pkwriter.h"

#include <cstdio>
#include <stdexcept>

static bool black(char c) { return c == '#' || c == 'X'; }

static int rowwidth(const PkRows &rows) { return rows.empty() ? 0 : (int)rows[0].size(); }

std::vector<uint8_t> pkbitmap(const PkRows &rows)
{
    std::vector<uint8_t> out;
    int nbits = 0;
    // Bits run on from one row to the next with no padding between, so a 3 by 3 image takes 9 bits
    // in two bytes.
    for (const std::string &r : rows)
        for (char c : r) {
            if (nbits % 8 == 0)
                out.push_back(0);
            if (black(c))
                out.back() |= (uint8_t)(0x80 >> (nbits % 8));
            nbits++;
        }
    return out;
}

// ---- Run counts ----

struct Nybbles {
    std::vector<uint8_t> n;
    void put(int v) { n.push_back((uint8_t)v); }
    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> b;
        // An odd count leaves the low half of the last byte zero.
        for (size_t i = 0; i < n.size(); i += 2)
            b.push_back((uint8_t)(n[i] << 4 | (i + 1 < n.size() ? n[i + 1] : 0)));
        return b;
    }
};

// A packed number by the PK rules for dyn_f d.
static void packednum(Nybbles &out, int64_t v, int d)
{
    // The largest value two nybbles can hold; for d = 8 it is 5 * 16 + 8 = 88. Values must be at
    // least 1, since a zero nybble opens the long form.
    int64_t twolimit = (13 - d) * 16 + d;
    if (v <= d) {
        out.put((int)v);
    } else if (v <= twolimit) {
        // With d = 8, 20 gives k = 11 and the nybbles 9 11, and 88 gives 13 15. The first nybble
        // stays at 13 or below, which leaves 14 and 15 free for repeat counts.
        int64_t k = v - d - 1;
        out.put((int)(k / 16 + d + 1));
        out.put((int)(k % 16));
    } else {
        int64_t k = v - twolimit + 15;      // at least 16: two digits or more
        std::vector<int> digits;
        for (; k; k /= 16)
            digits.insert(digits.begin(), (int)(k % 16));
        // One zero less than there are digits tells the decoder how many digits follow the first.
        // With d = 8, 89 gives k = 16, digits 1 0, and the nybbles 0 1 0.
        for (size_t i = 1; i < digits.size(); i++)
            out.put(0);
        for (int dgt : digits)
            out.put(dgt);
    }
}

struct Run {
    int64_t length;
    int64_t repeat;     // repeat count written before the run, or 0
};

// Runs over the rows, a row equal to the ones after it being written once
// with a repeat count.  The decoder applies a repeat count to the first row
// it completes after reading it, so the count goes before the run holding
// the row's last pixel, and only when that run starts inside the row; a
// repeated row of one colour that continues a run is written out instead.
static std::vector<Run> makeruns(const PkRows &rows, bool *firstblack)
{
    // seq holds one colour per pixel with repeated rows folded away, and marks ties each fold to
    // the last pixel of the row kept. Three rows of "#.." give three pixels and the mark (2, 2),
    // so the runs are 1 black, then 2 white carrying repeat 2.
    std::vector<bool> seq;
    std::vector<std::pair<size_t, int64_t>> marks;   // last pixel, repeat
    size_t h = rows.size();
    for (size_t r = 0; r < h;) {
        size_t k = 0;
        while (r + k + 1 < h && rows[r + k + 1] == rows[r])
            k++;
        const std::string &row = rows[r];
        bool inner = false;
        for (size_t i = 1; i < row.size(); i++)
            inner |= black(row[i]) != black(row[i - 1]);
        // True when the run holding the row's last pixel begins in this row. The empty test comes
        // first because there is no last colour to compare with yet.
        bool starts = seq.empty() || inner || black(row[0]) != seq.back();
        size_t copies = (k && starts) ? 1 : k + 1;
        for (size_t c = 0; c < copies; c++)
            for (char ch : row)
                seq.push_back(black(ch));
        if (k && starts)
            marks.push_back({seq.size() - 1, (int64_t)k});
        r += k + 1;
    }
    std::vector<Run> runs;
    *firstblack = !seq.empty() && seq[0];
    size_t m = 0;
    for (size_t i = 0; i < seq.size();) {
        size_t j = i;
        while (j < seq.size() && seq[j] == seq[i])
            j++;
        Run run{(int64_t)(j - i), 0};
        // One test is enough: a marked row has its last run starting inside it, so no run can hold
        // two marks. Both lists are in pixel order, so m just moves forward.
        if (m < marks.size() && marks[m].first < j) {
            run.repeat = marks[m].second;
            m++;
        }
        runs.push_back(run);
        i = j;
    }
    return runs;
}

static Nybbles encoderuns(const std::vector<Run> &runs, int d)
{
    Nybbles out;
    for (const Run &r : runs) {
        // A single repeat has its own nybble, 15; larger counts follow a 14 as a packed number.
        if (r.repeat == 1) {
            out.put(15);
        } else if (r.repeat > 1) {
            out.put(14);
            packednum(out, r.repeat, d);
        }
        packednum(out, r.length, d);
    }
    return out;
}

std::vector<uint8_t> pkruns(const PkRows &rows, int dynf, bool *firstblack)
{
    return encoderuns(makeruns(rows, firstblack), dynf).bytes();
}

int pkbestdynf(const PkRows &rows)
{
    bool b;
    std::vector<Run> runs = makeruns(rows, &b);
    int best = 0;
    size_t bestlen = SIZE_MAX;
    for (int d = 0; d <= 13; d++) {
        size_t len = encoderuns(runs, d).n.size();
        // Strictly less, so the lowest dyn_f wins a tie. Lengths are compared in nybbles, before
        // rounding up to bytes.
        if (len < bestlen) {
            bestlen = len;
            best = d;
        }
    }
    return best;
}

std::vector<uint8_t> pkdecoded(const PkRows &rows)
{
    int w = rowwidth(rows);
    size_t rowbytes = 2 * (size_t)((w + 15) / 16);
    std::vector<uint8_t> out(rowbytes * rows.size());
    for (size_t r = 0; r < rows.size(); r++)
        for (int c = 0; c < w; c++)
            if (black(rows[r][c]))
                out[r * rowbytes + c / 8] |= (uint8_t)(0x80 >> (c % 8));
    return out;
}

// ---- Packets ----

struct Packet {
    // One of the three real forms once makepacket returns; PK_AUTO is resolved there.
    int form;
    int flag;                       // without the length bits
    int32_t w, h;
    std::vector<uint8_t> raster;
};

static Packet makepacket(const PkGlyph &g)
{
    Packet p;
    p.w = g.sizegiven ? g.w : rowwidth(g.rows);
    p.h = g.sizegiven ? g.h : (int32_t)g.rows.size();
    int d = g.dynf;
    bool firstblack = false;
    // A raster given by the caller is taken as it is and counts as a bitmap unless dynf says
    // otherwise. The first-run colour bit then stays clear.
    if (g.rawraster) {
        p.raster = g.raster;
        if (d < 0)
            d = 14;
    } else if (d == 14) {
        p.raster = pkbitmap(g.rows);
    } else if (d >= 0) {
        p.raster = pkruns(g.rows, d, &firstblack);
    } else {
        d = pkbestdynf(g.rows);
        p.raster = pkruns(g.rows, d, &firstblack);
        std::vector<uint8_t> bits = pkbitmap(g.rows);
        // The bitmap has to be strictly smaller to replace the runs. The colour bit describes the
        // first run, so it is cleared along with them.
        if (bits.size() < p.raster.size()) {
            d = 14;
            p.raster = bits;
            firstblack = false;
        }
    }
    p.flag = d << 4 | (firstblack ? 8 : 0);
    p.form = g.form;
    if (p.form == PK_AUTO) {
        auto in = [](int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; };
        size_t rs = p.raster.size();
        // The short form has 10 bits for the length, two in the flag and eight in a byte. The
        // extended form's top two length bits may reach 2 but not 3, as 4 | 3 is the flag of the
        // long form; hence the limit of 3 * 65536. plendelta is left out of the choice, so a wrong
        // length does not change the form.
        if (rs + 8 < 1024 && in(g.tfm, 0, 0xFFFFFF) && in(g.dx, 0, 255) && in(p.w, 0, 255)
            && in(p.h, 0, 255) && in(g.hoff, -128, 127) && in(g.voff, -128, 127)
            && in(g.code, 0, 255))
            p.form = PK_SHORT;
        else if (rs + 13 < 3 * 65536 && in(g.tfm, 0, 0xFFFFFF) && in(g.dx, 0, 65535)
                 && in(p.w, 0, 65535) && in(p.h, 0, 65535) && in(g.hoff, -32768, 32767)
                 && in(g.voff, -32768, 32767) && in(g.code, 0, 255))
            p.form = PK_EXTENDED;
        else
            p.form = PK_LONG;
    }
    return p;
}

static void be(std::vector<uint8_t> &b, int32_t v, int n)
{
    // Going through unsigned gives negative values their two's complement bytes: -2 in one byte is
    // FE.
    for (int i = n - 1; i >= 0; i--)
        b.push_back((uint8_t)((uint32_t)v >> (8 * i)));
}

// The header fields w, h, hoff, voff, each n bytes.
static void header(std::vector<uint8_t> &b, const Packet &p, const PkGlyph &g, int n)
{
    be(b, p.w, n);
    be(b, p.h, n);
    be(b, g.hoff, n);
    be(b, g.voff, n);
}

std::vector<uint8_t> pkstored(const PkGlyph &g)
{
    Packet p = makepacket(g);
    int n = p.form == PK_SHORT ? 1 : p.form == PK_EXTENDED ? 2 : 4;
    // The length counts what follows the character code in a font file: width, escapement, the
    // four header fields and the raster. Here its top bits survive in the flag for the short and
    // extended forms, and the rest of it is not stored.
    int32_t pl = (int32_t)p.raster.size() + (n == 1 ? 8 : n == 2 ? 13 : 28) + g.plendelta;
    int flag = p.flag | (n == 1 ? (pl >> 8) & 3 : n == 2 ? 4 | ((pl >> 16) & 3) : 7);
    std::vector<uint8_t> b{(uint8_t)flag};
    header(b, p, g, n);
    b.insert(b.end(), p.raster.begin(), p.raster.end());
    return b;
}

PkWriter &PkWriter::glyph(const PkGlyph &g)
{
    Packet p = makepacket(g);
    int32_t rs = (int32_t)p.raster.size();
    switch (p.form) {
    case PK_SHORT: {
        int32_t pl = rs + 8 + g.plendelta;
        u8(p.flag | ((pl >> 8) & 3)).u8(pl & 255).u8(g.code).be(g.tfm, 3).u8(g.dx);
        header(bytes, p, g, 1);
        break;
    }
    case PK_EXTENDED: {
        int32_t pl = rs + 13 + g.plendelta;
        u8(p.flag | 4 | ((pl >> 16) & 3)).be(pl, 2).u8(g.code).be(g.tfm, 3).be(g.dx, 2);
        header(bytes, p, g, 2);
        break;
    }
    default:
        u8(p.flag | 7).be(rs + 28 + g.plendelta, 4).be(g.code, 4).be(g.tfm, 4);
        // The escapement is 16.16 fixed point, shifted as unsigned so that a negative dx is well
        // defined. The zero after it is the vertical escapement.
        be((int32_t)((uint32_t)g.dx << 16) + g.dxfrac, 4).be(0, 4);
        header(bytes, p, g, 4);
        break;
    }
    bytes.insert(bytes.end(), p.raster.begin(), p.raster.end());
    return *this;
}

PkWriter &PkWriter::u8(int v)
{
    bytes.push_back((uint8_t)v);
    return *this;
}

PkWriter &PkWriter::be(int32_t v, int n)
{
    ::be(bytes, v, n);
    return *this;
}

PkWriter &PkWriter::pre(int32_t designsize, int32_t checksum, const std::string &comment)
{
    // The comment's length has one byte, so the comment may have at most 255 characters.
    u8(247).u8(89).u8((int)comment.size());
    bytes.insert(bytes.end(), comment.begin(), comment.end());
    // Pixels per point for 300 dpi, both ways.
    int32_t ppp = (int32_t)(300.0 / 72.27 * 65536 + 0.5);
    return be(designsize, 4).be(checksum, 4).be(ppp, 4).be(ppp, 4);
}

PkWriter &PkWriter::special(const std::string &s, int lenbytes)
{
    // lenbytes 1 to 4 selects the commands 240 to 243.
    u8(240 + lenbytes - 1).be((int32_t)s.size(), lenbytes);
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
}

PkWriter &PkWriter::numspecial(int32_t v) { return u8(244).be(v, 4); }
PkWriter &PkWriter::noop() { return u8(246); }
PkWriter &PkWriter::post() { return u8(245); }

void PkWriter::save(const std::string &path) const
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        throw std::runtime_error("cannot write " + path);
    fclose(f);
}

/*
 * Renders a DVI file to page bitmaps with PK fonts, for comparison with other output. refrender
 * reads the file through Reader, loads fonts by way of readpkfont and decodeglyph as definitions
 * come up, and runs the commands page by page. The position is kept twice, in DVI units (h, v) and
 * in pixels (hh, vv), and the pixel position may stray from the rounded exact one by at most
 * maxdrift. Data that ends early or an unexpected command throws; readpkfont returns false for a
 * file it cannot read or that lacks the PK opening bytes.
 */
#include "support/refrender.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {

struct Reader {
    // A reference, so the byte vector must outlive the reader. Callers also move p directly to
    // skip data; going past the end shows up at the next u8, which throws.
    const std::vector<unsigned char> &b;
    size_t p = 0;
    explicit Reader(const std::vector<unsigned char> &bytes) : b(bytes) {}
    int u8() {
        if (p >= b.size()) throw std::runtime_error("reference reader: end of data");
        return b[p++];
    }
    uint32_t un(int n) { uint32_t v = 0; while (n--) v = v << 8 | u8(); return v; }
    int32_t sn(int n) {
        uint32_t v = un(n);
        // Copies the sign bit upwards: the byte FE gives 254, then -2. Four bytes need no such
        // step, and a shift by 32 would be undefined.
        if (n < 4 && (v & (1u << (8 * n - 1)))) v |= ~0u << (8 * n);
        return (int32_t)v;
    }
};

std::vector<unsigned char> slurp(const std::string &path)
{
    std::string s = readfile(path);
    return std::vector<unsigned char>(s.begin(), s.end());
}

// PK run-length decoding, straight from the format's description.
struct Nybbles {
    Reader &r;
    int dynf;
    // The low half of the last byte read, or -1 when the next nybble needs a new byte.
    int held = -1;
    int nyb() {
        if (held >= 0) { int v = held; held = -1; return v; }
        int byte = r.u8();
        held = byte & 15;
        return byte >> 4;
    }
    // Returns the next run length. A repeat count met on the way is stored in repeat, which is
    // otherwise left alone.
    int packed(int &repeat) {
        int i = nyb();
        if (i == 0) {
            int j = 0;
            // The zeros tell how many more digits follow the first nonzero one. With dynf 8, the
            // nybbles 0 1 0 give 16, and 16 - 15 + 80 + 8 = 89.
            do { i = nyb(); j++; } while (i == 0);
            while (j-- > 0) i = i * 16 + nyb();
            return i - 15 + (13 - dynf) * 16 + dynf;
        }
        if (i <= dynf) return i;
        if (i < 14) return (i - dynf - 1) * 16 + nyb() + dynf + 1;
        // 14 is followed by a packed count and 15 means one repeat; the run length itself comes
        // next in both cases.
        repeat = i == 14 ? packed(repeat) : 1;
        return packed(repeat);
    }
};

void decodeglyph(Reader &r, int flag, RefGlyph &g)
{
    int dynf = flag >> 4;
    g.bits.assign((size_t)g.w * g.h, 0);
    if (dynf == 14) {
        // Starting at 8 forces a read for the first pixel. Bits carry on across row ends, as the
        // rows have no padding.
        int bit = 8, byte = 0;
        for (int i = 0; i < g.w * g.h; i++) {
            if (bit == 8) { byte = r.u8(); bit = 0; }
            g.bits[i] = (byte >> (7 - bit++)) & 1;
        }
        return;
    }
    Nybbles n{r, dynf};
    int black = (flag & 8) != 0;
    int row = 0, col = 0;
    std::vector<unsigned char> line(g.w, 0);
    int repeat = 0;
    while (row < g.h) {
        int rep = 0;
        int run = n.packed(rep);
        // Zero means no count came with this run, so a count still waiting for its row to finish
        // is kept.
        if (rep) repeat = rep;
        while (run > 0 && row < g.h) {
            // A run may cross row ends, so it is used up a row at a time. Whenever line is full it
            // is copied once plus repeat times, and the count is cleared so that it serves one
            // row.
            int take = std::min(run, g.w - col);
            for (int k = 0; k < take; k++) line[col + k] = (unsigned char)black;
            col += take;
            run -= take;
            if (col == g.w) {
                // The test on row keeps an excessive repeat count from writing below the glyph.
                for (int k = 0; k <= repeat && row < g.h; k++, row++)
                    std::copy(line.begin(), line.end(), g.bits.begin() + (size_t)row * g.w);
                repeat = 0;
                col = 0;
            }
        }
        black = !black;
    }
}

}  // namespace

bool readpkfont(const std::string &path, RefPkFont &font)
{
    std::vector<unsigned char> bytes;
    try { bytes = slurp(path); } catch (...) { return false; }
    Reader r(bytes);
    if (r.u8() != 247 || r.u8() != 89) return false;
    r.p += r.u8();
    // Skips design size, checksum and the two resolutions, four bytes each.
    r.p += 16;
    for (;;) {
        int flag = r.u8();
        if (flag == 245) break;
        if (flag >= 240) {
            // Commands 240 to 243 carry a length of 1 to 4 bytes and then that much text.
            if (flag <= 243) r.p += r.un(flag - 239);
            else if (flag == 244) r.p += 4;
            continue;
        }
        size_t start, len;
        int cc;
        RefGlyph g;
        // The low three flag bits choose the form, and part of them extends the length: low bits 1
        // and a length byte of 27 make 283.
        if ((flag & 7) < 4) {
            len = (flag & 3) * 256 + r.u8();
            cc = r.u8();
            // Packet lengths count from just after the character code, so the position is noted
            // here for the step to the next packet.
            start = r.p;
            g.tfm = (int32_t)r.un(3);
            g.pixelwidth = r.u8();
            g.w = r.u8(); g.h = r.u8(); g.hoff = r.sn(1); g.voff = r.sn(1);
        } else if ((flag & 7) < 7) {
            len = (flag & 3) * 65536 + r.un(2);
            cc = r.u8();
            start = r.p;
            g.tfm = (int32_t)r.un(3);
            g.pixelwidth = (int)r.un(2);
            g.w = (int)r.un(2); g.h = (int)r.un(2); g.hoff = r.sn(2); g.voff = r.sn(2);
        } else {
            len = r.un(4);
            cc = (int)r.un(4);
            start = r.p;
            g.tfm = r.sn(4);
            // Rounds 16.16 fixed point to whole pixels: 5.5 becomes 6.
            g.pixelwidth = (r.sn(4) + 32768) >> 16;
            r.sn(4);
            g.w = r.sn(4); g.h = r.sn(4); g.hoff = r.sn(4); g.voff = r.sn(4);
        }
        decodeglyph(r, flag, g);
        // Goes by the stated length, not by how far the decoder read, so unused raster bytes are
        // skipped.
        r.p = start + len;
        g.present = true;
        // Other codes are read past but not kept; a code that occurs twice keeps its last glyph.
        if (cc >= 0 && cc < 256)
            font.glyphs[cc] = std::move(g);
    }
    return true;
}

namespace {

int32_t refscale(int32_t a, int32_t b)
{
    // a * b / 2^20 with the truncations of the fixed-point product.
    if (a < 0) return -refscale(-a, b);
    // Both signs are taken off first, so the result truncates towards zero.
    if (b < 0) return -refscale(a, -b);
    // Each factor is split at 15 bits so that the low parts are cut off in two steps. The high
    // product is in units of 2^30, hence the 1024: for a = 2^20 and b = 655360, ah = 32 and bh =
    // 20 give 655360 back.
    int64_t al = a & 32767, ah = a >> 15, bl = b & 32767, bh = b >> 15;
    int64_t t = ((al * bl) >> 15) + ah * bl + al * bh;
    return (int32_t)((t >> 5) + ah * bh * 1024);
}

// Halves go up for both signs: 2.5 gives 3, -2.5 gives -2.
int32_t roundpix(double x) { return (int32_t)std::floor(x + 0.5); }

struct Font {
    // Points into the cache in refrender; map entries stay in place as others are added.
    RefPkFont *pk = nullptr;
    int32_t scaled = 0;
    // The characters move the position but leave no ink.
    bool blank = false;
};

struct Page {
    Pbm bm;
    int ox, oy;
    // Pixels off the page are dropped, so glyphs and rules may cross its edges.
    void set(int x, int y) {
        if (x >= 0 && y >= 0 && x < bm.width && y < bm.height)
            bm.bits[(size_t)y * bm.width + x] = 1;
    }
};

}  // namespace

std::vector<Pbm> refrender(const std::string &dvifile, const RefOptions &opt)
{
    std::vector<unsigned char> bytes = slurp(dvifile);
    Reader r(bytes);
    if (r.u8() != 247) throw std::runtime_error("not a DVI file");
    r.u8();
    int32_t num = r.sn(4);
    int32_t den = r.sn(4);
    int32_t mag = r.sn(4);
    r.p += r.u8();
    // Pixels per DVI unit. num / den is in units of 10^-7 metre, 254000 of them to the inch, and
    // mag is in thousandths, which gives 254000000.
    double conv = (double)num * opt.dpi * mag / (den * 254000000.0);
    // A negative option selects the limit by resolution: 3 pixels at 300 dpi, 6 at 600, 9 at 1200.
    int maxdrift = opt.maxdrift >= 0 ? opt.maxdrift
                 : opt.dpi <= 599 ? opt.dpi / 100 : opt.dpi <= 1198 ? opt.dpi / 200 + 3 : opt.dpi / 400 + 6;
    std::map<int32_t, Font> fonts;
    std::map<std::string, RefPkFont> pkcache;
    std::vector<Pbm> pages;

    auto fontdef = [&](int k) {
        int32_t n = (int32_t)r.un(k);
        r.sn(4);
        int32_t s = r.sn(4), dsz = r.sn(4);
        int a = r.u8(), l = r.u8();
        // The area part of the name is stepped over, and the font is looked up by name alone.
        std::string name(bytes.begin() + r.p + a, bytes.begin() + r.p + a + l);
        r.p += a + l;
        // Tested after the whole definition is read, so a repeated one is skipped with the reader
        // still in step.
        if (fonts.count(n)) return;
        // A font at its design size with mag 1000 gets the device resolution; scaled by 1.2 at 300
        // dpi it gets 360.
        int dpi = (int)(mag * (double)s * opt.dpi / (1000.0 * dsz) + 0.5);
        auto blank = opt.blankas.find(name);
        // A blank font takes its widths from the PK file named in blankas.
        std::string pkname = blank == opt.blankas.end() ? name : blank->second;
        std::string path = opt.pkdir + "/" + pkname + "." + std::to_string(dpi) + "pk";
        if (!pkcache.count(path)) {
            RefPkFont f;
            if (!readpkfont(path, f))
                throw std::runtime_error("reference renderer: no " + path);
            pkcache[path] = std::move(f);
        }
        fonts[n] = Font{&pkcache[path], s, blank != opt.blankas.end()};
    };

    for (;;) {
        int c = r.u8();
        if (c == 248) break;
        if (c == 138) continue;
        if (c >= 243 && c <= 246) { fontdef(c - 242); continue; }
        // Specials between pages are skipped and not recorded.
        if (c >= 239 && c <= 242) { r.p += c == 242 ? r.sn(4) : r.un(c - 238); continue; }
        if (c != 139) throw std::runtime_error("reference renderer: expected bop");
        // Ten page counters and the pointer to the previous page, four bytes each.
        r.p += 44;

        Page pg;
        // 4736286.72 is the number of scaled points in an inch, 72.27 * 65536.
        double pw = opt.paperw / 4736286.72 * opt.dpi, ph = opt.paperh / 4736286.72 * opt.dpi;
        pg.bm.width = (int)(pw + 0.5);
        pg.bm.height = (int)(ph + 0.5);
        pg.bm.bits.assign((size_t)pg.bm.width * pg.bm.height, 0);
        // The DVI origin lies one inch in from the left and top edges.
        pg.ox = opt.dpi;
        pg.oy = opt.dpi;

        int32_t h = (int32_t)(opt.dpi / conv * opt.hoffset / 4736286.72);
        int32_t v = (int32_t)(opt.dpi / conv * opt.voffset / 4736286.72);
        int32_t w = 0, x = 0, y = 0, z = 0;
        int32_t hh = roundpix(h * conv), vv = roundpix(v * conv);
        // 0.025 inch in DVI units. hlimit shares it until a font is selected.
        int32_t vlimit = (int32_t)(opt.dpi * 0.025 / conv);
        int32_t hlimit = vlimit;
        Font *cur = nullptr;
        struct St { int32_t hh, vv, h, v, w, x, y, z; };
        std::vector<St> st;

        auto hdrift = [&] {
            int32_t rr = roundpix(h * conv);
            // With maxdrift 3, an exact position of 100 pulls hh from 95 to 97.
            if (rr - hh > maxdrift) hh = rr - maxdrift;
            else if (hh - rr > maxdrift) hh = rr + maxdrift;
        };
        auto vdrift = [&] {
            int32_t rr = roundpix(v * conv);
            if (rr - vv > maxdrift) vv = rr - maxdrift;
            else if (vv - rr > maxdrift) vv = rr + maxdrift;
        };
        auto hmove = [&](int32_t dd) {
            h += dd;
            // Small moves add their own rounded width, so equal gaps come out equal in pixels, and
            // drift is then held in check. A move right of a sixth of the font size or more, or
            // left by about the whole size or more, rounds the exact position afresh.
            if (-6 * hlimit < dd && dd < hlimit) { hh += roundpix(dd * conv); hdrift(); }
            else hh = roundpix(h * conv);
        };
        auto vmove = [&](int32_t dd) {
            v += dd;
            if (-vlimit < dd && dd < vlimit) { vv += roundpix(dd * conv); vdrift(); }
            else vv = roundpix(v * conv);
        };
        auto character = [&](int code, bool advance) {
            if (!cur) throw std::runtime_error("reference renderer: no font");
            const RefGlyph &g = cur->pk->glyphs[code];
            // Row voff is the row just above the baseline vv, so the top
            // row is device row vv - voff - 1: glyphs stand on the line vv
            // as outline fonts do.
            if (g.present && !cur->blank)
                for (int j = 0; j < g.h; j++)
                    for (int i = 0; i < g.w; i++)
                        if (g.bits[(size_t)j * g.w + i])
                            pg.set(pg.ox + hh - g.hoff + i, pg.oy + vv - g.voff - 1 + j);
            if (advance) {
                // The exact width and the pixel width differ a little, and the error adds up along
                // a word until hdrift limits it.
                h += refscale(g.tfm, cur->scaled);
                hh += g.pixelwidth;
            }
            hdrift();
        };
        for (;;) {
            c = r.u8();
            if (c < 128) { character(c, true); continue; }
            if (c == 128 || c == 133) { character(r.u8(), c == 128); continue; }
            if (c == 132 || c == 137) {
                int32_t a = r.sn(4), b = r.sn(4);
                int32_t rw = 0;
                if (a > 0 && b > 0) {
                    // Rounds up, so a thin rule still gets a pixel: 2.1 becomes 3, while exactly 2
                    // stays 2.
                    rw = (int32_t)(b * conv + 0.9999999);
                    int32_t rh = (int32_t)(a * conv + 0.9999999);
                    // The bottom edge is the line vv: rows vv - rh .. vv - 1.
                    for (int j = 0; j < rh; j++)
                        for (int i = 0; i < rw; i++)
                            pg.set(pg.ox + hh + i, pg.oy + vv - 1 - j);
                }
                // A rule without positive sides draws nothing but still moves h by its width; hh
                // then moves through hdrift alone.
                if (c == 132) { h += b; hh += rw; hdrift(); }
                continue;
            }
            if (c == 138) continue;
            if (c == 140) break;
            // The font is not part of the saved state, so a pop leaves the current one in force.
            if (c == 141) { st.push_back({hh, vv, h, v, w, x, y, z}); continue; }
            if (c == 142) {
                St s = st.back(); st.pop_back();
                hh = s.hh; vv = s.vv; h = s.h; v = s.v; w = s.w; x = s.x; y = s.y; z = s.z;
                continue;
            }
            if (c >= 143 && c <= 146) { hmove(r.sn(c - 142)); continue; }
            if (c == 147) { hmove(w); continue; }
            if (c >= 148 && c <= 151) { w = r.sn(c - 147); hmove(w); continue; }
            if (c == 152) { hmove(x); continue; }
            if (c >= 153 && c <= 156) { x = r.sn(c - 152); hmove(x); continue; }
            if (c >= 157 && c <= 160) { vmove(r.sn(c - 156)); continue; }
            if (c == 161) { vmove(y); continue; }
            if (c >= 162 && c <= 165) { y = r.sn(c - 161); vmove(y); continue; }
            if (c == 166) { vmove(z); continue; }
            if (c >= 167 && c <= 170) { z = r.sn(c - 166); vmove(z); continue; }
            if (c >= 171 && c <= 238) {
                // 171 to 234 hold the font number in the command itself; 235 to 238 are followed
                // by 1 to 4 bytes of it. A number without a definition makes at throw.
                int32_t n = c <= 234 ? c - 171 : (int32_t)r.un(c - 234);
                cur = &fonts.at(n);
                hlimit = cur->scaled / 6;
                continue;
            }
            if (c >= 239 && c <= 242) {
                int32_t n = c == 242 ? r.sn(4) : (int32_t)r.un(c - 238);
                // Checked before the text is copied, since the copy below does no bounds test of
                // its own.
                if (n < 0 || r.p + (size_t)n > bytes.size())
                    throw std::runtime_error("reference renderer: special past the end");
                // The page index counts from 0, and the position is in pixels from the DVI origin,
                // without the one-inch margin.
                if (opt.specials)
                    opt.specials->push_back({(int)pages.size(), hh, vv,
                                             std::string(bytes.begin() + r.p, bytes.begin() + r.p + n)});
                r.p += n;
                continue;
            }
            if (c >= 243 && c <= 246) { fontdef(c - 242); continue; }
            throw std::runtime_error("reference renderer: unexpected command " + std::to_string(c));
        }
        pages.push_back(std::move(pg.bm));
    }
    return pages;
}

// Stored bitmap records built by hand, the way the PK loader leaves them
// (flag byte, geometry fields, raster), with the raster as a plain bitmap
// (dyn_f 14), and a reader of the compressed byte code written from its
// table, independent of the encoder.
#ifndef TROVIX_TESTS_GLYPHRECORD_H
#define TROVIX_TESTS_GLYPHRECORD_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// A bitmap: h rows of (w + 7) / 8 bytes, leftmost pixel in the top bit.
struct Bitmap {
    int w = 0, h = 0;
    std::vector<uint8_t> bytes;
    int rowbytes() const { return (w + 7) / 8; }
};

// The PK forms, by the flag byte's low bits.
enum GlyphForm { FORM_SHORT = 0, FORM_EXTENDED = 4, FORM_LONG = 7 };

inline void putbe(std::vector<uint8_t> &v, int64_t x, int n)
{
    for (int i = n - 1; i >= 0; i--)
        v.push_back((uint8_t)(x >> (8 * i)));
}

// Memory the code under test may keep pointers into for the rest of the
// run, as the font tables do in the program: kept reachable to the end.
inline void retain(const void *p)
{
    static std::vector<const void *> *kept = new std::vector<const void *>;
    kept->push_back(p);
}

// A record in its own malloc'd block, as the loader allocates packets
// over 240 bytes, so the code under test may free it.
inline uint8_t *glyphrecord(const Bitmap &b, GlyphForm form = FORM_SHORT,
                            int hoffset = 0, int voffset = 0)
{
    std::vector<uint8_t> r;
    r.push_back((uint8_t)(0xE0 | form));        // dyn_f 14
    int n = form == FORM_SHORT ? 1 : form == FORM_EXTENDED ? 2 : 4;
    putbe(r, b.w, n);
    putbe(r, b.h, n);
    putbe(r, hoffset, n);
    putbe(r, voffset, n);
    int bit = 0;
    uint8_t acc = 0;
    for (int y = 0; y < b.h; y++)
        for (int x = 0; x < b.w; x++) {
            int on = (b.bytes[(size_t)y * b.rowbytes() + x / 8] >> (7 - x % 8)) & 1;
            acc = (uint8_t)(acc | (on << (7 - bit)));
            if (++bit == 8) {
                r.push_back(acc);
                acc = 0;
                bit = 0;
            }
        }
    if (bit)
        r.push_back(acc);
    uint8_t *p = (uint8_t *)malloc(r.size());
    memcpy(p, r.data(), r.size());
    retain(p);
    return p;
}

// Bytes from a hexadecimal text such as "C000 FF".
inline std::vector<uint8_t> hexbytes(const std::string &s)
{
    std::vector<uint8_t> v;
    int hi = -1;
    for (char ch : s) {
        int d = ch >= '0' && ch <= '9' ? ch - '0'
              : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
              : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : -1;
        if (d < 0)
            continue;
        if (hi < 0) {
            hi = d;
        } else {
            v.push_back((uint8_t)(hi * 16 + d));
            hi = -1;
        }
    }
    return v;
}

inline std::string hextext(const uint8_t *p, size_t n)
{
    static const char dig[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += dig[p[i] >> 4];
        s += dig[p[i] & 15];
    }
    return s;
}

// Decodes the byte code of a character of B bytes by h rows.  Returns the
// rows, or sets err on a malformed code stream (overrun, a repeat inside a
// row, an unknown code, codes left over, rows missing).
inline std::vector<uint8_t> decodebytecode(const uint8_t *code, size_t len,
                                           int B, int h, std::string *err)
{
    auto shl = [](uint8_t a) -> uint8_t {
        return a == 0 ? 0x01 : a == 0xFF ? 0xFE : (uint8_t)(((a << 1) & 0xFF) | (a & 1));
    };
    auto shr = [](uint8_t a) -> uint8_t {
        return a == 0 ? 0x80 : a == 0xFF ? 0x7F : (uint8_t)((a >> 1) | (a & 0x80));
    };
    std::vector<uint8_t> out, prev((size_t)B, 0), cur;
    size_t i = 0;
    int rows = 0;
    auto fail = [&](const char *m) { *err = m; return std::vector<uint8_t>(); };
    while (rows < h) {
        if (i >= len)
            return fail("codes end before the last row");
        int c = code[i];
        if (c >= 162 && c <= 179) {
            i++;
            for (int n = c - 161; n > 0; n--, rows++)
                out.insert(out.end(), prev.begin(), prev.end());
            if (rows > h)
                return fail("repeated past the last row");
            continue;
        }
        cur = prev;
        int pos = 0;
        bool end = false;
        while (!end) {
            if (i >= len)
                return fail("codes end inside a row");
            c = code[i++];
            int lit = 0, fill = -1, shift = 0, k = 0, n = 0;
            if (c <= 35) { k = c % 18; lit = 1; end = c >= 18; }
            else if (c <= 71) { lit = (c - 36) % 18 + 1; end = c >= 54; }
            else if (c <= 107) { k = (c - 72) % 18; shift = -1; end = c >= 90; }
            else if (c <= 143) { k = (c - 108) % 18; shift = 1; end = c >= 126; }
            else if (c <= 161) { k = c - 143; }
            else if (c <= 179) return fail("repeat inside a row");
            else if (c <= 197) { fill = 0xFF; n = c - 179; }
            else if (c <= 215) { fill = 0x00; n = c - 197; }
            else if (c <= 251) { k = (c - 216) % 18; lit = 2; end = c >= 234; }
            else if (c == 252) { end = true; }
            else return fail("code 253 to 255");
            pos += k;
            if (pos + lit + n + (shift ? 1 : 0) > B)
                return fail("row overrun");
            if (i + lit > len)
                return fail("literal bytes missing");
            for (int j = 0; j < lit; j++)
                cur[pos++] = code[i++];
            for (int j = 0; j < n; j++)
                cur[pos++] = (uint8_t)fill;
            if (shift) {
                cur[pos] = shift < 0 ? shl(prev[pos]) : shr(prev[pos]);
                pos++;
            }
        }
        out.insert(out.end(), cur.begin(), cur.end());
        prev = cur;
        rows++;
    }
    if (i != len)
        return fail("codes left after the last row");
    return out;
}

#endif

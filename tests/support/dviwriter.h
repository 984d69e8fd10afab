// Writes DVI files command by command, so a test builds exactly the file
// it needs.  Numbers are written big-endian as the format wants.
#ifndef TROVIX_TESTS_DVIWRITER_H
#define TROVIX_TESTS_DVIWRITER_H

#include <cstdint>
#include <string>
#include <vector>

struct DviWriter {
    std::vector<uint8_t> bytes;
    int32_t lastbop = -1;           // position of the last bop, for the chain
    int pages = 0;

    // TeX's usual units: numerator 25400000, denominator 473628672;
    // magnification 1000.
    DviWriter &pre(int32_t magnification = 1000, const std::string &comment = " test",
                   int32_t numerator = 25400000, int32_t denominator = 473628672,
                   int id = 2);
    DviWriter &bop(int32_t count0, int32_t count1 = 0);
    DviWriter &eop();
    DviWriter &fontdef(int32_t fontnum, const std::string &fontname,
                       int32_t scaled = 10 << 16, int32_t design = 10 << 16,
                       int32_t checksum = 0, const std::string &area = "",
                       int bytes = 0);          // 0: smallest fnt_def form
    DviWriter &font(int32_t fontnum);           // fnt_num_k or fnt1..fnt4
    DviWriter &set(int c);                      // set_char or set1
    DviWriter &put(int c);                      // put1
    DviWriter &text(const std::string &s);      // set each character
    DviWriter &rule(int32_t height, int32_t width, bool advance = true);
    DviWriter &push();
    DviWriter &pop();
    DviWriter &right(int32_t d);                // right4
    DviWriter &down(int32_t d);                 // down4
    DviWriter &w(int32_t d);                    // w4 (sets w)
    DviWriter &w0();
    DviWriter &x(int32_t d);
    DviWriter &x0();
    DviWriter &y(int32_t d);
    DviWriter &y0();
    DviWriter &z(int32_t d);
    DviWriter &z0();
    DviWriter &special(const std::string &s);   // xxx1 or xxx4
    DviWriter &nop();
    DviWriter &post();                          // postamble and trailer
    DviWriter &raw(std::initializer_list<int> b);
    DviWriter &u8(int v);
    DviWriter &be(int32_t v, int n);            // n bytes, big-endian

    void save(const std::string &path) const;
};

// DVI units of TeX's usual preamble: 2^-16 pt.  One inch is 72.27 pt.
inline int32_t dvi_pt(double pt) { return (int32_t)(pt * 65536.0 + 0.5); }
inline int32_t dvi_in(double in) { return (int32_t)(in * 72.27 * 65536.0 + 0.5); }

#endif

// Writes TeX font metric files, so a test builds exactly the metrics it
// needs.  The lengths in the file are made consistent with the tables;
// malformed files are made by patching the bytes afterwards.
#ifndef TROVIX_TESTS_TFMWRITER_H
#define TROVIX_TESTS_TFMWRITER_H

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Byte offsets of the twelve lengths at the start of a TFM file.
enum {
    TFM_LF = 0, TFM_LH = 2, TFM_BC = 4, TFM_EC = 6, TFM_NW = 8, TFM_NH = 10,
    TFM_ND = 12, TFM_NI = 14, TFM_NL = 16, TFM_NK = 18, TFM_NE = 20, TFM_NP = 22,
    TFM_HEADER = 24
};

struct TfmWriter {
    int32_t checksum = 0;
    int32_t designsize = 10 << 20;          // fix_word, points
    int extraheader = 0;                    // header words after the two read
    std::vector<int32_t> widths{0};         // the width table; entry 0 is 0
    std::vector<int32_t> heights{0, 7 << 17}, depths{0, 1 << 17};
    int32_t slant = 0;                      // the first parameter
    std::map<int, std::array<uint8_t, 4>> info;     // char_info by code

    // Gives code c the width w (a fix_word); equal widths share an entry.
    TfmWriter &character(int c, int32_t w);
    // Sets code c's four char_info bytes exactly.
    TfmWriter &charinfo(int c, uint8_t wi, uint8_t hd = 0, uint8_t it = 0, uint8_t rem = 0);

    // bc..ec span the codes given; codes in between get zero char_info.
    std::vector<uint8_t> bytes() const;
    void save(const std::string &path) const;
};

// Big-endian 16-bit value at a byte offset (for patching lengths).
void tfmput16(std::vector<uint8_t> &b, size_t at, int v);

// The width of each code of a TFM file as a fix_word; -1 where the font
// has no character.
std::vector<int32_t> tfmwidths(const std::string &path);

// A width of p points in a font of design size 10pt, as a fix_word.
inline int32_t tfm_pt(double p) { return (int32_t)(p / 10.0 * (1 << 20) + 0.5); }

#endif

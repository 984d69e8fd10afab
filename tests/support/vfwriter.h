// Writes virtual font files: a preamble, font definitions and character
// packets whose DVI commands are built with DviWriter.
#ifndef TROVIX_TESTS_VFWRITER_H
#define TROVIX_TESTS_VFWRITER_H

#include <cstdint>
#include <string>
#include <vector>
#include "support/dviwriter.h"

struct VfWriter {
    std::vector<uint8_t> bytes;

    VfWriter &pre(int32_t checksum = 0, int32_t designsize = 10 << 20,
                  const std::string &comment = "test");
    // scaled and design are fix_words; scaled is relative to the virtual
    // font's own size (1 << 20: the same size).
    VfWriter &fontdef(int32_t fontnum, const std::string &name, int32_t scaled = 1 << 20,
                      int32_t design = 10 << 20, int32_t checksum = 0,
                      const std::string &area = "", int nbytes = 0);
    // The short form when code, width and length allow it, unless longform.
    VfWriter &packet(int32_t code, int32_t tfm, const std::vector<uint8_t> &dvi,
                     bool longform = false);
    VfWriter &packet(int32_t code, int32_t tfm, const DviWriter &dvi, bool longform = false)
    {
        return packet(code, tfm, dvi.bytes, longform);
    }
    VfWriter &post();
    VfWriter &u8(int v);
    VfWriter &be(int32_t v, int n);

    void save(const std::string &path) const;
};

#endif

// Decoding a PK raster into rows of 16-bit words, high byte first.
#ifndef TROVIX_FONTS_UNPACK_H
#define TROVIX_FONTS_UNPACK_H

#include <cstdint>

// Decodes into a zeroed buffer of 2 * ceil(w/16) * h bytes; returns the
// number of packed bytes consumed.  limit bounds the packed data read.
int32_t unpack(const uint8_t *pack, uint16_t *out, int32_t w, int32_t h,
               int flagbyte, const uint8_t *limit);

#endif

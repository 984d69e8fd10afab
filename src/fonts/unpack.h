// Decoding a PK raster into rows of 16-bit words, high byte first.
#ifndef TROVIX_FONTS_UNPACK_H
#define TROVIX_FONTS_UNPACK_H

#include <cstdint>

// Decodes the packed raster at pack (the bytes after the character header)
// into a zeroed buffer of 2 * ceil(w/16) * h bytes: rows top to bottom, each
// ceil(w/16) words stored high byte first, the leftmost pixel in the top
// bit, 1 for black.  Returns the number of whole packed bytes consumed.
//
// limit is the end of the packed data; reading past it is fatal.  A null
// limit trusts the data: loadfont decodes every raster it stores once
// against its packet's end, so stored rasters may be decoded without one.
// A null out decodes without storing anything (that check).
int32_t unpack(const uint8_t *pack, uint16_t *out, int32_t w, int32_t h,
               int flagbyte, const uint8_t *limit);
void resetunpack(void);

// A stored bitmap record is the PK flag byte, four geometry fields (width,
// height, horizontal and vertical offset) in one of the three PK forms,
// then the raster; the compressor puts a 4-byte length and its byte code
// in place of the raster.

// The geometry fields of a record.
struct glyphhead {
    int32_t w, h, hoff, voff;
    int32_t hdrlen;             // 4, 8 or 16 bytes after the flag byte
};

// Bytes of the four geometry fields that follow flag byte flag.
static inline int glyphheadlen(int flag)
{
    int form = flag & 7;
    return form < 4 ? 4 : form < 7 ? 8 : 16;
}

void readglyphhead(const uint8_t *rec, glyphhead *g);

// Bytes of the decoded raster of a w x h character: 2 * ceil(w/16) * h.
// Sizes no sane font has are fatal, so callers never overflow.
int32_t decodedsize(int32_t w, int32_t h);

#endif

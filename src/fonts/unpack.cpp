// STUB: being written.
#include "fonts/unpack.h"
int32_t unpack(const uint8_t *pack, uint16_t *out, int32_t w, int32_t h,
               int flagbyte, const uint8_t *limit) { return 0; }

// Arithmetic on dimensions: the fixed-point product a * b / 2^20 of TFM and
// virtual-font dimensions, and doubles brought back to 32 bits.
#ifndef TROVIX_DVI_SCALEWIDTH_H
#define TROVIX_DVI_SCALEWIDTH_H

#include <cstdint>

int32_t scalewidth(int32_t a, int32_t b);

// x truncated toward zero; values out of range, which hostile files can
// make, stick at the ends (NaN gives 0) instead of being undefined.
int32_t toint32(double x);

#endif

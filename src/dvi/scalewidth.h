// The fixed-point product a * b / 2^20 of TFM and virtual-font dimensions.
#ifndef TROVIX_DVI_SCALEWIDTH_H
#define TROVIX_DVI_SCALEWIDTH_H

#include <cstdint>

int32_t scalewidth(int32_t a, int32_t b);

#endif

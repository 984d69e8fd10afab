// STUB: being written.
#include "dvi/scalewidth.h"
int32_t scalewidth(int32_t a, int32_t b) { return 0; }

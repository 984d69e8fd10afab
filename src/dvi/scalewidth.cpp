// The fixed-point product a * b / 2^20.  TFM and virtual-font dimensions
// are fractions of the design size in units of 2^-20; multiplied by a
// font's scaled size they become DVI units.  The product is formed from
// 15-bit halves so that it never needs more than 32 bits for the values
// fonts really hold, and the truncations of the partial products are part
// of the result: every width in the program must come out the same.
#include "dvi/scalewidth.h"

// Works on magnitudes in 64 bits: for arguments where the 32-bit
// computation stays in range the results are identical, and hostile
// values merely wrap instead of overflowing.
static int64_t scalemagnitude(uint32_t a, uint32_t b)
{
    int64_t al = a & 077777, ah = a >> 15;
    int64_t bl = b & 077777, bh = b >> 15;
    int64_t t = ((al * bl) >> 15) + ah * bl + al * bh;
    return (t >> 5) + ((ah * bh) << 10);
}

int32_t scalewidth(int32_t a, int32_t b)
{
    bool negative = (a < 0) != (b < 0);
    uint32_t ma = a < 0 ? 0u - (uint32_t)a : (uint32_t)a;
    uint32_t mb = b < 0 ? 0u - (uint32_t)b : (uint32_t)b;
    int64_t r = scalemagnitude(ma, mb);
    uint32_t bits = (uint32_t)(uint64_t)r;
    if (negative)
        bits = 0u - bits;
    return (int32_t)bits;
}

int32_t toint32(double x)
{
    if (!(x == x))
        return 0;
    if (x >= 2147483647.0)
        return INT32_MAX;
    if (x <= -2147483648.0)
        return INT32_MIN;
    return (int32_t)x;
}

// Resolutions are used as wanted until magstep snapping is built.
#include "fonts/dpicheck.h"

unsigned dpicheck(unsigned dpi)
{
    return dpi;
}

// The bounding box is not computed yet: -E documents are written as plain
// documents, with the warning that they could not be made EPSF.
#include "output/bbox.h"

char *findbb(void)
{
    return nullptr;
}

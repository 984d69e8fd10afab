// The bounding box of a one-page document, for EPSF output.
#ifndef TROVIX_OUTPUT_BBOX_H
#define TROVIX_OUTPUT_BBOX_H

#include <cstdint>

void resetbbox(void);
char *findbb(void);             // "llx lly urx ury" in points, at nextstring
void bbdopage(void);            // collects the box of the page being read
void bbtfmload(int32_t fontnum);

#endif

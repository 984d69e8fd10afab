// The page interpreter: pixel positions, drift, virtual characters.
#ifndef TROVIX_DVI_DOPAGE_H
#define TROVIX_DVI_DOPAGE_H

#include <cstdint>

extern int32_t hh, vv;          // where the next object goes, device pixels

enum { STACKSIZE = 100 };
struct dvistackframe {
    int32_t hh, vv, h, v, w, x, y, z;
};
extern dvistackframe stack[STACKSIZE];  // the page interpreter's push and pop

// The next object goes at h, v (device pixels): for code that places
// objects outside the page walk.
void setpagepos(int32_t h, int32_t v);
void dopage(void);
void resetdopage(void);

#endif

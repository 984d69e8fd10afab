// STUB: being written.
#include "fonts/loadfont.h"
#include <cstdlib>
FILE *pkfile;
int flib;
char name[256];
uint8_t *raster;
int32_t bytesleft;
int pkopen(fontdesc *fd) { return 0; }
void loadfont(fontdesc *fd) {}
int pkbyte(void) { return 0; }
int32_t pkquad(void) { return 0; }
int32_t pktrio(void) { return 0; }
void badpk(const char *s) { exit(1); }
void lectureuser(void) {}

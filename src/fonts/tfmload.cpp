// STUB: being written.
#include "fonts/tfmload.h"
FILE *tfmfile;
void tfmopen(fontdesc *fd) {}
int tfmbyte(void) { return 0; }
unsigned tfm16(void) { return 0; }
int32_t tfm32(void) { return 0; }
int tfmload(fontdesc *fd) { return 0; }

// STUB: being written.
#include "fonts/repack.h"
uint8_t *tempstore, *tsp, *tsend;
int32_t tslen;
uint8_t *mraster;
int32_t mbytesleft;
void repack(chardesc *cp) {}
void dochar(const uint8_t *rast, int32_t bytesperrow, int32_t height) {}
void addts(uint8_t c) {}
uint8_t *makecopy(const uint8_t *from, int32_t len, uint8_t *to) { return to; }
int32_t getlong(const uint8_t *a) { return 0; }
void was_putlong(uint8_t *a, int32_t i) {}
uint8_t *getmraster(int32_t n) { return nullptr; }

// The compressed byte code of bitmap characters.
#ifndef TROVIX_FONTS_REPACK_H
#define TROVIX_FONTS_REPACK_H

#include <cstdint>
#include "dvi/records.h"

// The encoder's working buffers, written by its functions alone.
extern uint8_t *tempstore, *tsp, *tsend;        // a character's code, as made
extern int32_t tslen;                           // tempstore's size
extern uint8_t *mraster;        // decoded-raster buffer, shared with download
extern int32_t mbytesleft;      // its size

void repack(chardesc *cp);
void startcode(void);           // a character's code starts at tempstore
void resetrepack(void);
void dochar(const uint8_t *rast, int32_t bytesperrow, int32_t height);
void addts(uint8_t c);
uint8_t *makecopy(const uint8_t *from, int32_t len, uint8_t *to);
int32_t getlong(const uint8_t *a);
void was_putlong(uint8_t *a, int32_t i);
uint8_t *getmraster(int32_t n);  // a zeroed buffer of at least n bytes

#endif

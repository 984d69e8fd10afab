// Loading PK bitmap fonts into raster memory.
#ifndef TROVIX_FONTS_LOADFONT_H
#define TROVIX_FONTS_LOADFONT_H

#include <cstdint>
#include <cstdio>
#include "dvi/records.h"

extern FILE *pkfile;
extern int flib;                // pkfile is a font library stream
extern char name[256];          // the PK file or library member being read
extern uint8_t *raster;         // free part of the current raster block
extern int32_t bytesleft;       // its free bytes

enum { RASTERCHUNK = 8192, SMALLPACKET = 240 };

// The largest decoded bitmap a character may have, in bytes; a PK file
// announcing more is refused as malformed.
enum { MAXCHARBYTES = 1 << 24 };

int pkopen(fontdesc *fd);
void loadfont(fontdesc *fd);
int pkbyte(void);
int32_t pkquad(void);
int32_t pktrio(void);
[[noreturn]] void badpk(const char *s);
void lectureuser(void);

#endif

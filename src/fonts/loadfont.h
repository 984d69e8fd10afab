// Loading PK bitmap fonts into raster memory.
#ifndef TROVIX_FONTS_LOADFONT_H
#define TROVIX_FONTS_LOADFONT_H

#include <cstdint>
#include <cstdio>
#include "dvi/records.h"

// The loader's state, written by its own functions alone.
extern FILE *pkfile;            // the PK stream being read
extern int flib;                // pkfile is a font library stream
extern char name[256];          // the PK file or library member being read
extern uint8_t *raster;         // free part of the current raster block
extern int32_t bytesleft;       // its free bytes

enum { RASTERCHUNK = 8192, SMALLPACKET = 240 };

// The largest decoded bitmap a character may have, in bytes; a PK file
// announcing more is refused as malformed.
enum { MAXCHARBYTES = 1 << 24 };

// n bytes of raster memory: from the current 8192-byte block, or from a
// new one, abandoning the old block's tail; a request over 240 bytes that
// the block cannot hold, or any request over 240 bytes with ownlarge set,
// gets an allocation of its own, which may later be freed.
uint8_t *rasteralloc(int32_t n, int ownlarge);
// The next allocation from the current block at an even address.
void alignraster(void);
// The next allocation starts a new block; the current one's tail is left.
void endrasterblock(void);

// The stream about to become pkfile is a font library's member, named
// label in reports.
void pklibrarymember(const char *label);

int pkopen(fontdesc *fd);
void loadfont(fontdesc *fd);
// The next n bytes of pkfile (1 to 4), as binread gives them.
int32_t pkread(int n);
[[noreturn]] void badpk(const char *s);
void lectureuser(void);

// A character of font f that the prescan met without a raster: counted
// when no file was found for the font.
void noteblank(fontdesc *f, const chardesc *cd);
// At the end of the run, one line naming the fonts not found, with the
// number of different characters of each left blank; their number.
int reportmissingfonts(void);
void resetloadfont(void);

#endif

// Sets up the DVI reader's process-wide state for unit tests: a DVI file
// written with DviWriter opened as dvifile, and fonts built by hand so
// that no font loader is needed.
#ifndef TROVIX_TESTS_DVISTATE_H
#define TROVIX_TESTS_DVISTATE_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include "dvi/records.h"
#include "support/dviwriter.h"
#include "support/runner.h"

// Clears fonts, font numbers, sections and the page-selection settings,
// and gives the run a fresh string pool.  quiet is set.
void resetdvistate();

// Saves the file into dir and opens it as dvifile ("rb").
void opendvi(const DviWriter &w, const TempDir &dir, const std::string &name = "t.dvi");
void opendvibytes(std::initializer_list<int> bytes, const TempDir &dir);

// A font at the front of fonthead, as a loader would leave it, so that the
// DVI file's definition of the same name and size binds to it.
fontdesc *handfont(const char *name, int32_t scaled = 10 << 16,
                   int loadstate = LS_REAL, int charslots = 1);

// A short-form packed record (flag byte 0) of w x h pixels, raster zero.
uint8_t *bitmaprecord(int w, int h);

// A virtual character's packet: 2-byte length, then the commands.
uint8_t *vfpacket(std::initializer_list<int> commands);

// A fontmap entry binding number fontnum to desc, in front of next.
fontmap *mapentry(int32_t fontnum, fontdesc *desc, fontmap *next = nullptr);

#endif

// Scanning one page of the prescan: charging fonts and characters.
#ifndef TROVIX_DVI_SCANPAGE_H
#define TROVIX_DVI_SCANPAGE_H

#include <vector>
#include "dvi/records.h"

// Printer memory, charged as the pages are scanned and as what they take
// in (header files, the fonts of figures) is found.
extern int32_t swmem;           // the printer's memory for fonts (-m, "m")
extern int32_t fontmem;         // memory left for the section being built
extern int32_t pagecost;        // memory the page being scanned takes
extern int32_t firstboploc;     // where the first page scanned begins
void opensectionmemory(int32_t mem);    // a new section has mem bytes
void chargememory(int64_t cost);        // fontmem down by cost, never wrapping
void chargepage(int64_t n);             // pagecost up by n, held in 32 bits
// A header file takes memory before the sections are cut: from the printer's
// memory too, while there is any.  Once the configuration is read, what the
// headers took so far comes off the printer's memory (settleprintermemory).
void chargeheadermemory(int32_t cost);
void settleprintermemory(void);

int scanpage(void);             // 0 does not fit, 1 fits, 2 alone and too big
int prescanchar(fontdesc *f, chardesc *cd);     // cd is a character of f
int preselectfont(fontdesc *f);
void resetscanpage(void);

// The characters marked CH_PAGE since the marks were last taken, with
// their fonts, so that accepting a page visits them alone.  A walker
// takes the marks it is done with out of the list.
struct pagemark {
    fontdesc *font;
    chardesc *cd;
};
extern std::vector<pagemark> pagemarks; // written by the scanner and takemarks

// Takes the marks of bitmap fonts out of the list; with tosection, the
// characters they mark for the page become the section's.
void takemarks(bool tosection);

#endif

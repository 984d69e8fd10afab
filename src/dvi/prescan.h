// The prescan: preamble, page selection, font memory and sections.
#ifndef TROVIX_DVI_PRESCAN_H
#define TROVIX_DVI_PRESCAN_H

#include <cstdint>
#include "dvi/records.h"

// The state of the prescan, all of it written here (prescan.cpp) unless a
// comment names the function of another module that writes it.
extern int32_t num, den;                // the preamble's unit fraction
extern int32_t mag;                     // the run's magnification (runmag)
extern double conv, vconv, alpha;       // DVI units to pixels; fix_word to DVI
extern int32_t fsizetol;                // sizes this close (DVI units) are one
extern char preamblecomment[256];       // the preamble's comment
extern int32_t pagenum;                 // TeX's \count0 of the page being read
extern int32_t pagecount;               // pages of the section being built
extern int32_t firstmatch, lastmatch;   // the -p and -l pages met, from -1
extern sectionrec *sections;            // the sections, in document order

// Each reading of the pages keeps its own counts for the page selection:
// how often the -p and the -l page have been met (from -1), and how many
// pages it has passed, for the numbers given with "=".
struct pagecounts {
    int32_t *firstmatch, *lastmatch;
    int32_t position;
};

// The pages the prescan selected, in all its sections, copies not counted.
int32_t selectedpages(void);
// Reads the page's first count, just after its bop, into pagenum.
void readcount0(void);
// After skipnop: cmd must be a bop.  Reads the page's first count into
// pagenum and returns the position just after the bop.
int32_t nextbop(int cmd, pagecounts *pc);
// Reads up to the first selected page, skipping the ones before it; the
// file stands after that page's first count.  Returns its position.
int32_t skiptofirstpage(pagecounts *pc);
// Counts the page just read for -l; 1 when it is the last to convert.
int lastselected(pagecounts *pc);

// The conversions of DVI units with the fraction n / d at magnification
// m (the run's), at the run's resolutions: num, den, mag, conv, vconv,
// alpha and fsizetol.
void setunits(int32_t n, int32_t d, int32_t m);
// The conversions given outright: DVI units to pixels across and down,
// fix_word to DVI units, and the size tolerance.
void setconversions(double h, double v, double fixtodvi, int32_t tolerance);
void readpreamble(void);
void prescanpages(void);
void resetprescan(void);

#endif

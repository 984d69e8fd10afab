// The prescan: preamble, page selection, font memory and sections.
#ifndef TROVIX_DVI_PRESCAN_H
#define TROVIX_DVI_PRESCAN_H

#include <cstdint>
#include "dvi/records.h"

extern int32_t num, den;
extern double conv, vconv, alpha;
extern char preamblecomment[256];
extern int32_t pagenum;
extern int32_t fontmem;
extern int32_t pagecost;
extern int32_t pagecount;
extern int32_t firstboploc;
extern int32_t firstmatch, lastmatch;
extern sectionrec *sections;
extern int pprescan;                    // set while the pre-pass reads

// Each reading of the pages keeps its own counts for the page selection:
// how often the -p and the -l page have been met (from -1), and how many
// pages it has passed, for the numbers given with "=".
struct pagecounts {
    int32_t *firstmatch, *lastmatch;
    int32_t position;
};

// After skipnop: cmd must be a bop.  Reads the page's first count into
// pagenum and returns the position just after the bop.
int32_t nextbop(int cmd, pagecounts *pc);
// Reads up to the first selected page, skipping the ones before it; the
// file stands after that page's first count.  Returns its position.
int32_t skiptofirstpage(pagecounts *pc);
// Counts the page just read for -l; 1 when it is the last to convert.
int lastselected(pagecounts *pc);

void readpreamble(void);
void prescanpages(void);
void resetprescan(void);

#endif

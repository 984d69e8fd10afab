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

void readpreamble(void);
void prescanpages(void);
void resetprescan(void);

#endif

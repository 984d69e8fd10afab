// STUB: being written.
#include "dvi/prescan.h"
int32_t num, den;
double conv, vconv, alpha;
char preamblecomment[256];
int32_t pagenum, fontmem, pagecost, pagecount, firstboploc;
int32_t firstmatch = -1, lastmatch = -1;
sectionrec *sections;
int pprescan;
void readpreamble(void) {}
void prescanpages(void) {}

// STUB: being written.
#include "dvi/dviinput.h"
#include <cstdlib>
FILE *dvifile;
uint8_t *curpos, *curlim;
fontmap *ffont;
fontdesc *curfnt;
frame frames[MAXFRAME];
int dvibyte(void) { return 0; }
unsigned twobytes(void) { return 0; }
int32_t threebytes(void) { return 0; }
int signedbyte(void) { return 0; }
int signedpair(void) { return 0; }
int32_t signedtrio(void) { return 0; }
int32_t signedquad(void) { return 0; }
void skipover(int32_t n) {}
void abortpage(void) { exit(1); }

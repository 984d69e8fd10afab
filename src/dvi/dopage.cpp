// STUB: being written.
#include "dvi/dopage.h"
int32_t hh, vv;
dvistackframe stack[STACKSIZE];
void dopage(void) {}

// STUB: being written.
#include "dvi/dosection.h"
void dosection(sectionrec *s, int c) {}

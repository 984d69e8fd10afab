// Writing one section with its copies.
#ifndef TROVIX_DVI_DOSECTION_H
#define TROVIX_DVI_DOSECTION_H

#include "dvi/records.h"

void dosection(sectionrec *s, int c);
void resetdosection(void);

#endif

// The character-usage pre-pass (-a).
#ifndef TROVIX_DVI_PPRESCAN_H
#define TROVIX_DVI_PPRESCAN_H

#include "dvi/records.h"

// Reads the selected pages once and marks the characters they use in
// bitmap fonts (loadstate LS_MARKED, flags CH_DEFINED); pprescan is set
// meanwhile.  Afterwards the DVI file stands at its first byte.
extern int pprescan;            // set while the pre-pass reads; owned here

void pprescanpages(void);
void pscanpage(void);                   // one page, from its first command
void ppreselectfont(fontdesc *f);       // makes f current; loads or marks it
void resetpprescan(void);

#endif

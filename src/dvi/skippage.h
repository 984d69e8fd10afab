// Reading over a page that is not selected.
#ifndef TROVIX_DVI_SKIPPAGE_H
#define TROVIX_DVI_SKIPPAGE_H

void skippage(void);

// Handles a command that neither typesets nor selects a font: moves,
// rules, nop, push and pop are read over, specials go to predospecial
// with `scanning', font definitions to fontdef.  0 for any other command.
int skipcommand(int cmd, int scanning);

#endif

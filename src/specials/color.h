// Colour specials.
#ifndef TROVIX_SPECIALS_COLOR_H
#define TROVIX_SPECIALS_COLOR_H

void initcolor(void);
void bopcolor(int outtops);

#endif

// em: line, point and picture specials.
#ifndef TROVIX_SPECIALS_EMSPECIAL_H
#define TROVIX_SPECIALS_EMSPECIAL_H

void emclear(void);
void emspecial(char *p);     // the whole text of an em: special

#endif

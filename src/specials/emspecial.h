// em: line, point and picture specials.
#ifndef TROVIX_SPECIALS_EMSPECIAL_H
#define TROVIX_SPECIALS_EMSPECIAL_H

void emclear(void);

#endif

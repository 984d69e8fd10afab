// em: specials are not interpreted yet; there are no points to forget.
#include "specials/emspecial.h"

void emclear(void)
{
}

void emspecial(char *p)
{
    (void)p;
}

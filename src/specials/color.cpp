// Colour is not interpreted yet; pages print in black.
#include "specials/color.h"

void initcolor(void)
{
}

void bopcolor(int outtops)
{
    (void)outtops;
}

// Specials are not interpreted yet: their bytes are read and dropped, so
// the rest of the page is unaffected.
#include "specials/dospecial.h"
#include "dvi/dviinput.h"

int usesspecial;
int usescolor;

void resetdospecial(void)
{
    usesspecial = usescolor = 0;
}

void predospecial(int32_t numbytes, int scanning)
{
    (void)scanning;
    skipover(numbytes);
}

void dospecial(int32_t numbytes)
{
    skipover(numbytes);
}

void outbangspecials(void)
{
}

void specerror(const char *s)
{
    (void)s;
}

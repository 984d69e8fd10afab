// Font libraries are not read yet: no library ever holds a font, and an
// `L' configuration line only names the directory.
#include "fonts/flib.h"
#include "run/resident.h"

void fliload(void)
{
}

FILE *flisearch(const char *fontname, unsigned dpi)
{
    (void)fontname;
    (void)dpi;
    return nullptr;
}

void fliparse(char *path, char *names)
{
    (void)path;
    (void)names;
}

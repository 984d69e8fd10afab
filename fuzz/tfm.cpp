// Loads the file as the metric file of a font.
#include <cstring>
#include "fonts/tfmload.h"
#include "wrapper.h"

static void run(const std::string &, const char *file)
{
    static std::string base;
    static fontdesc fd;
    base = stem(file, ".tfm");
    memset(&fd, 0, sizeof fd);
    fd.name = (char *)base.c_str();
    fd.area = (char *)"";
    fd.dpi = fd.loadeddpi = 300;
    fd.scaledsize = fd.designsize = fixtodvi(10 << 20);
    tfmload(&fd);               // it closes the file it read
}

FUZZTARGET(run, ".tfm")

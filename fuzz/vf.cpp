// Loads the file as the virtual font of a 10pt font and binds the fonts
// it defines, as the prescan does at a font's first use.
#include <cstring>
#include "dvi/fontdef.h"
#include "dvi/prescan.h"
#include "fonts/tfmload.h"
#include "fonts/virtualfont.h"
#include "wrapper.h"

static void run(const std::string &, const char *file)
{
    int before = openfiles();
    static std::string base;
    static fontdesc fd;
    base = stem(file, ".vf");
    memset(&fd, 0, sizeof fd);
    fd.name = (char *)base.c_str();
    fd.area = (char *)"";
    // TeX's usual units at 300 dpi (as initialize() leaves the run),
    // given outright; no font is known yet.
    double dvitopixels = 25400000.0 * 300 / (473628672.0 * 254000.0);
    setconversions(dvitopixels, dvitopixels, 1.0 / 16, 66);
    fd.scaledsize = fd.designsize = fixtodvi(10 << 20);
    virtualfont(&fd);
    checkclosed(before);
}

FUZZTARGET(run, ".vf")

// Reads the file as the only font library and loads from it the fonts the
// seeds hold, at the resolutions they come in and one that rounds to them.
#include <cstring>
#include "dvi/fontdef.h"
#include "dvi/prescan.h"
#include "fonts/flib.h"
#include "fonts/loadfont.h"
#include "fonts/tfmload.h"
#include "wrapper.h"

static void run(const std::string &, const char *file)
{
    int before = openfiles();
    static fontdesc fd;
    static char fontname[16];
    // The input is the only library (its name is a full one, so the
    // library path plays no part), and no PK or metric file is found: a
    // 300 dpi run, as initialize() leaves it, that makes no font.
    static const std::string settings =     // the input's name never changes
        std::string("L ") + file + "\nP /nonexistent\nT /nonexistent\n";
    fuzzconfig(settings);
    fuzzoptions("-M");
    // TeX's usual units at 300 dpi, given outright.
    double dvitopixels = 25400000.0 * 300 / (473628672.0 * 254000.0);
    setconversions(dvitopixels, dvitopixels, 1.0 / 16, 66);
    fliload();
    const char *names[] = {"cmr10", "cmbx10"};
    const unsigned sizes[] = {300, 330, 600};
    for (const char *n : names)
        for (unsigned dpi : sizes) {
            memset(&fd, 0, sizeof fd);
            snprintf(fontname, sizeof fontname, "%s", n);
            fd.name = fontname;
            fd.area = (char *)"";
            fd.dpi = fd.loadeddpi = (uint16_t)dpi;
            fd.scaledsize = fd.designsize = fixtodvi(10 << 20);
            // Only fonts the library holds: a missing one would go on to
            // the font generator and the metric files.
            if (flisearch(fd.name, dpi))
                loadfont(&fd);
        }
    resetflib();
    checkclosed(before);
}

FUZZTARGET(run, ".fli")

// Reads the file as the only font library and loads from it the fonts the
// seeds hold, at the resolutions they come in and one that rounds to them.
#include <cstring>
#include "dvi/fontdef.h"
#include "dvi/prescan.h"
#include "fonts/flib.h"
#include "fonts/loadfont.h"
#include "fonts/tfmload.h"
#include "run/resident.h"
#include "wrapper.h"

static void run(const std::string &, const char *file)
{
    int before = openfiles();
    static fontdesc fd;
    static char fontname[16];
    fliname = newstring(file);
    flipath = newstring("");
    pkpath = tfmpath = newstring("/nonexistent");
    actualdpi = vactualdpi = 300;
    conv = 25400000.0 * 300 / (473628672.0 * 254000.0);
    alpha = 1.0 / 16;
    fsizetol = 66;
    dontmakefont = 1;
    compressed = 0;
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
            if (flisearch(fd.name, dpi)) {
                flib = 0;
                loadfont(&fd);
            }
        }
    resetflib();
    checkclosed(before);
}

FUZZTARGET(run, ".fli")

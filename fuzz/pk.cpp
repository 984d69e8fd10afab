// Loads the file as a PK font and sends every character it stores, as
// rows of pixels and compressed.
#include <cstring>
#include "fonts/download.h"
#include "fonts/loadfont.h"
#include "fonts/repack.h"
#include "fonts/tfmload.h"
#include "wrapper.h"

static void run(const std::string &, const char *file)
{
    static std::string base;
    static fontdesc fd;
    base = stem(file, ".300pk");
    memset(&fd, 0, sizeof fd);
    fd.name = (char *)base.c_str();
    fd.area = (char *)"";
    fd.dpi = fd.loadeddpi = 300;
    fd.scaledsize = fd.designsize = fixtodvi(10 << 20);
    actualdpi = vactualdpi = 300;
    dontmakefont = 1;
    compressed = 1;             // loaded as for -Z: large packets get their own memory
    loadfont(&fd);
    for (int c = 0; c < 256; c++) {
        chardesc *cd = &fd.chars[c];
        if (!cd->glyphdata)
            continue;
        downchar(cd, c);
        repack(cd);
        downchar(cd, c);
    }
}

FUZZTARGET(run, ".300pk")

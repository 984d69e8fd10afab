// Loads the file as a PK font and sends every character it stores, as
// rows of pixels and compressed.
#include <cstring>
#include "fonts/download.h"
#include "fonts/loadfont.h"
#include "fonts/repack.h"
#include "fonts/tfmload.h"
#include "fonts/unpack.h"
#include "wrapper.h"

// The largest character sent, in pixels: 512 by 512, a letter of over
// 120 pt at 300 dpi.
static const int64_t MAXSENT = 1 << 18;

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
    // 300 dpi, as initialize() leaves it; no font generator; loaded as
    // for -Z, where large packets get their own memory.
    fuzzoptions("-M", "-Z");
    loadfont(&fd);
    for (int c = 0; c < 256; c++) {
        chardesc *cd = &fd.chars[c];
        if (!cd->glyphdata)
            continue;
        // A few bytes of runs can make a character of megabytes; sending
        // one only repeats the same loops for seconds.  Such a character
        // has been checked by the load.
        glyphhead g;
        readglyphhead(cd->glyphdata, &g);
        if ((int64_t)g.w * g.h > MAXSENT)
            continue;
        downchar(cd, c);
        repack(cd);
        downchar(cd, c);
    }
}

FUZZTARGET(run, ".300pk")

// Reads the file as the header comments of an included figure, the way the
// prescan reads a psfile special's figure, then writes the section's table
// of the fonts it named as though all of them had been downloaded.
//
// The fonts of a small figure of our own are loaded first, as fonts of the
// DVI file, so that the input's comments find some of their fonts loaded.
#include "dvi/dviinput.h"
#include "dvi/fontdef.h"
#include "dvi/prescan.h"
#include "dvi/scanpage.h"
#include "output/finclude.h"
#include "wrapper.h"

// A DVI preamble with TeX's usual units, for the size conversions.
static const unsigned char preamble[] = {247, 2, 0x01, 0x83, 0x92, 0xc0, 0x1c, 0x3b,
                                         0x00, 0x00, 0x00, 0x00, 0x03, 0xe8, 0};

static const char known[] = "%!\n"
                            "%*Font: cmr10 9.96265 9.96265 00:\n"
                            "%*Font: cmr10 10 9.96265 00:\n"
                            "%*Font: cmbx10 9.96265 9.96265 00:\n";

static void readunits(void)
{
    usedvifile(fmemopen((void *)preamble, sizeof preamble, "rb"));
    readpreamble();
    fclose(dvifile);
    usedvifile(nullptr);
}

static void run(const std::string &, const char *file)
{
    // No font yet, and no generator for a font that is not there.
    fuzzoptions("-M");
    readunits();
    opensectionmemory(swmem);
    scanfontcomments(inputfile(known, ".known"));
    resetfinclude();
    scanfontcomments(file);
    int n = 1;
    for (fontdesc *f = fonthead; f; f = f->next) {
        f->inclflag = 1;
        f->psfontnum = (uint16_t)n++;
    }
    fonttableout();
}

FUZZTARGET(run, ".eps")

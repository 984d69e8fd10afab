// Reads the file as the header comments of an included figure, the way the
// prescan reads a psfile special's figure, then writes the section's table
// of the fonts it named as though all of them had been downloaded.
#include <cstring>
#include "dvi/dviinput.h"
#include "dvi/fontdef.h"
#include "dvi/prescan.h"
#include "output/finclude.h"
#include "wrapper.h"

// A DVI preamble with TeX's usual units, for the size conversions.
static const unsigned char preamble[] = {247, 2, 0x01, 0x83, 0x92, 0xc0, 0x1c, 0x3b,
                                         0x00, 0x00, 0x00, 0x00, 0x03, 0xe8, 0};

static void run(const std::string &, const char *file)
{
    fonthead = nullptr;
    ffont = nullptr;
    memset(baseFonts, 0, sizeof baseFonts);
    curfnt = nullptr;
    dontmakefont = 1;
    dvifile = fmemopen((void *)preamble, sizeof preamble, "rb");
    readpreamble();
    fclose(dvifile);
    dvifile = nullptr;
    fontmem = swmem;
    pagecost = 0;
    scanfontcomments(file);
    int n = 1;
    for (fontdesc *f = fonthead; f; f = f->next) {
        f->inclflag = 1;
        f->psfontnum = (uint16_t)n++;
    }
    fonttableout();
}

int main(int argc, char **argv) { return fuzzmain(argc, argv, run, ".eps"); }

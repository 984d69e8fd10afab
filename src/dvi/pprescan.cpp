// The character-usage pre-pass (-a): one reading of the selected pages,
// before the prescan, that marks which characters of bitmap fonts are used
// so that the loader keeps the rasters of those characters only.  Bitmap
// fonts are not loaded here; printer-resident and virtual fonts are, since
// the packets of virtual characters have to be read to see which real
// characters they typeset.  Nothing is written and no special takes effect.
#include "dvi/pprescan.h"
#include "dvi/dviinput.h"
#include "dvi/fontdef.h"
#include "dvi/prescan.h"
#include "fonts/virtualfont.h"
#include "run/resident.h"
#include "run/trovix.h"
#include "specials/dospecial.h"

int pprescan;

// The pass selects its pages with counts of its own, so the prescan that
// follows starts its counting afresh.
static int32_t passfirstmatch = -1, passlastmatch = -1;
static pagecounts counts = {&passfirstmatch, &passlastmatch, 0};

void resetpprescan(void)
{
    passfirstmatch = passlastmatch = -1;
    counts.position = 0;
    pprescan = 0;
}

void ppreselectfont(fontdesc *f)
{
    setcurfont(f);
    if (f->loadstate != LS_NONE)
        return;
    if (residentfont(f) || virtualfont(f))
        return;
    for (int c = 0; c < 256; c++)
        f->chars[c].flags = 0;
    f->loadstate = LS_MARKED;
}

static void usechar(int code)
{
    if (!curfnt)
        fatal("! Bad DVI file: no font selected");
    chardesc *cd = &curfnt->chars[code];
    if (curfnt->loadstate == LS_VIRTUAL) {
        if (!cd->glyphdata)
            fatal("! a non-existent virtual char is being used; check vf/tfm files");
        if (fontdesc *f = enterpacket(cd))
            ppreselectfont(f);
    } else if (curfnt->loadstate == LS_MARKED) {
        cd->flags = CH_DEFINED;
    }
}

void pscanpage(void)
{
    if (debug_flag & D_PAGE)
        fprintf(stderr, "PPrescanning page %ld\n", (long)pagenum);
    // No colour bookkeeping: the colour module remembers the stack each
    // page starts with the first time it meets the page, and this pass,
    // which ignores colour specials, would leave it the default stack for
    // every page, hiding the colour a page inherits from the one before.
    setcurfont(nullptr);
    startwalk();
    dvicommand c;
    for (;;) {
        readcommand(&c);
        switch (c.kind) {
        case CMD_CHAR: usechar(c.arg); break;
        case CMD_FONT: {
            fontdesc *f = findfontnum(c.arg);
            if (!f)
                fatal("! no font selected");
            ppreselectfont(f);
            break;
        }
        case CMD_SPECIAL: predospecial(c.arg, 1); break;
        case CMD_FONTDEF: fontdef(c.arg); break;
        case CMD_EOP:
            if (framedepth == 0)
                return;
            leavepacket();
            break;
        case CMD_BOP:
        case CMD_OTHER:
            fatal("! DVI file contains unexpected command (%d)", c.code);
        default: break;                 // rules, moves, push, pop, nop
        }
    }
}

void pprescanpages(void)
{
    int32_t pagesleft = maxpages;
    resetpprescan();
    pprescan = 1;
    readpreamble();
    skiptofirstpage(&counts);
    skipover(40);
    while (pagesleft > 0) {
        pscanpage();
        if (lastselected(&counts))
            pagesleft = -1;
        pagesleft--;
        int cmd = skipnop();
        if (cmd == POST)
            break;
        nextbop(cmd, &counts);
        skipover(40);
    }
    dviseek(0);
    pprescan = 0;
}

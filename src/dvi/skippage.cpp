// Reading over a page that is not selected.  Its font definitions and
// specials still count: later pages may use the fonts, and specials may
// carry settings for the whole document.
#include "dvi/skippage.h"
#include "dvi/dviinput.h"
#include "dvi/fontdef.h"
#include "dvi/prescan.h"
#include "run/trovix.h"
#include "specials/color.h"
#include "specials/dospecial.h"

void skippage(void)
{
    if (debug_flag & D_PAGE)
        fprintf(stderr, "Skipping page %ld\n", (long)pagenum);
    skipover(40);
    bopcolor(0);
    curpos = nullptr;
    for (;;) {
        int cmd = dvibyte();
        if (cmd < SET1 || (cmd >= FNT_NUM_0 && cmd < FNT1))
            continue;
        int skip = dvimovebytes(cmd);
        if (skip >= 0) {
            skipover(skip);
            continue;
        }
        if (cmd >= FNT1 && cmd < FNT1 + 4) {
            skipover(cmd - FNT1 + 1);
            continue;
        }
        if (cmd >= XXX1 && cmd <= XXX4) {
            predospecial(dvixxxlength(cmd), 0);
            continue;
        }
        if (cmd >= FNT_DEF1 && cmd <= FNT_DEF4) {
            fontdef(cmd - FNT_DEF1 + 1);
            continue;
        }
        switch (cmd) {
        case SET1:
        case PUT1:
            skipover(1);
            break;
        case SET_RULE:
        case PUT_RULE:
            skipover(8);
            break;
        case NOP:
        case PUSH:
        case POP:
            break;
        case EOP:
            return;
        default: {
            char buf[80];
            snprintf(buf, sizeof buf, "! DVI file contains unexpected command (%ld)",
                     (long)cmd);
            error(buf);
        }
        }
    }
}

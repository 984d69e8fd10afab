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

int skipcommand(int cmd, int scanning)
{
    int skip = dvimovebytes(cmd);
    if (skip >= 0) {
        skipover(skip);
        return 1;
    }
    if (cmd >= XXX1 && cmd <= XXX4) {
        predospecial(dvixxxlength(cmd), scanning);
        return 1;
    }
    if (cmd >= FNT_DEF1 && cmd <= FNT_DEF4) {
        fontdef(cmd - FNT_DEF1 + 1);
        return 1;
    }
    switch (cmd) {
    case SET_RULE:
    case PUT_RULE:
        skipover(8);
        return 1;
    case NOP:
    case PUSH:
    case POP:
        return 1;
    }
    return 0;
}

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
        if (skipcommand(cmd, 0))
            continue;
        if (cmd == SET1 || cmd == PUT1) {
            skipover(1);
        } else if (cmd >= FNT1 && cmd < FNT1 + 4) {
            skipover(cmd - FNT1 + 1);
        } else if (cmd == EOP) {
            return;
        } else {
            char buf[80];
            snprintf(buf, sizeof buf, "! DVI file contains unexpected command (%ld)",
                     (long)cmd);
            error(buf);
        }
    }
}

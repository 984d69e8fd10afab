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
    startwalk();
    dvicommand c;
    for (;;) {
        readcommand(&c);
        switch (c.kind) {
        case CMD_SPECIAL: predospecial(c.arg, 0); break;
        case CMD_FONTDEF: fontdef(c.arg); break;
        case CMD_EOP: return;
        case CMD_BOP:
        case CMD_OTHER:
            fatal("! DVI file contains unexpected command (%ld)", (long)c.code);
        default: break;
        }
    }
}

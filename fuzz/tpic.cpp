// Each line of the file is a graphics special, handed to its routine by
// the dispatcher's table of two-letter commands.
#include <cstring>
#include "specials/drawps.h"
#include "wrapper.h"

static int prefix(const char *s, const char *p) { return strncmp(s, p, strlen(p)) == 0; }

// The blank is part of the match, so "pa 10 20" passes on " 10 20" while "sp 0.1" passes on "0.1";
// a line that fits no command, or an empty one, does nothing.
static void special(char *p)
{
    // A writable empty argument for the bare forms "sp" and "sh".
    static char empty[] = "";
    if (prefix(p, "pn ")) setPenSize(p + 2);
    else if (prefix(p, "pa ")) addPath(p + 2);
    else if (!strcmp(p, "fp")) flushPath(0);
    else if (!strcmp(p, "ip")) flushPath(1);
    else if (prefix(p, "da ")) flushDashed(p + 2, 0);
    else if (prefix(p, "dt ")) flushDashed(p + 2, 1);
    else if (!strcmp(p, "sp")) flushSpline(empty);
    else if (prefix(p, "sp ")) flushSpline(p + 3);
    else if (prefix(p, "ar ")) arc(p + 2, 0);
    else if (prefix(p, "ia ")) arc(p + 2, 1);
    else if (!strcmp(p, "sh")) shadeLast(empty);
    else if (prefix(p, "sh ")) shadeLast(p + 3);
    else if (!strcmp(p, "wh")) whitenLast();
    else if (!strcmp(p, "bk")) blackenLast();
    else if (prefix(p, "tx ")) SetShade(p + 3);
}

static void run(const std::string &data, const char *)
{
    // Once per input, not per line: points from "pa" lines must last until a later line flushes
    // them.
    resetdrawps();
    eachline(data, [](std::string line) {
        special(&line[0]);
    });
}

FUZZTARGET(run, nullptr)

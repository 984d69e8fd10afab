// Copies the file into the document as an included figure, the way a
// psfile special does: a DOS EPS file gives its PostScript section, a
// binary file is left out, and the copy is made once as it is and once
// with the comments taken out (-K).
#include "output/header.h"
#include "wrapper.h"

static void run(const std::string &, const char *file)
{
    // The name is a full one: the figure path plays no part.
    figcopyfile(file, 0);
    fuzzoptions("-K");
    figcopyfile(file, 0);
}

FUZZTARGET(run, ".eps")

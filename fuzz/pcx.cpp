// Prints the file as an em:graph PCX picture, at its own size and at a
// size asked for.
#include "specials/emgraph.h"
#include "wrapper.h"

static void run(const std::string &, const char *file)
{
    pcxgraph(file, -1, -1);
    pcxgraph(file, 100, 50.5f);
}

FUZZTARGET(run, ".pcx")

// Reads the file as a resident-font map and looks up a few names.
#include "run/resident.h"
#include "wrapper.h"

static void run(const std::string &, const char *file)
{
    getpsinfo(file);
    static const char *names[] = {"cmr10", "ptmr", "a", "", "xfont"};
    for (const char *n : names)
        lookup(n);
}

FUZZTARGET(run, nullptr)

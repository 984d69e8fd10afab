// Each line of the file is an em: special ("em:" is put in front when the
// line lacks it); a line "page" starts a new page.  Every page starts with
// points 1 to 16 in place, so that most lines find their points and the
// run goes on to the next line.  Pictures are looked for only where none
// is, and no name can leave that place.
#include <algorithm>
#include <cstdlib>
#include "run/resident.h"
#include "specials/emspecial.h"
#include "wrapper.h"

static void newpage(void)
{
    emclear();
    for (int n = 1; n <= 16; n++)
        emptput((int16_t)n, n * 37, n * n);
}

// The figure path, where pictures are looked for, leads nowhere: set as
// TEXINPUTS gives it, once for the process, and read as a run reads it.
static void placepaths(void)
{
    static int placed;
    if (!placed) {
        setenv("TEXINPUTS", "/nonexistent-trovix-fuzz", 1);
        placed = 1;
    }
    checkenv(1);
}

static void run(const std::string &data, const char *)
{
    resetemspecial();
    placepaths();
    newpage();
    eachline(data, [](std::string line) {
        std::replace(line.begin(), line.end(), '/', '_');
        if (line == "page")
            newpage();
        else
            emspecial(&(line.compare(0, 3, "em:") == 0 ? line : line.insert(0, "em:"))[0]);
    });
}

FUZZTARGET(run, nullptr)

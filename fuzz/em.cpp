// Each line of the file is an em: special ("em:" is put in front when the
// line lacks it); a line "page" starts a new page.  Pictures are looked
// for only where none is, and no name can leave that place.
#include <algorithm>
#include "run/resident.h"
#include "specials/emspecial.h"
#include "wrapper.h"

static void run(const std::string &data, const char *)
{
    resetemspecial();
    figpath = newstring("/nonexistent-trovix-fuzz");
    size_t at = 0;
    while (at < data.size()) {
        size_t end = data.find('\n', at);
        if (end == std::string::npos)
            end = data.size();
        std::string line = data.substr(at, end - at);
        line = line.c_str();
        std::replace(line.begin(), line.end(), '/', '_');
        if (line == "page")
            emclear();
        else
            emspecial(&(line.compare(0, 3, "em:") == 0 ? line : line.insert(0, "em:"))[0]);
        at = end + 1;
    }
}

int main(int argc, char **argv) { return fuzzmain(argc, argv, run, nullptr); }

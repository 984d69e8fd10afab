// Reads the first line of the file as a dimension pair.
#include "output/papersiz.h"
#include "wrapper.h"

static void run(const std::string &data, const char *)
{
    // Up to the line end or a stray NUL, as the configuration reader
    // would hand it over.
    std::string line = data.substr(0, data.find('\n'));
    line = line.c_str();
    int32_t x = 0, y = 0;
    handlepapersize(line.c_str(), &x, &y);
}

FUZZTARGET(run, nullptr)

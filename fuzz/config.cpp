// Reads the file as a configuration file.
#include "run/resident.h"
#include "wrapper.h"

// `E' lines run shell commands, which is their job in a real run; a
// fuzzer would run random ones.  Every E becomes an e (the drift key), so
// no line can start with one, not even the tail of a line too long for
// the line buffer.
static std::string withoutcommands(std::string data)
{
    for (char &c : data)
        if (c == 'E')
            c = 'e';
    return data;
}

static void run(const std::string &data, const char *)
{
    // No printer, paper, header, warning or map entry yet: the input
    // starts from initialize()'s settings.
    getdefaults(inputfile(withoutcommands(data), ".cfg"));
}

FUZZTARGET(run, nullptr)

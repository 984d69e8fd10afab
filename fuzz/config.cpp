// Reads the file as a configuration file.
#include "output/header.h"
#include "output/papersiz.h"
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
    const char *file = inputfile(withoutcommands(data), ".cfg");
    printer = nullptr;
    papsizes = nullptr;
    header_head = nullptr;
    warningmsg = nullptr;
    for (psfontentry *&b : reshash)
        b = nullptr;
    getdefaults(file);
}

FUZZTARGET(run, nullptr)

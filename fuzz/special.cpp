// Reads the file as the specials of one page, separated by zero bytes,
// through both readings: the prescan, then the global code and the
// rendering.  Figure, header and picture files are looked for in an empty
// place, so none is found.
#include <cstdlib>
#include <vector>

#include "dvi/dviinput.h"
#include "output/header.h"
#include "run/resident.h"
#include "specials/color.h"
#include "specials/dospecial.h"
#include "wrapper.h"

static std::vector<std::string> pieces(const std::string &data)
{
    std::vector<std::string> v;
    size_t start = 0;
    for (;;) {
        size_t end = data.find('\0', start);
        v.push_back(data.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            return v;
        start = end + 1;
    }
}

// Hands one special to a reading the way the page interpreters do: the
// reader takes its bytes from memory.
static void feed(std::string &s, void (*reading)(const std::string &))
{
    readfrommemory((uint8_t *)&s[0], (uint8_t *)&s[0] + s.size());
    reading(s);
    readfrommemory(nullptr, nullptr);
}

static void prescan(const std::string &s) { predospecial((int32_t)s.size(), 1); }
static void render(const std::string &s) { dospecial((int32_t)s.size()); }

// No converter can be started: the shell finds no command.  The figure,
// header and picture paths lead nowhere, set as TEXINPUTS, TROVIXHEADERS
// and TEXPICTS give them, once for the process, and read as a run reads
// them.
static void placepaths(void)
{
    static int placed;
    if (!placed) {
        setenv("PATH", "/nonexistent", 1);
        for (const char *v : {"TEXINPUTS", "TROVIXHEADERS", "TEXPICTS"})
            setenv(v, "/nonexistent", 1);
        placed = 1;
    }
    checkenv(1);
}

static void run(const std::string &data, const char *)
{
    placepaths();
    std::vector<std::string> specials = pieces(data);
    bopcolor(0);
    for (std::string &s : specials)
        feed(s, prescan);
    outbangspecials();
    bopcolor(1);
    for (std::string &s : specials)
        feed(s, render);
}

FUZZTARGET(run, nullptr)

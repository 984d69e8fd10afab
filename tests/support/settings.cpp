/*
 * Feeds settings to the program's own readers within the test process: words to scanoptions, lines
 * to getdefaults through a temporary file, and TEXCONFIG to checkenv. The settings land in the
 * program's globals and last until reset.
 */
#include "support/settings.h"
#include <cstdlib>
#include <deque>
#include <vector>
#include "run/resident.h"
#include "run/trovix.h"
#include "support/runner.h"

void useoptions(const std::vector<std::string> &words)
{
    static std::deque<std::string> kept;    // never moved: the program points into them
    std::vector<char *> argv;
    kept.push_back("trovix");
    argv.push_back(&kept.back()[0]);
    for (const std::string &w : words) {
        kept.push_back(w);
        argv.push_back(&kept.back()[0]);
    }
    argv.push_back(nullptr);
    // The closing null is not counted: {"-P", "here"} gives 3.
    scanoptions((int)argv.size() - 1, argv.data());
}

void usedebug(int bits)
{
    useoptions({"-d" + std::to_string(bits)});
}

void useconfig(const std::string &lines)
{
    TempDir dir;                // not static: a death test's child would remove it at its exit
    std::string name = dir / "settings.cfg";
    writefile(name, lines);
    getdefaults(name.c_str());
}

// Key T and path ";/more" become the line "T ;/more", which extends the old path.
void usepath(char key, const std::string &path)
{
    useconfig(std::string(1, key) + " " + path + "\n");
}

void useconfigpath(const std::string &path)
{
    const char *was = getenv("TEXCONFIG");
    // Copied, since setenv may invalidate getenv's pointer.
    std::string before = was ? was : "";
    setenv("TEXCONFIG", path.c_str(), 1);
    checkenv(0);
    if (was)
        setenv("TEXCONFIG", before.c_str(), 1);
    else
        unsetenv("TEXCONFIG");
}

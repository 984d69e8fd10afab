// Reads the file as the list of TeX's trees that TROVIXTREES gives (the
// notation kpsewhich answers in: ":" and ";" between trees, "{a,b}"
// alternatives, "!!" marks, "~" for the home folder).  Only folders that
// exist are kept, so the list is looked at, not walked.  Then the font
// generator is looked for along a PATH of folders that do not exist, as a
// machine without a TeX system has it: none is found, none is started.
#include <cstdlib>
#include <string>

#include "fonts/makefont.h"
#include "run/search.h"
#include "wrapper.h"

static void nogenerator(void)
{
    const char *path = getenv("PATH");
    std::string saved = path ? path : "";
    setenv("PATH", "/nonexistent-trovix-a:/nonexistent-trovix-b", 1);
    const char *maketexpk = getenv("MAKETEXPK");
    std::string savedmk = maketexpk ? maketexpk : "";
    unsetenv("MAKETEXPK");
    makefont("cmr10", 300, 300);
    if (maketexpk)
        setenv("MAKETEXPK", savedmk.c_str(), 1);
    setenv("PATH", saved.c_str(), 1);
}

static void run(const std::string &data, const char *)
{
    std::string list(data.c_str());     // an environment variable ends at a NUL
    setenv("TROVIXTREES", list.c_str(), 1);
    texmftrees();
    unsetenv("TROVIXTREES");
    nogenerator();
}

FUZZTARGET(run, nullptr)

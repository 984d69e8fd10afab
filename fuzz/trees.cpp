// Reads the file as the list of TeX's trees that TROVIXTREES gives (the
// notation kpsewhich answers in: ":" and ";" between trees, "{a,b}"
// alternatives, "!!" marks, "~" for the home folder).  Only folders that
// exist are kept, so the list is looked at, not walked.  Then the font
// generator is looked for along a PATH of folders that do not exist, as a
// machine without a TeX system has it: none is found, none is started.
#include <string>

#include "fonts/makefont.h"
#include "run/search.h"
#include "wrapper.h"

static void run(const std::string &data, const char *)
{
    std::string list(data.c_str());     // an environment variable ends at a NUL
    {
        scopedenv trees("TROVIXTREES", list.c_str());
        texmftrees();
    }
    scopedenv path("PATH", "/nonexistent-trovix-a:/nonexistent-trovix-b");
    scopedenv maketexpk("MAKETEXPK", nullptr);
    makefont("cmr10", 300, 300);
}

FUZZTARGET(run, nullptr)

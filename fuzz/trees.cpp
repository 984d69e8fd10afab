// Reads the file as the list of TeX's trees that TROVIXTREES gives (the
// notation kpsewhich answers in: ":" and ";" between trees, "{a,b}"
// alternatives, "!!" marks, "~" for the home folder).  Only folders that
// exist are kept, so the list is looked at, not walked.
#include <cstdlib>
#include <string>

#include "run/search.h"
#include "wrapper.h"

static void run(const std::string &data, const char *)
{
    std::string list(data.c_str());     // an environment variable ends at a NUL
    setenv("TROVIXTREES", list.c_str(), 1);
    texmftrees();
    unsetenv("TROVIXTREES");
}

FUZZTARGET(run, nullptr)

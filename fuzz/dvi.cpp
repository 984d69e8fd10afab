// Runs the whole program on the file as a DVI file, with the options the
// build names (TROVIX_DVI_OPTIONS, words separated by blanks) and -M: a
// missing font is only noted, no font generator starts.  The fonts are
// those of fuzz/fonts; with "-P fuzz" its config.fuzz adds a map of
// printer fonts with Type 1 files of our own, downloaded with the document.
// Most sets leave the headers out (-h -): copying the prologue is the same
// work for every input, and the header wrapper fuzzes the copy.
#include <string>
#include <vector>

#include "wrapper.h"

#ifndef TROVIX_DVI_OPTIONS
#define TROVIX_DVI_OPTIONS ""
#endif

static std::vector<std::string> words(const std::string &s)
{
    std::vector<std::string> v;
    size_t at = 0;
    while ((at = s.find_first_not_of(' ', at)) != std::string::npos) {
        size_t end = s.find(' ', at);
        v.push_back(s.substr(at, end - at));
        at = end;
    }
    return v;
}

static void run(const std::string &, const char *file)
{
    static std::vector<std::string> args;
    static std::vector<char *> argv;
    args = {"trovix", "-q", "-M"};
    for (const std::string &w : words(TROVIX_DVI_OPTIONS))
        args.push_back(w);
    args.insert(args.end(), {"-o", "/dev/null", file});
    argv.clear();
    for (std::string &a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    trovixmain((int)args.size(), argv.data());
}

FUZZTARGET(run, ".dvi")

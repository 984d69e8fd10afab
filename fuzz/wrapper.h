// Shared pieces of the fuzzing wrappers: each one hands the file named on
// its command line to one reader of the program, the way a run would.
//
// Built with AFL's compiler, a wrapper runs many inputs in one process
// (persistent mode): each input is written to a private file and the
// reader's process-wide state is set up afresh.  A fatal message still
// ends the process, and AFL starts the next one.  Built with any other
// compiler it reads one file and exits.
#ifndef TROVIX_FUZZ_WRAPPER_H
#define TROVIX_FUZZ_WRAPPER_H

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>

#include "output/output.h"
#include "run/trovix.h"

#ifdef __AFL_FUZZ_TESTCASE_LEN
__AFL_FUZZ_INIT();
#endif

// The lines of an input, each cut at a stray NUL as a special ends there:
// the special parsers are fuzzed one special a line.
template <class F> void eachline(const std::string &data, F f)
{
    size_t at = 0;
    while (at < data.size()) {
        size_t end = data.find('\n', at);
        if (end == std::string::npos)
            end = data.size();
        std::string line = data.substr(at, end - at);
        f(std::string(line.c_str()));
        at = end + 1;
    }
}

// One input: its bytes and a file holding them.
using fuzzrun = void (*)(const std::string &data, const char *file);

inline std::string copyname;

inline void removecopy(void)
{
    if (!copyname.empty())
        unlink(copyname.c_str());
}

// A file of our own whose name ends in suffix, holding data: the font
// readers form the file name from a font name and an extension.
inline const char *writecopy(const std::string &data, const char *suffix)
{
    if (copyname.empty()) {
        const char *tmp = getenv("TMPDIR");
        copyname = std::string(tmp && *tmp ? tmp : "/tmp") + "/trovix-fuzz-" +
                   std::to_string((long)getpid()) + suffix;
        atexit(removecopy);
    }
    FILE *f = fopen(copyname.c_str(), "wb");
    if (!f) {
        perror(copyname.c_str());
        exit(2);
    }
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
    return copyname.c_str();
}

inline std::string readinput(const char *file)
{
    FILE *f = fopen(file, "rb");
    if (!f) {
        perror(file);
        exit(2);
    }
    std::string s;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    fclose(f);
    return s;
}

// The number of files the process holds open; a reader that leaves one
// open is stopped on the spot, so the fuzzer reports it as a crash.
inline int openfiles(void)
{
    int n = 0;
    if (DIR *fds = opendir("/proc/self/fd")) {
        while (readdir(fds))
            n++;
        closedir(fds);
    }
    return n;
}

inline void checkclosed(int before)
{
    if (openfiles() > before) {
        fprintf(stderr, "a file was left open\n");
        abort();
    }
}

// The common start of every input: a fresh string pool and settings,
// quiet, and the document going nowhere.
inline void fuzzsetup(void)
{
    initialize();
    quiet = 1;
    if (!bitfile)
        bitfile = fopen("/dev/null", "w");
}

// suffix: the input must be under a name ending so (null: any name).
inline int fuzzmain(int argc, char **argv, fuzzrun run, const char *suffix)
{
#ifdef __AFL_FUZZ_TESTCASE_LEN
    (void)argc;
    (void)argv;
    __AFL_INIT();
    const unsigned char *buf = __AFL_FUZZ_TESTCASE_BUF;
    while (__AFL_LOOP(1000)) {
        std::string data((const char *)buf, (size_t)__AFL_FUZZ_TESTCASE_LEN);
        const char *file = writecopy(data, suffix ? suffix : ".in");
        fuzzsetup();
        run(data, file);
    }
#else
    if (argc < 2) {
        fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    std::string data = readinput(argv[1]);
    const char *file = suffix ? writecopy(data, suffix) : argv[1];
    fuzzsetup();
    run(data, file);
#endif
    return 0;
}

// The name without its suffix.
inline std::string stem(const char *file, const char *suffix)
{
    std::string s = file;
    return s.substr(0, s.size() - std::string(suffix).size());
}

#endif

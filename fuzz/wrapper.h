// Shared pieces of the fuzzing wrappers: each one hands an input to one
// reader of the program, the way a run would.
//
// Built for fuzzing (TROVIX_FUZZING: libFuzzer, or AFL's compiler in
// persistent mode), a wrapper runs many inputs in one process.  The input
// stays in memory: the program opens it, and every other file, through the
// open hook, which serves the fonts of fuzz/fonts and the files of the
// data root from copies read once, and nothing else; whatever the
// program writes goes nowhere.  A fatal error comes back to the wrapper
// as an exception, and after each input every module is reset, the
// streams left open are closed and the memory is given back.
//
// A wrapper sets the run's settings the way a user does, through the
// option reader (fuzzoptions), the configuration reader (fuzzconfig) or
// the environment that reader takes paths from, again for every input
// since initialize() resets them; the rest of the program's state only
// through the functions of the module that owns it.
//
// Built for fuzzing with neither engine, it runs the files named on its
// command line in turn.  Built without TROVIX_FUZZING it reads one file
// and exits: that is how the suite replays the found inputs.
#ifndef TROVIX_FUZZ_WRAPPER_H
#define TROVIX_FUZZ_WRAPPER_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "output/output.h"
#include "run/resident.h"
#include "run/search.h"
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

// One input: its bytes and the name the program finds them under.
using fuzzrun = void (*)(const std::string &data, const char *file);

// The name without its suffix.
inline std::string stem(const char *file, const char *suffix)
{
    std::string s = file;
    return s.substr(0, s.size() - std::string(suffix).size());
}

// Where the wrappers' own fonts are: fuzz/fonts of the source tree.
#ifndef TROVIX_FUZZ_FONTS
#define TROVIX_FUZZ_FONTS "fuzz/fonts"
#endif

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

#ifdef TROVIX_FUZZING

// --- Files in memory -------------------------------------------------------

using filebytes = std::shared_ptr<const std::string>;

// Every name the program may open that is there.
inline std::unordered_map<std::string, filebytes> memfiles;
inline std::unordered_set<FILE *> openstreams;  // opened through the hook

struct memstream {
    filebytes bytes;            // null: a stream that swallows what it gets
    size_t at;
    FILE *stream;
};

inline ssize_t memread(void *c, char *buf, size_t n)
{
    memstream *m = (memstream *)c;
    if (!m->bytes)
        return 0;
    size_t left = m->bytes->size() - m->at;
    if (n > left)
        n = left;
    memcpy(buf, m->bytes->data() + m->at, n);
    m->at += n;
    return (ssize_t)n;
}

inline ssize_t memwrite(void *, const char *, size_t n) { return (ssize_t)n; }

inline int memseek(void *c, off64_t *pos, int whence)
{
    memstream *m = (memstream *)c;
    off64_t size = m->bytes ? (off64_t)m->bytes->size() : 0;
    off64_t to = whence == SEEK_SET ? *pos : whence == SEEK_CUR ? (off64_t)m->at + *pos : size + *pos;
    if (to < 0)
        return -1;
    // A read past the end finds nothing, as on a file.
    m->at = (size_t)(to > size ? size : to);
    *pos = to;
    return 0;
}

inline int memclose(void *c)
{
    memstream *m = (memstream *)c;
    openstreams.erase(m->stream);
    delete m;
    return 0;
}

inline FILE *streamof(filebytes bytes, const char *mode)
{
    memstream *m = new memstream{std::move(bytes), 0, nullptr};
    FILE *f = fopencookie(m, mode, {memread, memwrite, memseek, memclose});
    if (!f) {
        delete m;
        return nullptr;
    }
    m->stream = f;
    openstreams.insert(f);
    return f;
}

inline void putmemfile(const std::string &path, std::string data)
{
    memfiles[path] = std::make_shared<const std::string>(std::move(data));
}

// Every name is looked up in memory: the data root's files are read there
// once, at the start, so that no input costs a system call.
inline filebytes lookupfile(const char *path)
{
    auto it = memfiles.find(path);
    return it != memfiles.end() ? it->second : nullptr;
}

// The regular files below dir, into memory under their full names.
inline void readtree(const std::string &dir)
{
    DIR *folder = opendir(dir.c_str());
    if (!folder)
        return;
    while (dirent *e = readdir(folder)) {
        if (e->d_name[0] == '.')
            continue;
        std::string path = dir + "/" + e->d_name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            readtree(path);
        else if (S_ISREG(st.st_mode))
            putmemfile(path, readinput(path.c_str()));
    }
    closedir(folder);
}

// A stream leaves the set of open ones when it is closed, by whoever.
inline FILE *fuzzopen(const char *path, const char *mode)
{
    if (mode[0] != 'r')
        return streamof(nullptr, mode);
    filebytes bytes = lookupfile(path);
    return bytes ? streamof(bytes, mode) : nullptr;
}

struct fuzzfatal {};

[[noreturn]] inline void throwfatal(void) { throw fuzzfatal(); }

// The number of streams the input holds open; a reader that leaves one
// open is stopped on the spot, so the fuzzer reports it as a crash.
inline int openfiles(void)
{
    return (int)openstreams.size();
}

#else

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

#endif

inline void checkclosed(int before)
{
    if (openfiles() > before) {
        fprintf(stderr, "a file was left open\n");
        abort();
    }
}

// --- Files on disk, for the replay ------------------------------------------

inline std::vector<std::string> &diskcopies(void)
{
    static std::vector<std::string> names;
    return names;
}

inline void removecopies(void)
{
    for (const std::string &n : diskcopies())
        unlink(n.c_str());
}

// A file holding data under a name ending in suffix (the font readers
// form file names from a font name and an extension), for this input.
inline const char *inputfile(const std::string &data, const std::string &suffix)
{
    static std::unordered_map<std::string, std::string> names;
    std::string &file = names[suffix];
#ifdef TROVIX_FUZZING
    if (file.empty())
        file = "/fuzz/input" + suffix;
    putmemfile(file, data);
#else
    if (file.empty()) {
        const char *tmp = getenv("TMPDIR");
        file = std::string(tmp && *tmp ? tmp : "/tmp") + "/trovix-fuzz-" +
               std::to_string((long)getpid()) + suffix;
        if (diskcopies().empty())
            atexit(removecopies);
        diskcopies().push_back(file);
    }
    FILE *f = fopen(file.c_str(), "wb");
    if (!f) {
        perror(file.c_str());
        exit(2);
    }
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
#endif
    return file.c_str();
}

// An environment variable set (unset, for a null value) for as long as
// the object lives, then as it was.
struct scopedenv {
    std::string name, was;
    bool had;
    scopedenv(const char *n, const char *value) : name(n)
    {
        const char *w = getenv(n);
        had = w != nullptr;
        if (w)
            was = w;
        if (value)
            setenv(n, value, 1);
        else
            unsetenv(n);
    }
    ~scopedenv()
    {
        if (had)
            setenv(name.c_str(), was.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

// Options as a user gives them after the program's name, read by the
// program's option reader.  The words must last: it keeps pointers into
// some of them (the name of -o).
template <class... Words> inline void fuzzoptions(Words... words)
{
    char *argv[] = {(char *)"trovix", (char *)words..., nullptr};
    scanoptions((int)sizeof...(words) + 1, argv);
}

// Lines of a configuration file of the user's, read by the program's
// configuration reader.  When fuzzing the file is served from memory, put
// there again only when the lines change: they are the same for every
// input of a wrapper, and reading them is then all they cost.
inline void fuzzconfig(const std::string &lines)
{
#ifdef TROVIX_FUZZING
    static const char file[] = "/fuzz/settings.cfg";
    static std::string held;
    if (held.empty() || lines != held) {
        putmemfile(file, lines);
        held = lines;
    }
    getdefaults(file);
#else
    getdefaults(inputfile(lines, ".settings"));
#endif
}

// The common start of every input: a fresh string pool and settings,
// quiet, and the document going nowhere.
inline void fuzzsetup(void)
{
    initialize();
    fuzzoptions("-q");
    useoutput(my_real_fopen("/dev/null", "w"));
}

#ifdef TROVIX_FUZZING

// The files every input may read: the wrappers' fonts, in memory.
inline void fuzzinit(void)
{
    static bool done;
    if (done)
        return;
    done = true;
    readtree(dataroot());
    if (DIR *dir = opendir(TROVIX_FUZZ_FONTS)) {
        while (dirent *e = readdir(dir))
            if (e->d_name[0] != '.')
                putmemfile(std::string("/fuzz/fonts/") + e->d_name,
                           readinput((std::string(TROVIX_FUZZ_FONTS "/") + e->d_name).c_str()));
        closedir(dir);
    }
    // The font paths and the rest see only those fonts; nobody's settings.
    setenv("TEXFONTS", "/fuzz/fonts", 1);
    setenv("TEXPKS", "/fuzz/fonts", 1);
    setenv("VFFONTS", "/fuzz/fonts", 1);
    setenv("TEXINPUTS", "/fuzz/none", 1);
    setenv("HOME", "/fuzz/home", 1);
    setenv("PATH", "/nonexistent", 1);  // no converter or generator starts
    // config.fuzz and its map, for the runs that name that printer
    setenv("TEXCONFIG", ":/fuzz/fonts", 1);
    setenv("TROVIXHEADERS", ":/fuzz/fonts", 1);
    for (const char *v : {"TEXPICTS", "PRINTER", "TEXPACKED", "PKFONTS", "MAKETEXPK"})
        unsetenv(v);
    openhook = fuzzopen;
    fatalhook = throwfatal;
    // The program's messages go nowhere; a system call for each of them
    // would cost more than many an input.
    static char errbuf[1 << 16];
    setvbuf(stderr, errbuf, _IOFBF, sizeof errbuf);
}

// After an input: every module as a run begins (closing what it owns),
// then the streams nobody closed, then all the input's memory.  Nothing
// runs before the next input's initialize(), which starts a new pool.
inline void fuzzcleanup(void)
{
    initialize();
    while (!openstreams.empty())
        fclose(*openstreams.begin());
    freeallocations();
}

inline void fuzzone(const uint8_t *buf, size_t size, fuzzrun run, const char *suffix)
{
    fuzzinit();
    std::string data((const char *)buf, size);
    const char *file = inputfile(data, suffix ? suffix : ".in");
    try {
        fuzzsetup();
        run(data, file);
    } catch (const fuzzfatal &) {
        // the program would have ended here with a message
    }
    fuzzcleanup();
}

#endif

// suffix: the input must be under a name ending so (null: any name).
inline int fuzzmain(int argc, char **argv, fuzzrun run, const char *suffix)
{
#ifdef __AFL_FUZZ_TESTCASE_LEN
    (void)argc;
    (void)argv;
    __AFL_INIT();
    const unsigned char *buf = __AFL_FUZZ_TESTCASE_BUF;
    while (__AFL_LOOP(100000))
        fuzzone(buf, (size_t)__AFL_FUZZ_TESTCASE_LEN, run, suffix);
#else
    if (argc < 2) {
        fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
#ifdef TROVIX_FUZZING
    // Input after input, as the fuzzer runs them (for coverage, say).
    for (int i = 1; i < argc; i++) {
        std::string data = readinput(argv[i]);
        fuzzone((const uint8_t *)data.data(), data.size(), run, suffix);
    }
#else
    std::string data = readinput(argv[1]);
    const char *file = suffix ? inputfile(data, suffix) : argv[1];
    fuzzsetup();
    run(data, file);
#endif
#endif
    return 0;
}

// The entry point of a wrapper: main, or libFuzzer's entry.
#ifdef TROVIX_LIBFUZZER
#define FUZZTARGET(run, suffix)                                                  \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)      \
    {                                                                            \
        fuzzone(data, size, run, suffix);                                        \
        return 0;                                                                \
    }
#else
#define FUZZTARGET(run, suffix)                                                  \
    int main(int argc, char **argv) { return fuzzmain(argc, argv, run, suffix); }
#endif

#endif

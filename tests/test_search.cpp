// Finding files along search paths.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "run/search.h"
#include "run/trovix.h"
#include "support/dviwriter.h"
#include "support/runner.h"
#include "support/settings.h"

static void ready()
{
    if (!strings)
        initialize();
    usedebug(D_PATHS);
}

// The names search() tries, one per line, as its trace shows them.
static std::string trials(const char *path, const char *file)
{
    ready();
    testing::internal::CaptureStderr();
    FILE *f = search(path, file, "r");
    std::string err = testing::internal::GetCapturedStderr();
    if (f)
        fclose(f);
    usedebug(0);
    return err;
}

static std::string pktrials(const char *path, const char *file, const char *font, unsigned dpi)
{
    ready();
    testing::internal::CaptureStderr();
    FILE *f = pksearch(path, file, "rb", font, dpi, dpi);
    std::string err = testing::internal::GetCapturedStderr();
    if (f)
        fclose(f);
    usedebug(0);
    return err;
}

#define T "Trying to open "

TEST(Search, TriesElementsInOrder)
{
    struct {
        const char *path, *file, *expect;
    } cases[] = {
        {".;/nx/fonts", "zq.tfm", T "./zq.tfm\n" T "/nx/fonts/zq.tfm\n"},
        {";/nx", "zq", T "./zq\n" T "/nx/zq\n"},
        {"/nx;", "zq", T "/nx/zq\n" T "./zq\n"},
        {"", "zq", T "./zq\n"},
        {"/nx/", "zq", T "/nx/zq\n"},                   // no second "/"
        {"/nx;;/ny", "zq", T "/nx/zq\n" T "./zq\n" T "/ny/zq\n"},
        {"/nx/%d", "zq", T "/nx/%d/zq\n"},             // no escapes here
        {"/nx", "sub/zq", T "/nx/sub/zq\n"},            // a relative name with a directory
        {"/nx:/ny;/nz", "zq", T "/nx/zq\n" T "/ny/zq\n" T "/nz/zq\n"},   // ":" separates too
        {":/nx", "zq", T "./zq\n" T "/nx/zq\n"},
        {"/nx:", "zq", T "/nx/zq\n" T "./zq\n"},
        {"/nx/a//", "zq", ""},                           // a tree that is not there
        {"//nx", "zq", T "//nx/zq\n"},                  // "//" first: the root folder
    };
    for (auto &c : cases)
        EXPECT_EQ(trials(c.path, c.file), c.expect) << c.path;
}

TEST(Search, FindsFileAndRecordsItsName)
{
    TempDir t;
    writefile(t / "hit.tfm", "x");
    mkdir((t / "dir.tfm").c_str(), 0755);
    std::string path = "/nx;" + t.path;

    ready();
    usedebug(0);
    FILE *f = search(path.c_str(), "hit.tfm", "r");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(std::string(realnameoffile), t / "hit.tfm");

    EXPECT_EQ(search(path.c_str(), "dir.tfm", "r"), nullptr);     // a directory is no file

    // An absolute name is opened as it is, without the path.
    std::string abs = t / "hit.tfm";
    std::string trace = trials("/nx", abs.c_str());
    EXPECT_EQ(trace, "");
    EXPECT_EQ(std::string(realnameoffile), abs);
    EXPECT_EQ(pktrials("/nx/%f", abs.c_str(), "cmr10", 300), "");
}

TEST(Search, HomeDirectory)
{
    // HOME is looked up once per process, so each case runs in a child.
    auto run = [](const char *home, const char *path) {
        if (home)
            setenv("HOME", home, 1);
        else
            unsetenv("HOME");
        ready();
        search(path, "zq", "r");
        exit(0);
    };
    EXPECT_EXIT(run("/nx/home", "~/tex"), testing::ExitedWithCode(0), "^" T "/nx/home/tex/zq\n$");
    EXPECT_EXIT(run("/nx/home", "/a;~"), testing::ExitedWithCode(0),
                "^" T "/a/zq\n" T "/nx/home/zq\n$");
    EXPECT_EXIT(run(nullptr, "~/tex"), testing::ExitedWithCode(0), "^" T "\\./tex/zq\n$");
    EXPECT_EXIT(run("/nx/home", "~:/a"), testing::ExitedWithCode(0),
                "^" T "/nx/home/zq\n" T "/a/zq\n$");
    ready();
    EXPECT_EXIT(search("/a;~joe/tex", "zq", "r"), testing::ExitedWithCode(1),
                "! ~username in path\\?\\?\\?");
}

TEST(Search, LengthLimit)
{
    // The full name may have 4095 characters, the most Linux opens; the
    // message shows the name that did not fit.
    std::string dir4095 = "/" + std::string(4095 - 4, 'd');   // + "/zq"
    std::string dir4096 = dir4095 + "d";
    EXPECT_EQ(trials(dir4095.c_str(), "zq"), T + dir4095 + "/zq\n");
    EXPECT_EXIT(search(dir4096.c_str(), "zq", "r"), testing::ExitedWithCode(1),
                "! overran allocated storage in search\\(\\) for /ddd.*d/zq\n");
    // A header, figure or picture whose name cannot fit is only not found.
    ready();
    EXPECT_EQ(searchregular(dir4096.c_str(), "zq", "r"), nullptr);
    EXPECT_EQ(searchregular("/nx", std::string(5000, 'n').c_str(), "r"), nullptr);
    EXPECT_EQ(searchregular(".", ("/" + std::string(5000, 'n')).c_str(), "r"), nullptr);
    std::string pk4096 = "/" + std::string(4083, 'd') + "/%f.%dpk";   // escapes count too
    EXPECT_EXIT(pksearch(pk4096.c_str(), "", "rb", "cmr10", 300, 300), testing::ExitedWithCode(1),
                "! overran allocated storage in search\\(\\) for /ddd.*d/cmr10.300pk\n");
}

TEST(PkSearch, Escapes)
{
    ready();
    useoptions({"-X", "600"});
    struct {
        const char *path, *file, *font;
        unsigned dpi;
        const char *expect;
    } cases[] = {
        {"/pk/%d/%f.%p", "cmr10.300pk", "cmr10", 300, T "/pk/300/cmr10.pk\n"},
        {"/pk", "cmr10.300pk", "cmr10", 300, T "/pk/cmr10.300pk\n"},
        {"/pk/%b/%f.%dpk;/nx", "f.pk", "cmr7", 329, T "/pk/600/cmr7.329pk\n" T "/nx/f.pk\n"},
        {"/pk/100%%", "f.pk", "cmr7", 300, T "/pk/100%\n"},      // %% is an escape too
        {"/pk/%d", "f.pk", "cmr7", 65536 + 300, T "/pk/300\n"}, // resolutions are 16-bit
    };
    for (auto &c : cases)
        EXPECT_EQ(pktrials(c.path, c.file, c.font, c.dpi), c.expect) << c.path;
    for (const char *bad : {"/pk/%x", "/pk/%"})
        EXPECT_EXIT(pksearch(bad, "f.pk", "rb", "cmr7", 300, 300), testing::ExitedWithCode(1),
                    "! bad format character in pk path") << bad;
    useoptions({"-X", "300"});
}

TEST(PkSearch, ModeName)
{
    auto run = [](int dpi) {
        initialize();                           // no mode chosen yet
        ready();
        useoptions({"-X", std::to_string(dpi)});
        pksearch("/pk/%m/%f", "", "rb", "cmr10", 300, 300);
        useoptions({"-X", "635"});              // the mode stays once chosen
        pksearch("/pk/%m", "", "rb", "x", 300, 300);
        exit(0);
    };
    EXPECT_EXIT(run(300), testing::ExitedWithCode(0),
                "^" T "/pk/imagen/cmr10\n" T "/pk/imagen\n$");
    EXPECT_EXIT(run(2540), testing::ExitedWithCode(0), "^" T "/pk/linosuper/cmr10\n");
    initialize();
    useoptions({"-X", "600"});
    EXPECT_EXIT(pksearch("/pk/%m", "", "rb", "x", 600, 600), testing::ExitedWithCode(1),
                "! MF mode not set, but used in pk path");
    useoptions({"-X", "300"});
}

TEST(Open, TraceOfEveryOpening)
{
    TempDir t;
    writefile(t / "there", "x");
    ready();
    usedebug(D_FILES);
    testing::internal::CaptureStderr();
    FILE *f = my_real_fopen((t / "there").c_str(), "rb");
    FILE *g = my_real_fopen((t / "missing").c_str(), "r");
    std::string err = testing::internal::GetCapturedStderr();
    usedebug(0);
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(g, nullptr);
    EXPECT_EQ(err, "<" + (t / "there") + "(rb)> succeeded\n<" + (t / "missing") + "(r)> failed\n");
}

// --- Trees ("//" elements) -------------------------------------------------

// A small font tree:
//   zz             in the root itself
//   a/zq  a/deep/zz  a/deep/zq  a/z/x.pk
//   b/zq  b/ring -> ..  (a loop back to the root)
//   z/x.pk  m/dpi300/cmr10.pk  m/cmr10.300pk
struct Tree {
    TempDir t;
    std::string root;
    Tree() : root(t / "tree")
    {
        for (const char *d : {"", "/a", "/a/deep", "/a/z", "/b", "/z", "/m", "/m/dpi300"})
            mkdir((root + d).c_str(), 0755);
        chmod(t.path.c_str(), 0755);
        for (const char *f : {"/zz", "/a/zq", "/a/deep/zz", "/a/deep/zq", "/a/z/x.pk", "/b/zq",
                              "/z/x.pk", "/m/dpi300/cmr10.pk", "/m/cmr10.300pk"})
            writefile(root + f, "x");
        EXPECT_EQ(symlink("..", (root + "/b/ring").c_str()), 0);
    }
};

// The trace of trials of the names, in order.
static std::string traced(const std::vector<std::string> &names)
{
    std::string s;
    for (auto &n : names)
        s += T + n + "\n";
    return s;
}

// The file search() finds, "" for none, with tracing off.
static std::string found(const std::string &path, const char *file)
{
    ready();
    usedebug(0);
    FILE *f = search(path.c_str(), file, "r");
    if (!f)
        return "";
    fclose(f);
    return realnameoffile;
}

TEST(Search, TreesAreSearchedFolderFirstThenSubfoldersInNameOrder)
{
    Tree tr;
    const std::string R = tr.root;
    struct {
        std::string path;
        const char *file;
        std::string expect;         // the file found
        std::vector<std::string> trials;   // traced, in order
    } cases[] = {
        // The root, then a, a's subfolders, then b; the loop through
        // b/ring is not followed.
        {R + "//", "zq", R + "/a/zq", {R + "/zq", R + "/a/zq"}},
        {R + "//", "nope", "",
         {R + "/nope", R + "/a/nope", R + "/a/deep/nope", R + "/a/z/nope", R + "/b/nope",
          R + "/m/nope", R + "/m/dpi300/nope", R + "/z/nope"}},
        {R + "/a//", "zz", R + "/a/deep/zz", {R + "/a/zz", R + "/a/deep/zz"}},
        {R + "//", "zz", R + "/zz", {R + "/zz"}},
        // A name with a folder: the first folder D of the tree holding
        // D/z/x.pk, which is the root, although a/z comes before z.
        {R + "//", "z/x.pk", R + "/z/x.pk", {R + "/z/x.pk"}},
        {R + "/b//", "zq", R + "/b/zq", {R + "/b/zq"}},
        // Elements before and after a tree, with either separator.
        {"/nx:" + R + "/a//;" + R, "zz", R + "/a/deep/zz",
         {"/nx/zz", R + "/a/zz", R + "/a/deep/zz"}},
        {R + "/z//:" + R + "/a//", "zz", R + "/a/deep/zz",
         {R + "/z/zz", R + "/a/zz", R + "/a/deep/zz"}},
        // Seen from b, the link to the root leads out of the tree: followed,
        // up to b itself, which is not read twice.
        {R + "/b//", "zz", R + "/b/ring/zz", {R + "/b/zz", R + "/b/ring/zz"}},
        {R + "/b//", "nope", "",
         {R + "/b/nope", R + "/b/ring/nope", R + "/b/ring/a/nope", R + "/b/ring/a/deep/nope",
          R + "/b/ring/a/z/nope", R + "/b/ring/m/nope", R + "/b/ring/m/dpi300/nope",
          R + "/b/ring/z/nope"}},
        // Only a "//" at the end makes a tree: inside a folder name it is
        // a slash like any other.
        {R + "//a", "zq", R + "/a/zq", {R + "/a/zq"}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.path + " " + c.file);
        EXPECT_EQ(trials(c.path.c_str(), c.file), traced(c.trials));
        EXPECT_EQ(found(c.path, c.file), c.expect);     // the index gives the same file
    }
    // Every opening shows too, the folders that lack the file as failed.
    ready();
    usedebug(D_FILES);
    testing::internal::CaptureStderr();
    FILE *f = search((R + "/a//").c_str(), "zz", "r");
    std::string opened = testing::internal::GetCapturedStderr();
    usedebug(0);
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(opened, "<" + R + "/a/zz(r)> failed\n<" + R + "/a/deep/zz(r)> succeeded\n");
}

// A tree with an ls-R is searched through the database: its folder lines
// in their forms (the root as "./:" or ".:", "./a/b:", "c:" with carriage
// returns, an absolute folder), only folders at or below the searched
// root, the folders in the file's order, names listed but gone from the
// disk skipped, names on the disk but not listed never found.
TEST(Search, DatabaseListsTheFiles)
{
    TempDir t;
    const std::string R = t / "db";
    for (const char *d : {"", "/a", "/a/b", "/c", "/abs"})
        mkdir((R + d).c_str(), 0755);
    mkdir((t / "out").c_str(), 0755);
    for (const char *f : {"/top.tfm", "/a/b/deep.tfm", "/a/b/unlisted.tfm", "/c/crlf.tfm",
                          "/c/twice.tfm", "/abs/abs.tfm"})
        writefile(R + f, "x");
    writefile(t / "out/out.tfm", "x");
    writefile(R + "/ls-R", "% ls-R -- filename database for kpathsea; do not change this line.\n"
                           "\n./:\n.:\ntop.tfm\na\nc\nabs\n"
                           "\n./a/b:\ndeep.tfm\ntwice.tfm\n"
                           "\nc:\r\ncrlf.tfm\r\ntwice.tfm\r\n"
                           "\n" + R + "/abs:\nabs.tfm\n"
                           "\n" + t / "out" + ":\nout.tfm\n");
    struct {
        std::string path;
        const char *file;
        std::string expect;
    } cases[] = {
        {R + "//", "top.tfm", R + "/top.tfm"},
        {R + "//", "deep.tfm", R + "/a/b/deep.tfm"},
        {R + "//", "b/deep.tfm", R + "/a/b/deep.tfm"},
        {R + "/a//", "deep.tfm", R + "/a/b/deep.tfm"},      // the database lies above
        {R + "/c//", "deep.tfm", ""},
        {R + "//", "crlf.tfm", R + "/c/crlf.tfm"},
        {R + "//", "abs.tfm", R + "/abs/abs.tfm"},
        {R + "//", "out.tfm", ""},                           // listed outside the tree
        {R + "//", "twice.tfm", R + "/c/twice.tfm"},         // gone from a/b
        {R + "//", "unlisted.tfm", ""},
        {R + "/a/b", "unlisted.tfm", R + "/a/b/unlisted.tfm"},   // a plain folder
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.path + " " + c.file);
        EXPECT_EQ(found(c.path, c.file), c.expect);
    }
    // Only the folders the database names for the file are tried.
    EXPECT_EQ(trials((R + "//").c_str(), "twice.tfm"),
              traced({R + "/a/b/twice.tfm", R + "/c/twice.tfm"}));
}

TEST(PkSearch, PatternsInTrees)
{
    Tree tr;
    const std::string R = tr.root;
    struct {
        std::string path;
        const char *file;
        std::vector<std::string> trials;
    } cases[] = {
        {R + "//%f.%dpk", "", {R + "/cmr10.300pk", R + "/a/cmr10.300pk", R + "/a/deep/cmr10.300pk",
                               R + "/a/z/cmr10.300pk", R + "/b/cmr10.300pk", R + "/m/cmr10.300pk"}},
        {R + "//dpi%d/%f.pk", "", {R + "/dpi300/cmr10.pk", R + "/a/dpi300/cmr10.pk",
                                    R + "/a/deep/dpi300/cmr10.pk", R + "/a/z/dpi300/cmr10.pk",
                                    R + "/b/dpi300/cmr10.pk", R + "/m/dpi300/cmr10.pk"}},
        {R + "/m//", "cmr10.300pk", {R + "/m/cmr10.300pk"}},     // no escape: the name is added
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(pktrials(c.path.c_str(), c.file, "cmr10", 300), traced(c.trials));
        ready();
        usedebug(0);
        FILE *f = pksearch(c.path.c_str(), c.file, "rb", "cmr10", 300, 300);
        EXPECT_NE(f, nullptr);
        if (f)
            fclose(f);
    }
}

TEST(Search, TreeIsReadOncePerRun)
{
    // A file added after the tree was read is not seen until the trees are
    // forgotten (after an outside command) or the next run.
    Tree tr;
    std::string path = tr.root + "//";
    EXPECT_EQ(found(path, "late"), "");
    writefile(tr.root + "/b/late", "x");
    EXPECT_EQ(found(path, "late"), "");
    forgetfiletrees();
    EXPECT_EQ(found(path, "late"), tr.root + "/b/late");
}

TEST(Search, UnreadableFolderIsSkippedSilently)
{
    Tree tr;
    std::string locked = tr.root + "/a/locked";
    mkdir(locked.c_str(), 0755);
    writefile(locked + "/zq", "x");
    chmod(locked.c_str(), 0);
    // Root reads every folder: look as somebody else, in a child whose
    // error stream (the trace) goes to a file.
    std::string log = tr.t / "trace";
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(log.c_str(), "w", stderr) || (geteuid() == 0 && setuid(65534) != 0))
            _exit(3);
        ready();
        usedebug(D_PATHS);
        FILE *f = search((tr.root + "/a//").c_str(), "zq", "r");
        search((tr.root + "/a//").c_str(), "nope", "r");
        fflush(stderr);
        _exit(f ? 0 : 4);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    chmod(locked.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string a = tr.root + "/a";
    EXPECT_EQ(readfile(log), traced({a + "/zq", a + "/nope", a + "/deep/nope", a + "/z/nope"}));
}

// A font's folder comes from the document: it is one folder, whatever
// separators, "//" or escapes it holds.
TEST(Search, FontAreaIsOneFolderTakenLiterally)
{
    struct Case { const char *area, *trial; };
    const Case cases[] = {
        {"/.//", T "/.//cmr10.tfm\n"},
        {"/a;/b:/c/", T "/a;/b:/c/cmr10.tfm\n"},
        {"/fonts/%f%d", T "/fonts/%f%d/cmr10.tfm\n"},
        {"~/tfm/", T "~/tfm/cmr10.tfm\n"},
    };
    for (const Case &c : cases) {
        ready();
        testing::internal::CaptureStderr();
        FILE *f = searcharea(c.area, "cmr10.tfm", "rb");
        std::string err = testing::internal::GetCapturedStderr();
        usedebug(0);
        EXPECT_EQ(f, nullptr) << c.area;
        EXPECT_EQ(err, c.trial) << c.area;
    }
    TempDir t;
    writefile(t / "x.tfm", "tfm");
    ready();
    FILE *f = searcharea(t.path.c_str(), "x.tfm", "rb");
    usedebug(0);
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(std::string(realnameoffile), t / "x.tfm");
}

// A DVI file whose font lives in "/.//" must not walk the file system:
// each loader tries the one folder only.
TEST(Search, DviFontAreaWithTreeMarkIsNotATree)
{
    TempDir t;
    DviWriter d;
    d.pre().bop(1).fontdef(0, "nosuchfont", 10 << 16, 10 << 16, 0, "/.//").font(0).text("A").eop().post();
    d.save(t / "area.dvi");
    RunResult r = runtrovix({"-d", "2", "-o", t / "area.ps", t / "area.dvi"}, t.path,
                            {{"TEXFONTS", t.path}});
    EXPECT_NE(r.err.find("Can't open font metric file /.//nosuchfont.tfm"), std::string::npos) << r.err;
    std::istringstream lines(r.err);
    std::string line;
    int inarea = 0;
    while (std::getline(lines, line)) {
        if (line.rfind(T "/.", 0) != 0)
            continue;
        std::string rest = line.substr(strlen(T));
        EXPECT_TRUE(rest.rfind("/.//", 0) == 0 && rest.find('/', 4) == std::string::npos)
            << "a trial below the area: " << line;
        inarea++;
    }
    EXPECT_GE(inarea, 2) << r.err;      // the metrics and the bitmaps, once each
}

// Secure mode keeps the names a document gives inside the search folders.
TEST(Search, SecureModeRefusesNamesThatLeaveThePath)
{
    ready();
    const std::pair<const char *, bool> cases[] = {
        {"/etc/passwd", true}, {"../x.eps", true}, {"..", true}, {"a/../../x", true},
        {"a/..", true}, {"fig.eps", false}, {"sub/fig.eps", false}, {"a..b.eps", false},
        {"..x/y", false}, {"x../y", false},
    };
    useoptions({"-R"});
    for (auto &c : cases)
        EXPECT_EQ(unsafename(c.first), c.second) << c.first;
    initialize();                       // secure mode has no switch that ends it
    EXPECT_FALSE(unsafename("/etc/passwd"));
}

// In secure mode no search opens anything but a regular file: a pipe that
// came with a document in place of a font is passed over, not waited on.
TEST(Search, SecureModeTakesOnlyRegularFiles)
{
    TempDir t;
    ASSERT_EQ(mkfifo((t / "pipe.tfm").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((t / "pipe.300pk").c_str(), 0600), 0);
    ready();
    usedebug(0);
    useoptions({"-R"});
    alarm(20);                  // a wait on a pipe ends the test instead
    EXPECT_EQ(search(t.path.c_str(), "pipe.tfm", "rb"), nullptr);
    EXPECT_EQ(std::string(passedover), t / "pipe.tfm");
    EXPECT_EQ(searcharea(t.path.c_str(), "pipe.tfm", "rb"), nullptr);
    EXPECT_EQ(pksearch(t.path.c_str(), "pipe.300pk", "rb", "pipe", 300, 300), nullptr);
    EXPECT_EQ(pksearch("", (t / "pipe.300pk").c_str(), "rb", "pipe", 300, 300), nullptr);
    alarm(0);
    initialize();
}

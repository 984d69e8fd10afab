// Finding files along search paths.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "run/search.h"
#include "run/trovix.h"
#include "support/runner.h"

static void ready()
{
    if (!strings)
        initialize();
    debug_flag = D_PATHS;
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
    debug_flag = 0;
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
    debug_flag = 0;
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
    debug_flag = 0;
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
    ready();
    EXPECT_EXIT(search("/a;~joe/tex", "zq", "r"), testing::ExitedWithCode(1),
                "! ~username in path\\?\\?\\?");
}

TEST(Search, LengthLimit)
{
    // The full name may have 259 characters, not 260.
    std::string dir259 = "/" + std::string(259 - 4, 'd');   // + "/zq"
    std::string dir260 = dir259 + "d";
    EXPECT_EQ(trials(dir259.c_str(), "zq"), T + dir259 + "/zq\n");
    EXPECT_EXIT(search(dir260.c_str(), "zq", "r"), testing::ExitedWithCode(1),
                "! overran allocated storage in search\\(\\)");
    std::string pk260 = "/" + std::string(247, 'd') + "/%f.%dpk";   // escapes count too
    EXPECT_EXIT(pksearch(pk260.c_str(), "", "rb", "cmr10", 300, 300), testing::ExitedWithCode(1),
                "! overran allocated storage in search\\(\\)");
}

TEST(PkSearch, Escapes)
{
    ready();
    actualdpi = 600;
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
    actualdpi = 300;
}

TEST(PkSearch, ModeName)
{
    auto run = [](int dpi) {
        ready();
        actualdpi = dpi;
        mfmode = nullptr;
        pksearch("/pk/%m/%f", "", "rb", "cmr10", 300, 300);
        actualdpi = 635;                        // the mode stays once chosen
        pksearch("/pk/%m", "", "rb", "x", 300, 300);
        exit(0);
    };
    EXPECT_EXIT(run(300), testing::ExitedWithCode(0),
                "^" T "/pk/imagen/cmr10\n" T "/pk/imagen\n$");
    EXPECT_EXIT(run(2540), testing::ExitedWithCode(0), "^" T "/pk/linosuper/cmr10\n");
    actualdpi = 600;
    mfmode = nullptr;
    EXPECT_EXIT(pksearch("/pk/%m", "", "rb", "x", 600, 600), testing::ExitedWithCode(1),
                "! MF mode not set, but used in pk path");
    actualdpi = 300;
}

TEST(Open, TraceOfEveryOpening)
{
    TempDir t;
    writefile(t / "there", "x");
    ready();
    debug_flag = D_FILES;
    testing::internal::CaptureStderr();
    FILE *f = my_real_fopen((t / "there").c_str(), "rb");
    FILE *g = my_real_fopen((t / "missing").c_str(), "r");
    std::string err = testing::internal::GetCapturedStderr();
    debug_flag = 0;
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(g, nullptr);
    EXPECT_EQ(err, "<" + (t / "there") + "(rb)> succeeded\n<" + (t / "missing") + "(r)> failed\n");
}

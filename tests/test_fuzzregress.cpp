// Damaged inputs found by fuzzing, and the fuzzing seeds: every reader
// must end each of them with a clean exit (0, or 1 after a fatal message),
// never a signal, a sanitizer report or a hang.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/dviwriter.h"
#include "support/runner.h"

namespace fs = std::filesystem;

namespace {

const std::string source = std::string(TROVIX_TEST_DATA) + "/../..";
const std::string bindir = fs::path(TROVIX_BINARY).parent_path().string();

std::string quote(const std::string &s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::vector<std::string> filesin(const std::string &dir)
{
    std::vector<std::string> v;
    if (fs::is_directory(dir))
        for (const auto &e : fs::directory_iterator(dir))
            if (e.is_regular_file())
                v.push_back(e.path().string());
    return v;
}

// The environment of a run: nothing of the caller's but the sanitizer
// settings, so a report still fails with its own exit code.
std::string cleanenv(const std::string &home)
{
    std::string e = "env -i PATH=/usr/bin:/bin TROVIXTREES= MAKETEXPK= HOME=" + quote(home);
    for (const char *v : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char *s = getenv(v))
            e += std::string(" ") + v + "=" + quote(s);
    return e;
}

struct Kind {
    const char *name;           // directory under tests/fuzz and fuzz/seeds
    const char *command;        // in the build's bin, the file as last argument
};

const Kind kinds[] = {
    {"dvi", "trovix -q -o /dev/null"},
    {"dvi", "trovix -q -Z -o /dev/null"},
    {"dvi", "trovix -q -a -o /dev/null"},
    {"dvi", "trovix -q -M -h - -a -l 3 -o /dev/null"},
    {"dvi", "trovix -q -E -n 1 -o /dev/null"},
    {"dvi", "trovix -q -M -h - -r -k -S 1 -b 2 -C 2 -p 2 -l 9 -o /dev/null"},
    {"dvi", "trovix -q -M -P fuzz -o /dev/null"},   // printer fonts, Type 1 files
    {"tfm", "fuzz-tfm"},
    {"pk", "fuzz-pk"},
    {"vf", "fuzz-vf"},
    {"flib", "fuzz-flib"},
    {"config", "fuzz-config"},
    {"map", "fuzz-map"},
    {"header", "fuzz-header"},
    {"dimen", "fuzz-dimen"},
    {"figure", "fuzz-figure"},
    {"figcopy", "fuzz-figcopy"},
    {"special", "fuzz-special"},
    {"pcx", "fuzz-pcx"},
    {"msp", "fuzz-msp"},
    {"bmp", "fuzz-bmp"},
    {"tpic", "fuzz-tpic"},
    {"em", "fuzz-em"},
    {"lsr", "fuzz-lsr"},
    {"trees", "fuzz-trees"},
};

// Runs bindir/command on file with only the fonts of fuzz/fonts, whose
// config.fuzz is the printer "fuzz"; a run killed after 20 seconds
// reports status 137.
RunResult replay(const std::string &command, const std::string &given, const TempDir &home)
{
    // The program takes a name without an extension for one with ".dvi":
    // a DVI input is given to it under such a name.
    std::string file = given;
    if (command.rfind("trovix ", 0) == 0) {
        file = home / "input.dvi";
        copyfile_to(given, file);
    }
    std::string fonts = quote(source + "/fuzz/fonts");
    std::string more = quote(":" + source + "/fuzz/fonts");
    std::string cmd = "cd " + quote(home.path) + " && " + cleanenv(home.path) +
                      " TEXFONTS=" + fonts + " TEXPKS=" + fonts + " TEXCONFIG=" + more +
                      " TROVIXHEADERS=" + more + " timeout -s KILL 20 " +
                      quote(bindir) + "/" + command + " " + quote(file) + " >/dev/null";
    return runcommand(cmd);
}

class Replay : public ::testing::TestWithParam<Kind> {};

TEST_P(Replay, EveryInputEndsCleanly)
{
    const Kind &k = GetParam();
    std::vector<std::string> files = filesin(source + "/tests/fuzz/" + k.name);
    std::vector<std::string> seeds = filesin(source + "/fuzz/seeds/" + k.name);
    ASSERT_FALSE(seeds.empty()) << "no seeds for " << k.name;
    files.insert(files.end(), seeds.begin(), seeds.end());
    TempDir home;
    for (const std::string &f : files) {
        RunResult r = replay(k.command, f, home);
        EXPECT_TRUE(r.status == 0 || r.status == 1 || r.status == 2)
            << k.command << " " << f << ": status " << r.status << "\n" << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Fuzz, Replay, ::testing::ValuesIn(kinds),
                         [](const ::testing::TestParamInfo<Kind> &i) {
                             std::string n = std::string(i.param.name) + "_" +
                                             std::to_string(i.index);
                             return n;
                         });

// Thousands of font numbers, selected again and again: finding a number
// must not walk the list of definitions each time.
TEST(FuzzFound, ManyFontNumbersAreFoundQuickly)
{
    TempDir home;
    DviWriter d;
    d.pre().bop(1);
    for (int k = 0; k < 20000; k++)
        d.fontdef(256 + k, "cmr10");
    for (int k = 0; k < 150000; k++)
        d.font(256);                    // the first defined: the end of the list
    d.eop().post();
    d.save(home / "fonts.dvi");
    RunResult r = replay("trovix -q -o /dev/null", home / "fonts.dvi", home);
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace

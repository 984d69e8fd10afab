// Configuration files: keys, checks, paper definitions, last-resort sizes,
// path composition and the environment, and the order in which the run
// reads its files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dvi/prescan.h"
#include "dvi/scanpage.h"
#include "output/header.h"
#include "output/papersiz.h"
#include "run/resident.h"
#include "run/search.h"
#include "run/trovix.h"
#include "support/dviwriter.h"
#include "support/runner.h"
#include "support/settings.h"

namespace {

struct Config : ::testing::Test {
    TempDir dir;
    void SetUp() override
    {
        initialize();
        useconfigpath(dir.path);
    }
    // Reads text as a configuration file named name in the test directory.
    void read(const std::string &text, const char *name = "t.cfg")
    {
        writefile(dir / name, text);
        getdefaults(name);
    }
};

// Everything in s, taken literally, as an extended regular expression.
std::string literal(const std::string &s)
{
    std::string r;
    for (char c : s) {
        if (strchr("\\^$.|?*+()[]{}", c))
            r += '\\';
        r += c;
    }
    return r;
}

struct SettingCase {
    const char *line;
    int *setting;
    int before, after;
    const char *first = "";             // lines read before, for the value before
};

TEST_F(Config, KeysSetTheirSettings)
{
    const SettingCase cases[] = {
        {"r0", &reverse, 1, 0, "r"},        // "0" right after the key: off
        {"r", &reverse, 0, 1},
        {"r 0", &reverse, 0, 1},            // the "0" is not right after the key
        {"s0", &safetyenclose, 0, 1},       // s is not a flag
        {"Z", &compressed, 0, 1},
        {"Z0", &compressed, 1, 0, "Z"},
        {"U", &nosmallchars, 0, 1},
        {"I", &noenv, 0, 1},
        {"D 600", &actualdpi, 300, 600},
        {"D 600", &vactualdpi, 300, 600},
        {"X 10000", &actualdpi, 300, 10000},
        {"Y 10", &vactualdpi, 300, 10},
        {"b  +7 copies", &pagecopies, 1, 7}, // blanks, sign, trailing text
        {"e 0", &maxdrift, -1, 0},
        {"e 0", &vmaxdrift, -1, 0},
        {"i", &maxsecsize, 9, 0, "i 9"},    // no number: no page limit
        {"i", &sepfiles, 0, 1},
        {"i 5", &maxsecsize, 0, 5},
        {"x 2000", &magoption, 0, 2000},
        {"x 2000", &overridemag, 0, 1},
        {"y 1200", &overridemag, 0, -1},
        {"# r", &reverse, 0, 0},
        {"= r", &reverse, 0, 0},
        {"", &reverse, 0, 0},
    };
    for (const SettingCase &c : cases) {
        SetUp();
        read(std::string(c.first) + "\n");
        EXPECT_EQ(*c.setting, c.before) << "before line \"" << c.line << "\"";
        read(std::string(c.line) + "\n");
        EXPECT_EQ(*c.setting, c.after) << "line \"" << c.line << "\"";
    }
}

TEST_F(Config, MemoryAndOffsets)
{
    chargememory(100);                  // headers already charged
    read("m 1000\n");
    EXPECT_EQ(swmem, 900);
    read("O 1in,-2in\n");
    EXPECT_EQ(hoff, 4736286);
    EXPECT_EQ(voff, -9472572);
}

TEST_F(Config, TextKeys)
{
    read("o  out.ps\n");
    EXPECT_STREQ(oname, "out.ps");
    EXPECT_EQ(sendcontrolD, 0);
    read("o lp0:\n");
    EXPECT_STREQ(oname, "lp0:");
    EXPECT_EQ(sendcontrolD, 1);
    read("o\n");
    EXPECT_STREQ(oname, "");

    read("W  careful now\r\n");         // DOS line ends count as line ends
    EXPECT_STREQ(warningmsg, "careful now");
    read("W\n");
    EXPECT_EQ(warningmsg, nullptr);

    read("M ljfour trailing\n");
    EXPECT_STREQ(mfmode, "ljfour");
    read("p other.map\n");
    EXPECT_STREQ(psmapfile, "other.map");
}

TEST_F(Config, PathKeysCompose)
{
    read("T /old\n");
    read("T /new\n");
    EXPECT_STREQ(tfmpath, "/new");
    read("T ;/more\n");
    EXPECT_STREQ(tfmpath, "/new;/more");
    read("H /h\n");
    read("H /first;\n");
    EXPECT_STREQ(headerpath, "/first;/h");
    read("V /v\n");
    read("v a;;b\n");
    EXPECT_STREQ(vfpath, "a;/v;b");
}

TEST_F(Config, HeaderAndExtraMapAreReadAtOnce)
{
    read("H " + dir.path + "\n");
    writefile(dir / "extra.pro", "% nothing\n");
    writefile(dir / "extra.map", "cfgfont CfgFont-Regular\n");
    read("h extra.pro\np +extra.map\n");
    bool found = false;
    for (namenode *n = header_head; n; n = n->next)
        found |= strcmp(n->name, "extra.pro") == 0;
    EXPECT_TRUE(found);
    psfontentry *e = lookup("cfgfont");
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->postscriptname, "CfgFont-Regular");
    EXPECT_STRNE(psmapfile, "extra.map");
}

TEST_F(Config, CommandRunsWhenItsLineIsRead)
{
    std::string marker = dir / "marker";
    read("E echo ran > " + marker + "\nE echo again >> " + marker + "\n");
    EXPECT_EQ(readfile(marker), "ran\nagain\n");
}

TEST_F(Config, OverlongLineIsReadOnAsFurtherLines)
{
    // 499 characters fill the line buffer; the "r" after them is a line
    // of its own.
    read("#" + std::string(498, '-') + "r\n");
    EXPECT_EQ(reverse, 1);
}

TEST_F(Config, RejectedLinesEndTheRun)
{
    const char *lines[] = {
        "D 5", "D 20000", "D", "X 9", "Y x", "b 0", "b 1001", "e -1",
        "x 5", "h", "T", "p +", "p", "M", "t", "z", "%comment", "\tr", "\xe9t",
    };
    // The file and the line number come first.
    for (const char *line : lines) {
        EXPECT_EXIT(read(std::string("r\n") + line + "\nr\n"), ::testing::ExitedWithCode(1),
                    ": " + literal(dir / "t.cfg") + ":2: Error in config file:\n" + literal(line) + "\n")
            << "line \"" << line << "\"";
    }
}

// Empty elements repeat the old path: each "T ;;" triples it, so a few
// more lines would make one of gigabytes.
TEST_F(Config, RunawaySearchPathsStop)
{
    std::string lines = "T /fonts\n";
    for (int i = 0; i < 8; i++)
        lines += "T ;;\n";
    read(lines);
    EXPECT_EQ(strlen(tfmpath), 45926u);
    EXPECT_EXIT(read(lines + "T ;;\n"), ::testing::ExitedWithCode(1),
                "! search path longer than 65536 bytes");
}

// A map file that a configuration names and that is not there is
// reported; the built-in one is not looked for loudly.
TEST_F(Config, NamedMapFileThatIsMissingIsReported)
{
    read("H " + dir.path + "\n");
    testing::internal::CaptureStderr();
    read("p +nosuch.map\n");
    getpsinfo(nullptr);                         // psfonts.map, not here either
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(progname) + ": map file nosuch.map not found\n");
    testing::internal::CaptureStderr();
    read("p other.map\n");
    getpsinfo(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(progname) + ": map file other.map not found\n");
}

TEST_F(Config, PaperDefinitions)
{
    read("@ a4 210mm 297mm\n"
         "@+ ! %%DocumentPaperSizes: a4\n"
         "@  +   a4\n"
         "@ letter 8.5in 11in\n");
    ASSERT_NE(papsizes, nullptr);
    EXPECT_STREQ(papsizes->name, "letter");     // newest first
    EXPECT_EQ(papsizes->xsize, 40258431);
    EXPECT_STREQ(papsizes->specdat, "");
    papsiz *a4 = papsizes->next;
    ASSERT_NE(a4, nullptr);
    EXPECT_STREQ(a4->name, "a4");
    EXPECT_EQ(a4->xsize, 210 * 186468);
    EXPECT_EQ(a4->ysize, 297 * 186468);
    EXPECT_STREQ(a4->specdat, "\n! %%DocumentPaperSizes: a4\na4");
    EXPECT_EQ(a4->next, nullptr);

    // Only lines that follow a paper definition may add to it.
    ::testing::internal::CaptureStderr();
    read("@ b5 176mm 250mm\nT x\n@+ lost\n");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("can't have @+ in config file not immediately following a non-@ line"),
              std::string::npos) << err;
    EXPECT_STREQ(papsizes->specdat, "");

    read("@\n@+ lost too\n");            // forgets every size, and has nothing to add to
    EXPECT_EQ(papsizes, nullptr);
}

TEST_F(Config, LastResortSizes)
{
    read("R 300 360\t432\n");
    EXPECT_EQ(std::vector<int>(lastresortsizes, lastresortsizes + 4),
              (std::vector<int>{300, 360, 432, 32000}));
    read("R 600 600\n");                // refilled from the start
    EXPECT_EQ(std::vector<int>(lastresortsizes, lastresortsizes + 3),
              (std::vector<int>{600, 600, 32000}));

    std::string most = "R";
    for (int i = 1; i <= 39; i++)
        most += " " + std::to_string(100 + i);
    read(most + "\n");
    EXPECT_EQ(lastresortsizes[38], 139);
    EXPECT_EQ(lastresortsizes[39], 32000);

    EXPECT_EXIT(read("R 300 200\n"), ::testing::ExitedWithCode(1),
                "last resort sizes \\(R\\) must be sorted\n.*Error in config file:\nR 300 200\n");
    EXPECT_EXIT(read("R 300 x\n"), ::testing::ExitedWithCode(1),
                "! only numbers expected on `R' line in config!");
    EXPECT_EXIT(read(most + " 140\n"), ::testing::ExitedWithCode(1),
                "at most 39.*\n.*Error in config file:\n");
}

TEST_F(Config, PrinterFileMustExist)
{
    writefile(dir / "config.here", "r\n");
    useoptions({"-P", "here"});         // -P reads the printer's file at once
    EXPECT_EQ(reverse, 1);
    EXPECT_EXIT(useoptions({"-P", "absent"}), ::testing::ExitedWithCode(1),
                "! no such printer \\(can't find corresponding config file config.absent\\)");
    initialize();                       // no printer named
    useconfigpath(dir.path);
    getdefaults("absent.cfg");          // other missing files are skipped
}

struct PathCase {
    const char *newpath, *oldpath, *result;
};

TEST(GetPath, EmptyElementsStandForThePreviousPath)
{
    initialize();
    const PathCase cases[] = {
        {nullptr, "a;b", "a;b"},
        {"", "a;b", "a;b"},
        {"d", "a;b", "d"},
        {";d", "a;b", "a;b;d"},
        {"d;", "a;b", "d;a;b"},
        {"x;;y", "a", "x;a;y"},
        {"d;", nullptr, "d;"},
        {":d", "a;b", "a;b:d"},                 // ":" separates as well
        {"d:", "a:b", "d:a:b"},
        {"x::y;;z", "a", "x:a:y;a;z"},
        {".:/usr/tfm//:", "a", ".:/usr/tfm//:a"},
    };
    for (const PathCase &c : cases) {
        char *old = c.oldpath ? newstring(c.oldpath) : nullptr;
        char *r = getpath(c.newpath, old);
        EXPECT_STREQ(r, c.result) << "new \"" << (c.newpath ? c.newpath : "(none)") << "\"";
    }
}

TEST(CheckEnv, VariablesOverrideThePaths)
{
    initialize();
    useconfig("T /cfg/tfm\nP /cfg/pk\nS /cfg/fig\n");
    setenv("TEXFONTS", ";/env/tfm", 1);
    setenv("TEXPACKED", "/env/packed", 1);
    setenv("PKFONTS", "/env/pkfonts", 1);
    unsetenv("TEXPKS");
    unsetenv("TEXINPUTS");
    checkenv(1);
    EXPECT_STREQ(tfmpath, "/cfg/tfm;/env/tfm");
    EXPECT_STREQ(pkpath, "/env/packed");        // TEXPACKED before PKFONTS
    EXPECT_STREQ(figpath, "/cfg/fig");          // unset: unchanged
    setenv("TEXFONTS", "/only", 1);
    checkenv(1);
    EXPECT_STREQ(tfmpath, "/only");
    unsetenv("TEXFONTS");
    unsetenv("TEXPACKED");
    unsetenv("PKFONTS");
}

// The whole run: which files are read, in which order, and what wins.
// With -d 2 and no DVI file the program prints its paths and stops (with
// the usage error of a missing file name).

std::string tfmline(const std::string &err)
{
    size_t p = err.find("tfm path ");
    if (p == std::string::npos)
        return "";
    return err.substr(p + 9, err.find('\n', p) - p - 9);
}

TEST(ConfigRun, FilesAreReadInOrderAndPrinterFileWins)
{
    TempDir dir;
    runcommand("mkdir -p " + dir / "etc");
    writefile(dir / "etc/config.ps", "T /sys\n");
    writefile(dir / "trovix.ini", "T ;/ini\n");         // HOME is dir
    writefile(dir / "config.foo", "T ;/printer\n");
    writefile(dir / "config.bar", "T /bar\n");
    std::vector<std::pair<std::string, std::string>> env = {
        {"TEXCONFIG", dir / "etc;"}, {"PRINTER", "foo"}, {"TEXFONTS", ";/env"}};

    RunResult r = runtrovix({"-d", "2"}, dir.path, env);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(tfmline(r.err), "/sys;/ini;/printer;/env") << r.err;

    // -o, -f and -P keep the PRINTER file out.
    r = runtrovix({"-d", "2", "-o", "x.ps"}, dir.path, env);
    EXPECT_EQ(tfmline(r.err), "/sys;/ini;/env") << r.err;
    r = runtrovix({"-d", "2", "-P", "bar"}, dir.path, env);
    EXPECT_EQ(tfmline(r.err), "/bar;/env") << r.err;

    // In secure mode the printer file of the current folder is not read.
    r = runtrovix({"-d", "2", "-R"}, dir.path, env);
    EXPECT_EQ(tfmline(r.err), "/sys;/ini;/env") << r.err;
    EXPECT_NE(r.err.find(": secure mode: ./config.foo in the current folder not read\n"),
              std::string::npos) << r.err;

    r = runtrovix({"-P", "nowhere"}, dir.path, env);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("! no such printer (can't find corresponding config file config.nowhere)"),
              std::string::npos) << r.err;
}

TEST(ConfigRun, PrinterFileOverridesTheOptions)
{
    TempDir dir;
    DviWriter().pre().bop(1).rule(dvi_pt(10), dvi_pt(10)).eop().post().save(dir / "t.dvi");
    writefile(dir / "config.foo", "r\n");
    std::vector<std::pair<std::string, std::string>> env = {{"PRINTER", "foo"}};

    RunResult r = runtrovix({"-r0", "t.dvi"}, dir.path, env);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(readfile(dir / "t.ps").find("%%PageOrder: Descend\n"), std::string::npos);

    r = runtrovix({"-r0", "-o", "out.ps", "t.dvi"}, dir.path, env);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(readfile(dir / "out.ps").find("%%PageOrder: Ascend\n"), std::string::npos);
}

TEST(ConfigRun, RejectedLineIsShown)
{
    TempDir dir;
    writefile(dir / "config.ps", "D 5\n");     // "." comes first in the config path
    RunResult r = runtrovix({}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(": Error in config file:\nD 5\n"), std::string::npos) << r.err;
}

TEST(ConfigRun, ShippedConfigurationIsAccepted)
{
    // The data root's config.ps is read by every run; it must parse, and
    // its paper list starts with letter.
    initialize();
    useconfigpath(std::string(TROVIX_DATA_ROOT) + "/ps");
    getdefaults("config.ps");
    EXPECT_EQ(actualdpi, 300);
    papsiz *last = papsizes;
    ASSERT_NE(last, nullptr);
    while (last->next)
        last = last->next;
    EXPECT_STREQ(last->name, "letter");
    EXPECT_EQ(last->xsize, 40258431);
    EXPECT_NE(strstr(last->specdat, "\n! %%DocumentPaperSizes: Letter"), nullptr);
}

} // namespace

// "E" lines: the command's output never lands in a document written to
// standard output, a failure is reported with its status, and in secure
// mode (-R, anywhere on the command line) the command is not run.
TEST(ConfigRun, CommandsStayOutOfTheDocument)
{
    TempDir dir;
    DviWriter().pre().bop(1).rule(dvi_pt(10), dvi_pt(10)).eop().post().save(dir / "t.dvi");
    writefile(dir / "trovix.ini", "E echo said-by-command; touch ran\nE exit 3\n");

    RunResult r = runtrovix({"-q", "-o", "-", "t.dvi"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("%!PS-Adobe-", 0), 0u);
    EXPECT_EQ(r.out.find("said-by-command"), std::string::npos);
    EXPECT_EQ(r.err, "said-by-command\n" + std::string("trovix") +
                         ": configuration command failed with exit status 3: exit 3\n");
    EXPECT_TRUE(std::ifstream(dir / "ran").good());

    std::remove((dir / "ran").c_str());
    r = runtrovix({"-q", "-o", "-", "t.dvi", "-R"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, std::string("trovix") +
                         ": secure mode: configuration command not run: echo said-by-command; "
                         "touch ran\ntrovix"
                         ": secure mode: configuration command not run: exit 3\n");
    EXPECT_FALSE(std::ifstream(dir / "ran").good());
    EXPECT_EQ(r.out.find("said-by-command"), std::string::npos);
}

// A config.ps in the current folder may have come with the document.  In
// secure mode it is not read at all; otherwise it is read, but its
// commands run only when the user's own file allows them with "A".
TEST(ConfigRun, LocalConfigurationRunsNoCommandsUnlessAllowed)
{
    const std::string local = "E touch ran\no stolen.ps\n";
    struct Case {
        std::vector<std::string> args;
        std::string ini, config, message;
        bool ran, redirected;
    } cases[] = {
        {{"-R"}, "", local, "secure mode: ./config.ps in the current folder not read", false, false},
        {{}, "", local, "command of ./config.ps (in the current folder) not run: touch ran",
         false, true},
        {{}, "A\n", local, "", true, true},
        {{}, "A\nA0\n", local, "not run: touch ran", false, true},
        {{}, "", "A\n" + local, "not run: touch ran", false, true},   // it cannot allow itself
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ini + "|" + c.config + (c.args.empty() ? "" : "|-R"));
        TempDir dir;
        DviWriter().pre().bop(1).rule(dvi_pt(10), dvi_pt(10)).eop().post().save(dir / "t.dvi");
        writefile(dir / "config.ps", c.config);
        if (!c.ini.empty())
            writefile(dir / "trovix.ini", c.ini);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-q", "t.dvi"});
        RunResult r = runtrovix(args, dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::ifstream(dir / "ran").good(), c.ran);
        EXPECT_EQ(std::ifstream(dir / "stolen.ps").good(), c.redirected);
        EXPECT_EQ(std::ifstream(dir / "t.ps").good(), !c.redirected);
    }
}

// A map file beside the document may have come with it, and a map line
// copies the file it names into the document: in secure mode a map in the
// current folder is not read.
TEST(ConfigRun, SecureModeReadsNoMapFromTheCurrentFolder)
{
    TempDir dir;
    copyfile_to(testdata("fonts/cmr10.tfm"), dir / "cmr10.tfm");
    writefile(dir / "secret.txt", "the secret\n");
    writefile(dir / "psfonts.map", "cmr10 Secret <secret.txt\n");
    DviWriter().pre().bop(1).fontdef(0, "cmr10").font(0).text("A").eop().post().save(dir / "t.dvi");
    for (bool securemode : {false, true}) {
        SCOPED_TRACE(securemode ? "-R" : "plain");
        std::vector<std::string> args = {"-q", "-M", "t.dvi"};
        if (securemode)
            args.insert(args.begin(), "-R");
        RunResult r = runtrovix(args, dir.path, {{"TEXFONTS", "."}});
        std::string doc = readfile(dir / "t.ps");
        EXPECT_EQ(doc.find("the secret") != std::string::npos, !securemode) << r.err;
        EXPECT_EQ(r.err.find("secure mode: ./psfonts.map in the current folder not read") !=
                      std::string::npos, securemode) << r.err;
    }
}

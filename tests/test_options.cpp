// The command line, names derived from it, and the run driver's helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "output/header.h"
#include "output/output.h"
#include "output/papersiz.h"
#include "run/trovix.h"
#include "support/dviwriter.h"
#include "support/runner.h"
#include "support/settings.h"

// A fresh pool and names, as at the start of a run.
static void fresh()
{
    initialize();
}

struct SettingCase {
    std::vector<std::string> args;
    int32_t *var;
    int32_t before, after;
    std::vector<std::string> first = {};    // options given before, for the value before
};

TEST(Options, SettingsTakeTheirValues)
{
    const SettingCase cases[] = {
        {{"-r0"}, &reverse, 1, 0, {"-r"}},      // switch turned off
        {{"-r"}, &reverse, 0, 1},
        {{"-r1"}, &reverse, 0, 1},              // any other digit: on
        {{"-qr"}, &reverse, 0, 1},              // switches combine
        {{"-qr"}, &quiet, 0, 1},
        {{"-rZ0"}, &compressed, 1, 0, {"-Z"}},
        {{"-r0q"}, &quiet, 0, 1},
        {{"-rD", "600"}, &vactualdpi, 300, 600}, // a value option ends the group
        {{"-qD600"}, &actualdpi, 300, 600},
        {{"-", "x"}, &filter, 0, 1},            // "-": the DVI file on standard input
        {{"--", "-r"}, &reverse, 0, 0},         // "--" ends the options
        {{"-Z"}, &compressed, 0, 1},
        {{"-Q"}, &quiet, 0, 1},
        {{"-b1000"}, &pagecopies, 1, 1000},
        {{"-b", "1"}, &pagecopies, 7, 1, {"-b7"}},  // value from the next argument
        {{"-c", " +3"}, &numcopies, 1, 3},      // blanks and sign
        {{"-x10"}, &magoption, 0, 10},
        {{"-x100000"}, &magoption, 0, 100000},
        {{"-y", "2000"}, &overridemag, 0, -1},
        {{"-x", "2000"}, &overridemag, 0, 1},
        {{"-D10000"}, &vactualdpi, 300, 10000},
        {{"-X600"}, &vactualdpi, 300, 300},     // -X leaves the vertical alone
        {{"-Y600"}, &vactualdpi, 300, 600},
        {{"-e0"}, &vmaxdrift, -1, 0},
        {{"-n", "0"}, &maxpages, 100000, 0},
        {{"-S12"}, &maxsecsize, 0, 12},
        {{"-C", "2"}, &collatedcopies, 1, 2},
        {{"-R"}, &secure, 0, 1},
        {{"-h", "-"}, &headers_off, 0, 1},
        {{"-F1"}, &sendcontrolD, 0, 1},
    };
    for (const SettingCase &c : cases) {
        fresh();
        useoptions(c.first);
        EXPECT_EQ(*c.var, c.before) << "before " << c.args[0];
        useoptions(c.args);
        EXPECT_EQ(*c.var, c.after) << c.args[0];
    }
}

TEST(Options, PageValues)
{
    fresh();
    useoptions({"-p1.9"});
    useoptions({"-p3.1"});
    EXPECT_EQ(firstpage, 3);
    EXPECT_EQ(firstseq, 1);
    EXPECT_EQ(notfirst, 1);
    EXPECT_EQ(abspage, 0);

    useoptions({"-p", "=3"});
    EXPECT_EQ(firstpage, 3);
    EXPECT_EQ(firstseq, 0);
    EXPECT_EQ(abspage, 1);

    fresh();
    useoptions({"-l=7.2"});                   // "=" on -l alone counts positions too
    EXPECT_EQ(lastpage, 7);
    EXPECT_EQ(lastseq, 2);
    EXPECT_EQ(notlast, 1);
    EXPECT_EQ(abspage, 1);

    fresh();
    useoptions({"-pj=jobs.mfj"});
    ASSERT_NE(mfjobname, nullptr);
    EXPECT_STREQ(mfjobname, "jobs.mfj");
    EXPECT_EQ(notfirst, 0);
}

TEST(Options, OutputToStandardOutput)
{
    struct {
        std::vector<std::string> args;
        const char *oname;
        int reversed;
    } cases[] = {
        {{"paper", "-o"}, "", 0},               // -o last
        {{"paper", "-o", "-r"}, "", 1},         // next argument is an option
        {{"paper", "-o-"}, "", 0},
        {{"paper", "-o", "-"}, "", 0},          // "-" after -o is its value
        {{"paper", "-o", "-", "-r"}, "", 1},
        {{"paper", "-o", "x.ps"}, "x.ps", 0},
        {{"paper", "-f"}, "", 0},
        {{"-o", "x.ps", "-f", "paper"}, "", 0}, // -f empties a given name
        {{"-o", "x.ps", "-f0", "paper"}, "x.ps", 0},
    };
    for (auto &c : cases) {
        fresh();
        useoptions({"-F"});
        useoptions(c.args);
        setoutname();
        EXPECT_STREQ(oname, c.oname) << c.args[1];
        EXPECT_EQ(reverse, c.reversed) << c.args[1];
        EXPECT_EQ(noenv, 1);
        EXPECT_EQ(sendcontrolD, 0);
    }
}

TEST(Options, InputAndOutputNames)
{
    struct {
        const char *arg, *iname, *oname;
    } cases[] = {
        {"paper", "paper.dvi", "paper.ps"},
        {"paper.dvi", "paper.dvi", "paper.ps"},
        {"dir/paper.tex", "dir/paper.tex", "dir/paper.ps"},
        {".hidden", ".hidden.dvi", ".hidden.ps"},       // its only dot is first
        {"a.b/paper", "a.b/paper.dvi", "a.b/paper.ps"}, // dot before the last "/"
        {"x.y:paper", "x.y:paper.dvi", "x.y:paper.ps"},
        {"/abs/v1.2/paper.final.dvi", "/abs/v1.2/paper.final.dvi", "/abs/v1.2/paper.final.ps"},
        {"-r", "-r.dvi", "-r.ps"},                      // after "--"
    };
    for (auto &c : cases) {
        fresh();
        useoptions({"--", c.arg});
        setoutname();
        EXPECT_STREQ(iname, c.iname);
        EXPECT_STREQ(oname, c.oname);
    }
}

TEST(Options, LandscapeAndPaperSize)
{
    const std::string warning = "both landscape and papersize specified; ignoring landscape\n";
    for (auto args : {std::vector<std::string>{"-t", "landscape", "-T", "3in,4in"},
                      std::vector<std::string>{"-T", "3in,4in", "-t", "landscape"}}) {
        fresh();
        testing::internal::CaptureStderr();
        useoptions(args);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(landscape, 0) << args[0];
        EXPECT_EQ(err, std::string(progname) + ": " + warning) << args[0];
    }
    fresh();
    useoptions({"-t", "a4"});
    ASSERT_NE(paperfmt, nullptr);
    EXPECT_STREQ(paperfmt, "a4");
}

TEST(Options, DriftDefaults)
{
    const int table[][2] = {
        {300, 3}, {599, 5}, {600, 6}, {1198, 8}, {1199, 8}, {2400, 12}, {72, 0},
    };
    for (auto &t : table)
        EXPECT_EQ(driftlimit(t[0]), t[1]) << t[0];

    fresh();
    useoptions({"-X600", "-Y1200"});
    setdrift();
    EXPECT_EQ(maxdrift, 6);
    EXPECT_EQ(vmaxdrift, 9);

    useoptions({"-e0"});                    // -e0 keeps both at 0
    setdrift();
    EXPECT_EQ(maxdrift, 0);
    EXPECT_EQ(vmaxdrift, 0);
    fresh();
}

// Numbering separate files: the counter lives for the whole process, so
// each sequence runs in a child.
static void printnames(const char *base, int n)
{
    initialize();
    useoptions({"-o", base});
    for (int i = 0; i < n; i++) {
        newoutname();
        fprintf(stderr, "%s ", oname);
    }
    fflush(stderr);
    exit(0);
}

TEST(Helpers, NumberedOutputNames)
{
    EXPECT_EXIT(printnames("paper.ps", 3), testing::ExitedWithCode(0),
                "^paper\\.001\\.ps paper\\.002\\.ps paper\\.003\\.ps $");
    EXPECT_EXIT(printnames("out", 2), testing::ExitedWithCode(0), "^out\\.001 out\\.002 $");
    EXPECT_EXIT(printnames("./v1.0/out", 1), testing::ExitedWithCode(0), "^\\./v1\\.0/out\\.001 $");
    EXPECT_EXIT(printnames("sub/.ps", 1), testing::ExitedWithCode(0), "^sub/\\.ps\\.001 $");
    EXPECT_EXIT(printnames("!lpr", 1), testing::ExitedWithCode(0), "^!lpr $");
    EXPECT_EXIT(printnames("", 1), testing::ExitedWithCode(1),
                "! need an output file name to specify separate files");
}

TEST(Helpers, MemoryAndStringPool)
{
    initialize();
    int32_t before = totalalloc;
    EXPECT_NE(mymalloc(65536 * 4), nullptr);
    EXPECT_EQ(totalalloc, before + 65536 * 4);
    EXPECT_EXIT(mymalloc(MAXREQUEST + 1), testing::ExitedWithCode(1), "! can't allocate more than 256M!");
    EXPECT_EXIT(mymalloc(-1), testing::ExitedWithCode(1), "! can't allocate more than 256M!");

    EXPECT_EQ(newstring(nullptr), nullptr);
    char *a = newstring("abc");
    EXPECT_STREQ(a, "abc");
    EXPECT_EQ(nextstring, a + 4);
    EXPECT_NE(a, strings);                      // the empty string at the start stays
    EXPECT_STREQ(strings, "");

    // A text that does not end below maxstring goes whole into a new
    // block; what came before stays where it is.
    std::string fits((size_t)(maxstring - nextstring - 1), 'x');
    std::string over(100000, 'y');
    char *first = newstring(fits.c_str());
    EXPECT_EQ(nextstring, first + fits.size() + 1);
    char *mark = nextstring;
    char *big = newstring(over.c_str());
    EXPECT_EQ(std::string(big), over);
    EXPECT_EQ(std::string(first), fits);
    EXPECT_STREQ(a, "abc");
    EXPECT_LE(nextstring, maxstring);
    // Taking back the big copy returns to the older block and its end.
    poolrelease(mark);
    char *after = newstring("z");
    EXPECT_NE(after, mark) << "the old block has no room left";
    EXPECT_STREQ(big, over.c_str());
    poolrelease(big);
    EXPECT_EQ(newstring("w"), big);
    EXPECT_EXIT(poolroom(MAXREQUEST), testing::ExitedWithCode(1), "! out of string space");
}

TEST(Helpers, RevlistReverses)
{
    struct node {
        node *next;
        int v;
    } n3{nullptr, 3}, n2{&n3, 2}, n1{&n2, 1};
    node *h = (node *)revlist(&n1);
    ASSERT_EQ(h, &n3);
    EXPECT_EQ(h->next, &n2);
    EXPECT_EQ(h->next->next, &n1);
    EXPECT_EQ(n1.next, nullptr);
    EXPECT_EQ(revlist(nullptr), nullptr);
}

// error reports and goes on, whatever its text; fatal reports and stops.
TEST(Helpers, ErrorWarnsFatalStops)
{
    testing::internal::CaptureStderr();
    error("just a warning");
    error("! a text that looks fatal");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(progname) + ": just a warning\n" +
                                                          progname + ": ! a text that looks fatal\n");
    EXPECT_EXIT(fatal("! stop here"), testing::ExitedWithCode(1), ": ! stop here\n");
}

// --- The program itself ---------------------------------------------------

static std::string helptext()
{
    RunResult r = runtrovix({"--help"}, TempDir().path);
    return r.out;
}

// No file name is a usage error: the help and a message on the error
// stream, and a failure.
TEST(Driver, NoFileNameGivesHelp)
{
    TempDir t;
    const std::string missing = "trovix: ! No DVI file named (give one, or -f to read standard input)\n";
    RunResult r = runtrovix({}, t.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, banner + helptext() + missing);
    std::string help = helptext();
    EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 27);
    EXPECT_EQ(help.rfind("     Usage: trovix [options] filename[.dvi]\n", 0), 0u);
    EXPECT_NE(help.find("\n t s Paper format                   X # Horizontal resolution\n"),
              std::string::npos);
    EXPECT_NE(help.find("\n     c = comma-separated dimension pair (e.g., 3.2in,-32.1cm)\n"),
              std::string::npos);
    r = runtrovix({"-q"}, t.path);              // -q drops only the banner
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, help + missing);
}

TEST(Driver, QuestionMarkShowsHelpAndGoesOn)
{
    TempDir t;
    std::string help = helptext();
    // -? writes banner and help once, then the run goes on: to the missing
    // name (no second help, and no error: help was asked for), or to the
    // conversion.
    for (auto args : {std::vector<std::string>{"-q", "-?"}, std::vector<std::string>{"-?", "-?"}}) {
        RunResult r = runtrovix(args, t.path);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, banner + help) << args[0];
    }
    DviWriter().pre().bop(1).eop().post().save(t / "t.dvi");
    RunResult r = runtrovix({"-?", "t.dvi"}, t.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.rfind(banner + help, 0), 0u) << r.err;
    EXPECT_EQ(r.err.find(banner, 1), std::string::npos) << r.err;
    EXPECT_NE(readfile(t / "t.ps").find("%%EOF"), std::string::npos);
}

TEST(Driver, HelpAndVersionOnStandardOutput)
{
    TempDir t;
    writefile(t / "config.ps", "D 5\n");        // answered before the configuration is read
    RunResult r = runtrovix({"--help"}, t.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(banner + r.out, runtrovix({"-q", "-?"}, TempDir().path).err);
    EXPECT_EQ(r.err, "");
    r = runtrovix({"-q", "paper.dvi", "--version"}, t.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "trovix 5.495\nCopyright 2026 the trovix developers\n");
    EXPECT_EQ(r.err, "");
    r = runtrovix({"--helpme"}, t.path);
    EXPECT_EQ(r.status, 1);
}

TEST(Driver, DocumentToStandardOutput)
{
    TempDir t;
    DviWriter().pre().bop(1).rule(dvi_pt(5), dvi_pt(5)).eop().post().save(t / "t.dvi");
    for (auto args : {std::vector<std::string>{"-q", "-o", "-", "t.dvi"},
                      std::vector<std::string>{"-q", "t.dvi", "-o", "-"},
                      std::vector<std::string>{"-q", "-o-", "t.dvi"}}) {
        RunResult r = runtrovix(args, t.path);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("%!PS-Adobe-", 0), 0u) << args[2];
        EXPECT_NE(r.out.find("\n%%EOF\n"), std::string::npos) << args[2];
        EXPECT_FALSE(std::ifstream(t / "t.ps").good());
        EXPECT_FALSE(std::ifstream(t / "-").good());
    }
}

// Installed under a folder whose name is long and holds "%", ";" and ":",
// the program still finds its configuration, prologue and bitmap fonts:
// the data root is neither cut at a separator nor read for escapes.
TEST(Driver, InstalledUnderALongOddFolder)
{
    TempDir t;
    std::string prefix = t / "odd%f;x:y" + "/" + std::string(200, 'l') + "/" + std::string(200, 'm');
    ASSERT_EQ(runcommand("mkdir -p '" + prefix + "/bin' '" + prefix + "/share' && cp " TROVIX_BINARY
                         " '" + prefix + "/bin/' && cp -r " TROVIX_DATA_ROOT " '" + prefix +
                         "/share/'").status, 0);
    copyfile_to(testdata("fonts/cmr10.tfm"), t / "cmr10.tfm");
    writefile(t / "trovix.ini", "T " + t.path + "\n");
    DviWriter().pre().bop(1).fontdef(0, "cmr10").font(0).text("Hello").eop().post().save(t / "t.dvi");
    RunResult r = runprogram(prefix + "/bin/trovix", {"-q", "t.dvi"}, t.path);
    EXPECT_EQ(r.status, 0) << r.err;
    // The shipped configuration was read (its letter paper is the first),
    // the prologue found, and no font reported missing.
    EXPECT_EQ(r.err, "");
    std::string ps = readfile(t / "t.ps");
    EXPECT_NE(ps.find("%%DocumentPaperSizes: Letter\n"), std::string::npos);
    EXPECT_NE(ps.find("%%BeginProcSet: tex.pro\n"), std::string::npos);
}

// Opening the output would empty the DVI file: refused before anything
// is written, whatever name or link leads to it.
TEST(Driver, OutputOntoTheInputIsRefused)
{
    TempDir t;
    DviWriter().pre().bop(1).rule(dvi_pt(5), dvi_pt(5)).eop().post().save(t / "t.dvi");
    std::string dvi = readfile(t / "t.dvi");
    ASSERT_EQ(link((t / "t.dvi").c_str(), (t / "hard.ps").c_str()), 0);
    ASSERT_EQ(symlink("t.dvi", (t / "soft.ps").c_str()), 0);
    struct {
        std::vector<std::string> args;
        std::string named;
    } cases[] = {
        {{"-o", "t.dvi", "t"}, "t.dvi"},
        {{"t.dvi", "-o", "./t.dvi"}, "./t.dvi"},
        {{"-o", "hard.ps", "t.dvi"}, "hard.ps"},
        {{"-o", "soft.ps", "t.dvi"}, "soft.ps"},
        {{"-o", t / "t.dvi", "t.dvi"}, t / "t.dvi"},
    };
    auto refused = [&](const RunResult &r, const std::string &named) {
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("! output file " + named + " is the DVI file itself\n"),
                  std::string::npos) << r.err;
        EXPECT_EQ(readfile(t / "t.dvi"), dvi) << named;
    };
    for (auto &c : cases)
        refused(runtrovix(c.args, t.path), c.named);
    // A filter reading the DVI file from standard input.
    refused(runcommand("cd " + t.path + " && " TROVIX_BINARY " -f -o t.dvi < t.dvi"), "t.dvi");
}

// Usage errors and refused values fail the run with a message that names
// the option, the value and what is wrong with it; a file that cannot be
// read is named with the reason.
TEST(Driver, UsageErrorsAreFatal)
{
    struct {
        std::vector<std::string> args;
        const char *msg;
    } cases[] = {
        {{"-b0"}, "! can only print one to a thousand page copies"},
        {{"-b", "1001"}, "! can only print one to a thousand page copies"},
        {{"-bx"}, "! Bad number of page copies option (-b): x is not a number"},
        {{"-c"}, "! Bad number of copies option (-c): no number given"},
        {{"-c", "-2"}, "! Bad number of copies option (-c): -2 is below 1"},
        {{"-d", "x"}, "! Bad debug option (-d): x is not a number"},
        {{"-e-1"}, "! Bad maxdrift option (-e): -1 is below 0"},
        {{"-l."}, "! Bad last page option (-l): . is not a page such as 3, 3.1 or =3"},
        {{"-p=", "x"}, "! Bad first page option (-p): = is not a page such as 3, 3.1 or =3"},
        {{"-p", "3x"}, "! Bad first page option (-p): 3x is not a page such as 3, 3.1 or =3"},
        {{"-p", "3.1x"}, "! Bad first page option (-p): 3.1x is not a page such as 3, 3.1 or =3"},
        {{"-n", "many"}, "! Bad number of pages option (-n): many is not a number"},
        {{"-n", "-3"}, "! Bad number of pages option (-n): -3 is below 0"},
        {{"-n", "2x"}, "! Bad number of pages option (-n): 2x is not a number"},
        {{"-x9"}, "! Bad magnification parameter (-x): 9 is not within 10 to 100000"},
        {{"-x100001"}, "! Bad magnification parameter (-x): 100001 is not within 10 to 100000"},
        {{"-y", "99999999999"}, "! Bad magnification parameter (-y): 99999999999 is not within"},
        {{"-C", "two"}, "! Bad number of collated copies option (-C): two is not a number"},
        {{"-C", "0"}, "! Bad number of collated copies option (-C): 0 is below 1"},
        {{"-D10001"}, "! Bad dpi parameter (-D): 10001 is not within 10 to 10000"},
        {{"-D", "600x"}, "! Bad dpi parameter (-D): 600x is not a number"},
        {{"-X9"}, "! Bad dpi parameter (-X): 9 is not within 10 to 10000"},
        {{"-Y", "20000"}, "! Bad dpi parameter (-Y): 20000 is not within 10 to 10000"},
        {{"-S"}, "! Bad section size arg (-S): no number given"},
        {{"-S", "-1"}, "! Bad section size arg (-S): -1 is below 0"},
        {{"-O", "1in"}, "! Bad page offset option (-O): 1in is not a pair of dimensions such as "
                        "3.2in,-32.1cm"},
        {{"-O1in,2"}, "! Bad page offset option (-O): 1in,2 is not a pair"},
        {{"-O", "1in,2in,3in"}, "! Bad page offset option (-O): 1in,2in,3in is not a pair"},
        {{"-T", "8in"}, "! Bad page size option (-T): 8in is not a pair"},
        {{"-T", "-8in,10in"}, "! Bad page size option (-T): -8in,10in is not a positive width"},
        {{"-h"}, "! Option -h needs a value"},
        {{"-t"}, "! Option -t needs a value"},
        {{"-g"}, "! Bad option -g (trovix --help lists the options)"},
        {{"-qW"}, "! Bad option -W (trovix --help lists the options)"},
        {{"--output=x"}, "! Bad option --output=x (trovix --help lists the options)"},
        {{"a.dvi", "b.dvi"}, "! Two input file names specified."},
        {{"same", "same"}, "! Two input file names specified."},
        {{"-P", "foo"}, "! no such printer (can't find corresponding config file config.foo)"},
        {{"nosuch"}, "! DVI file can't be opened: nosuch.dvi: No such file or directory"},
        {{"folder.dvi"}, "! DVI file can't be opened: folder.dvi: Is a directory"},
        {{"text.dvi"}, "! not a DVI file: text.dvi"},
        {{"empty.dvi"}, "! not a DVI file: empty.dvi (it is empty)"},
        {{"-o", "sub/", "t.dvi"}, "! output file sub/ is a folder; name a file, as in -o sub/paper.ps"},
        {{"-o", "sub", "t.dvi"}, "! output file sub is a folder; name a file, as in -o sub/paper.ps"},
        {{"-o", "nowhere/x.ps", "t.dvi"}, "! couldn't open PostScript file nowhere/x.ps: No such file"},
    };
    TempDir t;
    runcommand("mkdir " + t / "folder.dvi" + " " + t / "sub");
    writefile(t / "text.dvi", "not a DVI file\n");
    writefile(t / "empty.dvi", "");
    DviWriter().pre().bop(1).eop().post().save(t / "t.dvi");
    for (auto &c : cases) {
        RunResult r = runtrovix(c.args, t.path);
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_NE(r.err.find(std::string("trovix: ") + c.msg), std::string::npos)
            << c.args[0] << ": " << r.err;
    }
}

// A DVI file from a pipe is read into memory: the document is the one
// the same file gives when it is named.
TEST(Driver, DviFileFromAPipe)
{
    TempDir t;
    DviWriter w;
    w.pre();
    for (int page : {1, 2})
        w.bop(page).rule(dvi_pt(5), dvi_pt(5 * page)).eop();
    w.post();
    w.save(t / "t.dvi");
    auto body = [](const std::string &ps) { return ps.substr(std::min(ps.size(), ps.find("%%EndProlog"))); };
    RunResult named = runtrovix({"-q", "-o", "-", "t.dvi"}, t.path);
    ASSERT_EQ(named.status, 0) << named.err;
    RunResult r = runtrovix({"-q", "-f"}, t.path, {}, readfile(t / "t.dvi"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(body(r.out), body(named.out));
    r = runtrovix({"-qr", "-"}, t.path, {}, readfile(t / "t.dvi"));     // "-" and -r with it
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("%%PageOrder: Descend"), std::string::npos);
    r = runtrovix({"-f"}, t.path, {}, "not a file\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("! not a DVI file: standard input"), std::string::npos) << r.err;
}

TEST(Driver, OverlongFileNameIsRefused)
{
    TempDir t;
    RunResult r = runtrovix({std::string(30000, 'n')}, t.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("! DVI file can't be opened: "), std::string::npos) << r.err.substr(0, 200);
    EXPECT_NE(r.err.find(": File name too long"), std::string::npos) << r.err.substr(r.err.size() - 100);
}

TEST(Driver, DebugTracesNamesAndMemory)
{
    TempDir t;
    DviWriter w;
    w.pre().bop(1).eop().post();
    w.save(t / "paper.dvi");
    RunResult r = runtrovix({"-d", "130", "paper"}, t.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("input file paper.dvi output file paper.ps swmem "), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Alloc 25000\n"), std::string::npos);
    EXPECT_NE(r.err.find("\nTotal memory allocated:  "), std::string::npos);
}

// Configuration files and options in their order: ~/trovix.ini, the
// options (where -P reads the printer's file), then the PRINTER file.
TEST(Driver, ConfigurationPrecedence)
{
    TempDir t;
    DviWriter w;
    w.pre().bop(1).rule(dvi_pt(5), dvi_pt(5)).eop().post();
    w.save(t / "paper.dvi");
    writefile(t / "config.lw", "b 3\n");
    auto pages = [&](std::vector<std::string> args, const char *printername, const char *out) {
        std::vector<std::pair<std::string, std::string>> env;
        if (printername)
            env.push_back({"PRINTER", printername});
        args.push_back("paper");
        RunResult r = runtrovix(args, t.path, env);
        EXPECT_EQ(r.status, 0) << r.err;
        std::string ps = readfile(t / out);
        int n = 0;
        for (size_t at = 0; (at = ps.find("%%Page: ", at)) != std::string::npos; at++)
            n++;
        return n;
    };
    EXPECT_EQ(pages({"-b2"}, nullptr, "paper.ps"), 2);
    EXPECT_EQ(pages({"-b2"}, "lw", "paper.ps"), 3);           // read after the options
    EXPECT_EQ(pages({"-b2", "-o", "out.ps"}, "lw", "out.ps"), 2);   // -o: PRINTER not read
    EXPECT_EQ(pages({"-b2", "-P", "lw"}, nullptr, "paper.ps"), 3);
    EXPECT_EQ(pages({"-P", "lw", "-b2"}, nullptr, "paper.ps"), 2);
    writefile(t / "trovix.ini", "b 4\n");                     // HOME is t
    EXPECT_EQ(pages({}, nullptr, "paper.ps"), 4);
    EXPECT_EQ(pages({"-b2"}, nullptr, "paper.ps"), 2);
}

TEST(Driver, SeparateFilePerSection)
{
    TempDir t;
    DviWriter w;
    w.pre();
    for (int page : {1, 2, 3})
        w.bop(page).rule(dvi_pt(5), dvi_pt(5 * page)).eop();
    w.post();
    w.save(t / "paper.dvi");

    RunResult r = runtrovix({"-i", "-S", "1", "-C", "2", "-o", "out.ps", "paper"}, t.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("(-> out.001.ps) "), std::string::npos) << r.err;
    const char *pagenumber[] = {"1", "2", "3", "1", "2", "3"};
    for (int i = 0; i < 6; i++) {
        char name[16];
        snprintf(name, sizeof name, "out.%03d.ps", i + 1);
        std::string ps = readfile(t / name);       // the counter runs on over copies
        EXPECT_NE(ps.find(std::string("%%Page: ") + pagenumber[i] + " "), std::string::npos) << name;
        EXPECT_EQ(ps.find("%%Page: ", ps.find("%%Page: ") + 1), std::string::npos) << name;
    }
    EXPECT_FALSE(std::ifstream(t / "out.007.ps").good());

    r = runtrovix({"-i", "-f", "paper"}, t.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("! need an output file name to specify separate files"), std::string::npos)
        << r.err;
}

// With -pj and the document on standard output, the question stays out of
// the document: it goes to the error stream when there is no terminal.
// The job's output folder is the first element of the bitmap font path.
TEST(Driver, FontJobQuestionKeepsOutOfTheDocument)
{
    TempDir t;
    copyfile_to(testdata("fonts/cmr10.tfm"), t / "cmr10.tfm");
    DviWriter().pre().bop(1).fontdef(0, "cmr10").font(0).text("A").eop().post().save(t / "doc.dvi");
    const std::string question = "Exit to make missing fonts now (y/n)? ";
    auto asked = [&](const std::string &err, const std::string &end) {
        return err.size() >= end.size() && err.compare(err.size() - end.size(), end.size(), end) == 0 &&
               err.find(question) == err.size() - end.size();
    };
    // setsid: no controlling terminal, so no /dev/tty to ask on.
    auto run = [&](const std::string &args, const std::string &input) {
        return runcommand("cd '" + t.path + "' && HOME=. PAPERCONF= TROVIXTREES= "
                          "MAKETEXPK='MakeTeXPK %n %d %b %m' TEXFONTS=. TEXPKS=pk1:pk2 setsid -w '"
                          TROVIX_BINARY "' -q -pj=fonts.job " + args, input);
    };
    // Going on, the run ends by naming the font it printed blank.
    const std::string missing = "trovix: 1 font not found, characters left blank: cmr10 at 300 dpi "
                                "(1 character)\n";
    RunResult r = run("-o - doc.dvi", "y\n");
    EXPECT_EQ(r.status, 8) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(asked(r.err, question)) << r.err;
    r = run("-o - doc.dvi", "n\n");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out.rfind("%!PS-Adobe-", 0), 0u);
    EXPECT_EQ(r.out.find("(y/n)"), std::string::npos);
    EXPECT_TRUE(asked(r.err, question + missing)) << r.err;
    EXPECT_NE(readfile(t / "fonts.job").find("\noutput=pk[pk1];\n"), std::string::npos)
        << readfile(t / "fonts.job");
    // The DVI file on standard input is no answer: the run goes on.
    r = run("-f < doc.dvi", "");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out.rfind("%!PS-Adobe-", 0), 0u);
    EXPECT_TRUE(asked(r.err, question + "\n" + missing)) << r.err;
}

// In secure mode a figure named as a command is refused: the command is
// not run and nothing goes into the document.
TEST(Secure, FigureCommandIsNotRun)
{
    TempDir t;
    initialize();
    useoptions({"-R"});
    FILE *doc = fopen((t / "doc.ps").c_str(), "w");
    ASSERT_NE(doc, nullptr);
    useoutput(doc);
    figcopyfile(("touch " + (t / "ran")).c_str(), 1);
    useoutput(nullptr);
    fclose(doc);
    initialize();
    EXPECT_EQ(readfile(t / "doc.ps"), "");
    EXPECT_FALSE(std::ifstream(t / "ran").good());
}

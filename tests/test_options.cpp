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
#include "run/trovix.h"
#include "support/dviwriter.h"
#include "support/runner.h"

// Runs the option scanner over args as if they followed the program name.
static void scan(std::vector<std::string> args)
{
    static std::vector<std::string> keep;       // argv outlives the scan
    keep = std::move(args);
    keep.insert(keep.begin(), "trovix");
    static std::vector<char *> argv;
    argv.clear();
    for (auto &a : keep)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    scanoptions((int)keep.size(), argv.data());
}

// A fresh pool and names, as at the start of a run.
static void fresh()
{
    initialize();
    filter = noenv = 0;
}

struct SettingCase {
    std::vector<std::string> args;
    int32_t *var;
    int32_t before, after;
};

TEST(Options, SettingsTakeTheirValues)
{
    const SettingCase cases[] = {
        {{"-r0"}, &reverse, 1, 0},              // switch turned off
        {{"-r"}, &reverse, 0, 1},
        {{"-rx"}, &reverse, 0, 1},              // any other text: on
        {{"-Z"}, &compressed, 0, 1},
        {{"-Q"}, &quiet, 0, 1},
        {{"-b1000"}, &pagecopies, 1, 1000},
        {{"-b", "1"}, &pagecopies, 7, 1},       // value from the next argument
        {{"-c", " +3 copies"}, &numcopies, 1, 3},   // blanks, sign, trailing text
        {{"-x10"}, &mag, 0, 10},
        {{"-x100000"}, &mag, 0, 100000},
        {{"-y", "2000"}, &overridemag, 0, -1},
        {{"-x", "2000"}, &overridemag, 0, 1},
        {{"-D10000"}, &vactualdpi, 300, 10000},
        {{"-X600"}, &vactualdpi, 300, 300},     // -X leaves the vertical alone
        {{"-Y600"}, &vactualdpi, 300, 600},
        {{"-e0"}, &vmaxdrift, -1, 0},
        {{"-n", "-5"}, &maxpages, 100000, -5},
        {{"-S12"}, &maxsecsize, 0, 12},
        {{"-C", "2"}, &collatedcopies, 1, 2},
        {{"-R"}, &secure, 0, 1},
        {{"-h", "-"}, &headers_off, 0, 1},
        {{"-Fx"}, &sendcontrolD, 0, 1},
    };
    for (const SettingCase &c : cases) {
        fresh();
        actualdpi = vactualdpi = 300;
        *c.var = c.before;
        scan(c.args);
        EXPECT_EQ(*c.var, c.after) << c.args[0];
    }
}

TEST(Options, PageValues)
{
    fresh();
    abspage = notfirst = notlast = 0;
    firstseq = 9;
    scan({"-p3.1"});
    EXPECT_EQ(firstpage, 3);
    EXPECT_EQ(firstseq, 1);
    EXPECT_EQ(notfirst, 1);
    EXPECT_EQ(abspage, 0);

    scan({"-p", "=3"});
    EXPECT_EQ(firstpage, 3);
    EXPECT_EQ(firstseq, 0);
    EXPECT_EQ(abspage, 1);

    abspage = 0;
    scan({"-l=7.2"});                   // "=" on -l alone counts positions too
    EXPECT_EQ(lastpage, 7);
    EXPECT_EQ(lastseq, 2);
    EXPECT_EQ(notlast, 1);
    EXPECT_EQ(abspage, 1);

    notfirst = 0;
    mfjobname = nullptr;
    scan({"-pj=jobs.mfj"});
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
        reverse = 0;
        sendcontrolD = 1;
        scan(c.args);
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
    };
    for (auto &c : cases) {
        fresh();
        scan({c.arg});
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
        landscape = 0;
        hpapersize = vpapersize = 0;
        testing::internal::CaptureStderr();
        scan(args);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(landscape, 0) << args[0];
        EXPECT_EQ(err, std::string(progname) + ": " + warning) << args[0];
    }
    hpapersize = vpapersize = 0;

    paperfmt = nullptr;
    scan({"-t", "a4"});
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

    maxdrift = vmaxdrift = -1;
    actualdpi = 600;
    vactualdpi = 1200;
    setdrift();
    EXPECT_EQ(maxdrift, 6);
    EXPECT_EQ(vmaxdrift, 9);

    maxdrift = vmaxdrift = 0;               // -e0 keeps both at 0
    setdrift();
    EXPECT_EQ(maxdrift, 0);
    EXPECT_EQ(vmaxdrift, 0);
    actualdpi = vactualdpi = 300;
}

// Numbering separate files: the counter lives for the whole process, so
// each sequence runs in a child.
static void printnames(const char *base, int n)
{
    initialize();
    oname = newstring(base);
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
                "^paper\\.001 paper\\.002 paper\\.003 $");
    EXPECT_EXIT(printnames("out", 2), testing::ExitedWithCode(0), "^out001 out002 $");
    EXPECT_EXIT(printnames("./v1.0/out", 1), testing::ExitedWithCode(0), "^\\./v1\\.0/out001 $");
    EXPECT_EXIT(printnames("!lpr", 1), testing::ExitedWithCode(0), "^!lpr $");
    EXPECT_EXIT(printnames("", 1), testing::ExitedWithCode(1),
                "! need an output file name to specify separate files");
}

TEST(Helpers, MemoryAndStringPool)
{
    initialize();
    int32_t before = totalalloc;
    EXPECT_NE(mymalloc(65500), nullptr);
    EXPECT_EQ(totalalloc, before + 65500);
    EXPECT_EXIT(mymalloc(65501), testing::ExitedWithCode(1), "! can't allocate more than 64K!");
    EXPECT_EXIT(mymalloc(-1), testing::ExitedWithCode(1), "! can't allocate more than 64K!");

    EXPECT_EQ(newstring(nullptr), nullptr);
    char *a = newstring("abc");
    EXPECT_STREQ(a, "abc");
    EXPECT_EQ(nextstring, a + 4);
    EXPECT_NE(a, strings);                      // the empty string at the start stays
    EXPECT_STREQ(strings, "");

    // The text must end below maxstring.
    std::string fits((size_t)(maxstring - nextstring - 1), 'x');
    std::string over((size_t)(maxstring - nextstring), 'x');
    EXPECT_EXIT(newstring(over.c_str()), testing::ExitedWithCode(1), "! out of string space");
    EXPECT_NE(newstring(fits.c_str()), nullptr);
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

TEST(Helpers, ErrorWarnsOrStops)
{
    testing::internal::CaptureStderr();
    error("just a warning");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(progname) + ": just a warning\n");
    EXPECT_EXIT(error("! stop here"), testing::ExitedWithCode(1), ": ! stop here\n");
}

// --- The program itself ---------------------------------------------------

static std::string helptext()
{
    RunResult r = runtrovix({"-q"}, TempDir().path);
    return r.err;
}

TEST(Driver, NoFileNameGivesHelp)
{
    TempDir t;
    RunResult r = runtrovix({}, t.path);
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.err.rfind("This is trovix 5.495", 0), 0u) << r.err;
    std::string help = r.err.substr(r.err.find('\n') + 1);
    EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 22);
    EXPECT_EQ(help.rfind("     Usage: trovix [options] filename[.dvi]\n", 0), 0u);
    EXPECT_NE(help.find("\n t s Paper format                   Z*  Compress bitmap fonts\n"),
              std::string::npos);
    EXPECT_NE(help.find("\n     c = comma-separated dimension pair (e.g., 3.2in,-32.1cm)\n"),
              std::string::npos);
    EXPECT_EQ(help, helptext());                // -q drops only the banner
}

TEST(Driver, QuestionMarkShowsHelpAndGoesOn)
{
    TempDir t;
    std::string help = helptext();
    // -? writes banner and help once, then the run goes on: to the missing
    // name (no second help), or to the conversion.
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
    EXPECT_EQ(r.out, helptext());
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

TEST(Driver, BadOptionsAreFatal)
{
    const char *badopt = "! Bad option, not one of acdefhiklmnopqrstxCDEFKMNOPSTUXYZ?";
    struct {
        std::vector<std::string> args;
        const char *msg;
    } cases[] = {
        {{"-b0"}, "! can only print one to a thousand page copies"},
        {{"-b", "1001"}, "! can only print one to a thousand page copies"},
        {{"-bx"}, "! Bad number of page copies option (-b)."},
        {{"-c"}, "! Bad number of copies option (-c)."},
        {{"-d", "x"}, "! Bad debug option (-d)."},
        {{"-e-1"}, "! Bad maxdrift option (-e)."},
        {{"-l."}, "! Bad last page option (-p)."},
        {{"-p=", "x"}, "! Bad first page option (-p)."},
        {{"-n", "many"}, "! Bad number of pages option (-n)."},
        {{"-x9"}, "! Bad magnification parameter (-x)."},
        {{"-x100001"}, "! Bad magnification parameter (-x)."},
        {{"-y", "99999999999"}, "! Bad magnification parameter (-x)."},
        {{"-C", "two"}, "! Bad number of collated copies option (-C)."},
        {{"-D10001"}, "! Bad dpi parameter (-D)."},
        {{"-X9"}, "! Bad dpi parameter (-D)."},
        {{"-Y", "20000"}, "! Bad dpi parameter (-D)."},
        {{"-S"}, "! Bad section size arg (-S)."},
        {{"-g"}, badopt},
        {{"-W"}, badopt},
        {{"-"}, badopt},
        {{"a.dvi", "b.dvi"}, "! Two input file names specified."},
        {{"same", "same"}, "! Two input file names specified."},
    };
    TempDir t;
    for (auto &c : cases) {
        RunResult r = runtrovix(c.args, t.path);
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_NE(r.err.find(std::string(": ") + c.msg + "\n"), std::string::npos)
            << c.args[0] << ": " << r.err;
    }
}

TEST(Driver, DviFileMustBeSeekable)
{
    TempDir t;
    RunResult r = runtrovix({"-f"}, t.path, {}, "not a file\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("! DVI file must not be a pipe."), std::string::npos) << r.err;

    r = runtrovix({"nosuch"}, t.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("! DVI file can't be opened."), std::string::npos) << r.err;
}

TEST(Driver, OverlongFileNameIsRefused)
{
    TempDir t;
    RunResult r = runtrovix({std::string(30000, 'n')}, t.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("! out of string space"), std::string::npos) << r.err.substr(0, 200);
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
    EXPECT_NE(r.err.find("(-> out.001) "), std::string::npos) << r.err;
    const char *pagenumber[] = {"1", "2", "3", "1", "2", "3"};
    for (int i = 0; i < 6; i++) {
        char name[16];
        snprintf(name, sizeof name, "out.%03d", i + 1);
        std::string ps = readfile(t / name);       // the counter runs on over copies
        EXPECT_NE(ps.find(std::string("%%Page: ") + pagenumber[i] + " "), std::string::npos) << name;
        EXPECT_EQ(ps.find("%%Page: ", ps.find("%%Page: ") + 1), std::string::npos) << name;
    }
    EXPECT_FALSE(std::ifstream(t / "out.007").good());

    r = runtrovix({"-i", "-f", "paper"}, t.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("! need an output file name to specify separate files"), std::string::npos)
        << r.err;
}

// In secure mode a figure named as a command is refused: the command is
// not run and nothing goes into the document.
TEST(Secure, FigureCommandIsNotRun)
{
    TempDir t;
    initialize();
    secure = 1;
    FILE *doc = fopen((t / "doc.ps").c_str(), "w");
    ASSERT_NE(doc, nullptr);
    bitfile = doc;
    figcopyfile(("touch " + (t / "ran")).c_str(), 1);
    flushoutput();
    bitfile = nullptr;
    fclose(doc);
    secure = 0;
    EXPECT_EQ(readfile(t / "doc.ps"), "");
    EXPECT_FALSE(std::ifstream(t / "ran").good());
}

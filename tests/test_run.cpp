// Whole runs of the program: which pages come out, how often, in which
// order and in which files.
#include <gtest/gtest.h>

#include <regex>

#include "run/trovix.h"
#include "support/dviwriter.h"
#include "support/runner.h"

namespace {

// Pages numbered 1, 2, 3, 3, 4, 5, each with a rule of its own width.
std::string writepages(TempDir &t)
{
    DviWriter d;
    d.pre();
    int n = 0;
    for (int c : {1, 2, 3, 3, 4, 5}) {
        d.bop(c).rule(dvi_pt(10), dvi_pt(10 * ++n)).eop();
    }
    d.post();
    d.save(t / "pages.dvi");
    return t / "pages.dvi";
}

// The "%%Page: number ordinal" lines of a document, as "number/ordinal".
std::vector<std::string> pagelines(const std::string &ps)
{
    std::vector<std::string> v;
    std::regex re("%%Page: (-?[0-9]+) ([0-9]+)\n");
    for (auto it = std::sregex_iterator(ps.begin(), ps.end(), re); it != std::sregex_iterator(); ++it)
        v.push_back((*it)[1].str() + "/" + (*it)[2].str());
    return v;
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(Run, SelectsAndOrdersPages)
{
    struct Case { std::vector<std::string> args; Lines pages; };
    const Case cases[] = {
        {{}, {"1/1", "2/2", "3/3", "3/4", "4/5", "5/6"}},
        {{"-p", "3"}, {"3/1", "3/2", "4/3", "5/4"}},
        {{"-p", "3.1"}, {"3/1", "4/2", "5/3"}},
        {{"-p", "=4"}, {"3/1", "4/2", "5/3"}},
        {{"-l", "3"}, {"1/1", "2/2", "3/3"}},
        {{"-l", "3.1", "-p", "2"}, {"2/1", "3/2", "3/3"}},
        {{"-l", "=2"}, {"1/1", "2/2"}},
        {{"-n", "2", "-p", "4"}, {"4/1", "5/2"}},
        {{"-r", "-l", "3"}, {"3/1", "2/2", "1/3"}},
        {{"-b", "2", "-n", "2"}, {"1/1", "1/2", "2/3", "2/4"}},
        {{"-C", "2", "-n", "2"}, {"1/1", "2/2", "1/3", "2/4"}},
    };
    TempDir t;
    std::string dvi = writepages(t);
    for (const Case &c : cases) {
        std::string label;
        for (auto &a : c.args) label += a + " ";
        SCOPED_TRACE(label);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", t / "out.ps", dvi});
        RunResult r = runtrovix(args, t.path);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string ps = readfile(t / "out.ps");
        EXPECT_EQ(pagelines(ps), c.pages);
        EXPECT_NE(ps.find("%%Pages: " + std::to_string(c.pages.size()) + "\n"), std::string::npos);
    }
}

// The pages as their bop commands give them, "number/ordinal" from 1.
Lines boplines(const std::string &ps)
{
    Lines v;
    std::regex re("(-?[0-9]+) ([0-9]+) bop\\b");
    for (auto it = std::sregex_iterator(ps.begin(), ps.end(), re); it != std::sregex_iterator(); ++it)
        v.push_back((*it)[1].str() + "/" + std::to_string(std::stoi((*it)[2].str()) + 1));
    return v;
}

// The rule widths of a document's pages, in the order written.
Lines rulewidths(const std::string &ps)
{
    Lines v;
    std::regex re("\\b0 0 ([0-9]+) [0-9]+ v\\b");
    for (auto it = std::sregex_iterator(ps.begin(), ps.end(), re); it != std::sregex_iterator(); ++it)
        v.push_back((*it)[1].str());
    return v;
}

// Reverse order finds the pages where the prescan saw them, so pointers
// to the previous page that are wrong (the page itself, 0, -1, a place
// past the end) change nothing, also across sections.
TEST(Run, ReverseOrderIgnoresDamagedPagePointers)
{
    TempDir t;
    std::string dvi = writepages(t);
    std::string good = readfile(dvi);
    RunResult r = runtrovix({"-r", "-o", t / "want.ps", dvi}, t.path);
    ASSERT_EQ(r.status, 0) << r.err;
    Lines widths = rulewidths(readfile(t / "want.ps"));
    ASSERT_EQ(widths.size(), 6u);
    const Lines order = {"5/1", "4/2", "3/3", "3/4", "2/5", "1/6"};
    // The bops, from the chain the writer left.
    std::vector<size_t> bops;
    DviWriter probe;
    probe.pre();
    for (int c : {1, 2, 3, 3, 4, 5}) {
        bops.push_back(probe.bytes.size());
        probe.bop(c).rule(dvi_pt(10), dvi_pt(10 * (int)bops.size())).eop();
    }
    ASSERT_EQ(std::string(probe.bytes.begin(), probe.bytes.end()), good.substr(0, probe.bytes.size()));
    struct Case { const char *what; std::vector<std::string> args; };
    const Case cases[] = {{"itself", {}}, {"0", {}}, {"-1", {}}, {"past the end", {}},
                          {"itself", {"-S", "2"}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.args.empty() ? "" : " in sections"));
        std::string bad = good;
        for (size_t b : bops) {
            int32_t ptr = std::string(c.what) == "itself" ? (int32_t)b
                        : std::string(c.what) == "0"      ? 0
                        : std::string(c.what) == "-1"     ? -1 : 1 << 30;
            for (int i = 0; i < 4; i++)
                bad[b + 41 + i] = (char)((uint32_t)ptr >> (24 - 8 * i));
        }
        writefile(t / "bad.dvi", bad);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-r", "-o", t / "out.ps", t / "bad.dvi"});
        r = runtrovix(args, t.path);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string ps = readfile(t / "out.ps");
        EXPECT_EQ(boplines(ps), order);
        EXPECT_EQ(rulewidths(ps), widths);
        EXPECT_EQ(ps.find("%TROVIXBeginSection") != std::string::npos, !c.args.empty());
    }
}

// A document that cannot be written in full fails the run, whether it
// goes to a file or to standard output.
TEST(Run, WriteErrorFailsTheRun)
{
    TempDir t;
    std::string dvi = writepages(t);
    const char *message = "Problems with file writing; probably disk full.";
    RunResult r = runtrovix({"-q", "-o", "/dev/full", dvi}, t.path);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    r = runcommand("cd '" + t.path + "' && HOME=. '" TROVIX_BINARY "' -q -f < '" + dvi + "' > /dev/full");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
}

TEST(Run, PageRangeErrors)
{
    TempDir t;
    std::string dvi = writepages(t);
    RunResult r = runtrovix({"-p", "7", "-o", t / "out.ps", dvi}, t.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("! End of document before first specified page"), std::string::npos) << r.err;
    // A last page that never comes is not an error.
    r = runtrovix({"-l", "9", "-o", t / "out.ps", dvi}, t.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(pagelines(readfile(t / "out.ps")).size(), 6u);
    // -n 0 converts nothing, and says so in a valid document.
    r = runtrovix({"-n", "0", "-o", t / "out.ps", dvi}, t.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(readfile(t / "out.ps").find("%%Pages: 0\n"), std::string::npos);
}

TEST(Run, CopiesAreAskedOfThePrinter)
{
    TempDir t;
    std::string dvi = writepages(t);
    RunResult r = runtrovix({"-c", "3", "-o", t / "out.ps", dvi}, t.path);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string ps = readfile(t / "out.ps");
    EXPECT_NE(ps.find("3 @copies"), std::string::npos);
    EXPECT_EQ(pagelines(ps).size(), 6u);
    std::vector<Pbm> pages = renderps(t / "out.ps", 100);
    EXPECT_EQ(pages.size(), 18u) << "Ghostscript honours the copy count";
}

// One file per section: numbered names, ordinals running on across files
// and across collated copies.
TEST(Run, SeparateFilesPerSection)
{
    TempDir t;
    std::string dvi = writepages(t);
    RunResult r = runtrovix({"-i", "-S", "2", "-C", "2", "-o", t / "doc.ps", dvi}, t.path);
    ASSERT_EQ(r.status, 0) << r.err;
    Lines all;
    for (int i = 1; i <= 6; i++) {
        char suffix[8];
        snprintf(suffix, sizeof suffix, "%03d", i);
        std::string ps = readfile(t / (std::string("doc.") + suffix + ".ps"));
        EXPECT_EQ(ps.rfind("%!PS-Adobe-2.0\n", 0), 0u);
        EXPECT_NE(ps.find("%%EOF"), std::string::npos);
        Lines here = pagelines(ps);
        EXPECT_NE(ps.find("%%Pages: " + std::to_string(here.size()) + "\n"), std::string::npos)
            << "each file counts its own pages";
        all.insert(all.end(), here.begin(), here.end());
    }
    EXPECT_EQ(all, (Lines{"1/1", "2/2", "3/3", "3/4", "4/5", "5/6",
                          "1/7", "2/8", "3/9", "3/10", "4/11", "5/12"}));
    EXPECT_THROW(readfile(t / "doc.007.ps"), std::runtime_error);

    r = runtrovix({"-i", "-f"}, t.path, {}, readfile(dvi));
    EXPECT_EQ(r.status, 1);
}

// Every module starts a run from the state it had at the start of the
// process: a second run in the same process writes the same document.
// Sections, compressed characters and reverse order touch most of them.
TEST(Run, SecondRunInOneProcessWritesTheSameDocument)
{
    TempDir t;
    DviWriter d;
    d.pre();
    for (int p = 1; p <= 3; p++) {
        d.bop(p);
        if (p == 1)
            d.fontdef(0, "cmr10");
        d.font(0).text(p == 2 ? "Sections" : "Hello, world").eop();
    }
    d.post();
    d.save(t / "doc.dvi");
    setenv("TEXFONTS", testdata("fonts").c_str(), 1);
    setenv("TEXPKS", testdata("fonts").c_str(), 1);
    setenv("HOME", t.path.c_str(), 1);
    unsetenv("TEXCONFIG");
    unsetenv("PRINTER");
    auto run = [&]() {
        std::vector<std::string> args = {"trovix", "-q", "-Z", "-S", "1", "-r",
                                         "-o", t / "out.ps", t / "doc.dvi"};
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        EXPECT_EQ(trovixmain((int)args.size(), argv.data()), 0);
        std::string ps = readfile(t / "out.ps");
        return std::regex_replace(ps, std::regex("%%CreationDate: [^\n]*\n"), "");
    };
    std::string first = run();
    ASSERT_NE(first.find("%TROVIXBeginSection"), std::string::npos);
    EXPECT_EQ(run(), first);
}

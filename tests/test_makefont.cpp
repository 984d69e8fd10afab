// Standard resolutions and missing fonts: the wanted resolution snapped to
// a magstep of the printer's, and the three ways of asking for a font that
// is not there (the generator run at once, its command logged, the font
// recorded in a job file).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fonts/dpicheck.h"
#include "fonts/makefont.h"
#include "run/search.h"
#include "run/trovix.h"
#include "support/dviwriter.h"
#include "support/refrender.h"
#include "support/runner.h"
#include "support/settings.h"

TEST(Resolution, SnapsToTheBaseAndItsMagsteps)
{
    initialize();                       // 300 dpi
    const std::pair<unsigned, unsigned> cases[] = {
        {299, 300}, {300, 300}, {301, 300}, {302, 302}, {298, 298},
        {328, 329}, {330, 329}, {331, 331}, {359, 360}, {1078, 1075}, {1079, 1079},
        {1546, 1548}, {100, 100},
    };
    for (auto [wanted, used] : cases)
        EXPECT_EQ(dpicheck(wanted), used) << wanted;
    std::vector<int> sizes;
    for (int i = 1; existsizes[i] != 99999999; i++)
        sizes.push_back(existsizes[i]);
    EXPECT_EQ(sizes, (std::vector<int>{300, 329, 360, 432, 518, 622, 746, 896, 1075, 1290, 1548}));

    initialize();                       // a new run starts from its own base
    useoptions({"-D600"});
    EXPECT_EQ(dpicheck(658), 657);
    EXPECT_EQ(dpicheck(329), 329);
}

TEST(Resolution, Magstep)
{
    const int cases[][3] = {
        {0, 300, 300}, {1, 300, 329}, {2, 300, 360}, {3, 300, 394}, {9, 300, 681},
        {18, 300, 1548}, {-1, 300, 274}, {-2, 300, 250}, {-4, 300, 208}, {1, 600, 657},
    };
    for (const auto &c : cases)
        EXPECT_EQ(magstep(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

// The command template's escapes and the magnification factor text.
TEST(MakeFont, CommandLine)
{
    struct Case {
        const char *tmpl, *name;
        int dpi;
        const char *mode;
        const char *line;       // null: no command
    };
    const Case cases[] = {
        {"MakeTeXPK %n %d %b %m", "cmr10", 329, nullptr, "MakeTeXPK cmr10 329 300  1.095445115"},
        {"MakeTeXPK %n %d %b %m", "cmr10", 360, nullptr, "MakeTeXPK cmr10 360 300  1.200000000"},
        {"MakeTeXPK %n %d %b %m", "cmr10", 250, nullptr, "MakeTeXPK cmr10 250 300  0.833333333"},
        {"MakeTeXPK %n %d %b %m", "cmr10", 301, nullptr, "MakeTeXPK cmr10 301 300 1.003333"},
        {"MakeTeXPK %n %d %b %m", "cmr10", 300, nullptr, "MakeTeXPK cmr10 300 300  1.000000000"},
        {"MakeTeXPK %n %d %b %m", "cmr10", 1548, nullptr, "MakeTeXPK cmr10 1548 300  5.159780352"},
        {"mk %N:%D:%B:%M %% %x end%", "cmr10", 329, nullptr, "mk cmr10:329:300: 1.095445115 % x end"},
        {"mk %n", "cmr10", 300, "ljfour", "mk cmr10 ljfour"},
        {"mk %n", "a_b-c.d+e", 300, nullptr, "mk a_b-c.d+e"},
        {"mk %n", "a b", 300, nullptr, nullptr},
        {"mk %n", "x;rm", 300, nullptr, nullptr},
        {"mk %n", "$(id)", 300, nullptr, nullptr},
        {"mk %n", "a'b", 300, nullptr, nullptr},
        {"mk %n", "-rf", 300, nullptr, nullptr},
        {"mk %n", "", 300, nullptr, nullptr},
        {"mk %n", "cmr10", 300, "lj;four", nullptr},
        // No template: mktexpk's own form, the magnification an exact
        // fraction, its default mode "/" when none is set.
        {nullptr, "cmr10", 300, nullptr, "mktexpk --mfmode / --bdpi 300 --mag 1+0/300 --dpi 300 cmr10"},
        {nullptr, "cmr10", 329, "ljfour", "mktexpk --mfmode ljfour --bdpi 300 --mag 1+29/300 --dpi 329 cmr10"},
        {nullptr, "cmr10", 250, nullptr, "mktexpk --mfmode / --bdpi 300 --mag 0+250/300 --dpi 250 cmr10"},
        {nullptr, "cmr10", 1548, nullptr, "mktexpk --mfmode / --bdpi 300 --mag 5+48/300 --dpi 1548 cmr10"},
        {nullptr, "x;rm", 300, nullptr, nullptr},
        {nullptr, "cmr10", 300, "lj;four", nullptr},
    };
    for (const Case &c : cases) {
        initialize();
        if (c.mode)
            useconfig(std::string("M ") + c.mode + "\n");
        char buf[256];
        double factor = 0;
        int made = c.tmpl ? makecommand(buf, sizeof buf, c.tmpl, c.name, c.dpi, 300, &factor)
                          : mktexpkcommand(buf, sizeof buf, c.name, c.dpi, 300);
        if (!c.line) {
            EXPECT_EQ(made, 0) << c.name;
            continue;
        }
        ASSERT_EQ(made, 1) << c.name;
        EXPECT_STREQ(buf, c.line);
    }
    initialize();
}

namespace {

// A page of text in cmr10 and in cmbx10 at 11pt (330 dpi, asked for as 329).
void writedocument(const std::string &file, const std::string &bold = "cmbx10")
{
    DviWriter d;
    d.pre().bop(1).fontdef(0, "cmr10").fontdef(1, bold, 11 << 16);
    d.push().right(dvi_in(0.5)).down(dvi_in(0.5)).font(0).text("Made at last").pop();
    d.push().right(dvi_in(0.5)).down(dvi_in(1.0)).font(1).text("bold").pop();
    d.eop().post();
    d.save(file);
}

}  // namespace

// The generator is run for the missing font, writes the PK file, and the
// font is found afterwards and printed; what the generator says does not
// get into a document written to standard output.
TEST(MakeFont, GeneratorMakesTheFont)
{
    TempDir t;
    std::string pkdir = t / "pk";
    runcommand("mkdir " + pkdir);
    writefile(t / "gen.sh", "echo making $1 at $2\ncp " + testdata("fonts/cmr10.300pk") + " " +
                                pkdir + "/$1.$2pk\n");
    DviWriter d;
    d.pre().bop(1).fontdef(0, "cmr10").push().right(dvi_in(0.5)).down(dvi_in(0.5)).font(0);
    d.text("Made at last").pop().eop().post();
    d.save(t / "doc.dvi");
    RunResult r = runtrovix({"-o", "", t / "doc.dvi"}, t.path,
                            {{"TEXPKS", pkdir}, {"MAKETEXPK", "sh " + t.path + "/gen.sh %n %d"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("- sh " + t.path + "/gen.sh cmr10 300\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("making cmr10 at 300"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("not found"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.compare(0, 4, "%!PS"), 0);
    writefile(t / "doc.ps", r.out);
    std::vector<Pbm> got = renderps(t / "doc.ps", 300);
    RefOptions o;
    o.pkdir = std::string(TROVIX_TEST_DATA) + "/fonts";
    std::vector<Pbm> want = refrender(t / "doc.dvi", o);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_GT(want[0].count(), 0);
    EXPECT_EQ(pbmdiff(got[0], want[0]), "");
}

// With mktexpk on the PATH and no command configured, mktexpk makes the
// fonts and the file it names is taken in the same run; a later run finds
// the files in either of TeX's layouts of the tree.  With no generator at
// all one line says so.
TEST(MakeFont, MktexpkOnThePathMakesTheFontInTheRun)
{
    TempDir t;
    runcommand("mkdir " + t / "bin" + " " + t / "empty");
    writefile(t / "bin/mktexpk",
              "#!/bin/sh\n"
              "echo \"$@\" >> \"$HOME/args\"\n"
              "echo \"making $9\" >&2\n"
              "d=\"$HOME/var/fonts/pk/$2/public/cm\"\n"
              "case $9 in cmr10) f=\"$d/dpi$8/$9.pk\" ;; *) f=\"$d/$9.$8pk\" ;; esac\n"
              "mkdir -p \"${f%/*}\" && cp \"" + testdata("fonts") + "/$9.300pk\" \"$f\"\n"
              "echo chatter\n"
              "echo \"$f\"\n");
    chmod((t / "bin/mktexpk").c_str(), 0755);
    writefile(t / "trovix.ini", "M ljfour\n");
    writedocument(t / "doc.dvi");
    RunResult made = runtrovix({"-q", "-o", "made.ps", "doc.dvi"}, t.path,
                               {{"TEXPKS", t / "nothing"}, {"-MAKETEXPK", ""},
                                {"PATH", t / "bin:/usr/bin:/bin"}});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(readfile(t / "args"),
              "--mfmode ljfour --bdpi 300 --mag 1+0/300 --dpi 300 cmr10\n"
              "--mfmode ljfour --bdpi 300 --mag 1+29/300 --dpi 329 cmbx10\n");
    EXPECT_EQ(made.err, "making cmr10\nchatter\nmaking cmbx10\nchatter\n");

    RunResult found = runtrovix({"-q", "-o", "found.ps", "doc.dvi"}, t.path,
                                {{"TROVIXTREES", t / "var"}});
    ASSERT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(found.err, "");
    std::string a = readfile(t / "made.ps"), b = readfile(t / "found.ps");
    a.erase(0, a.find("%%BeginProcSet"));     // the header names the run
    b.erase(0, b.find("%%BeginProcSet"));
    EXPECT_TRUE(a == b) << "the fonts differ";

    RunResult none = runtrovix({"-q", "-o", "none.ps", "doc.dvi"}, t.path,
                               {{"TEXPKS", t / "nothing"}, {"-MAKETEXPK", ""},
                                {"PATH", t / "empty"}});
    EXPECT_EQ(none.status, 2) << none.err;
    size_t said = none.err.find("No font generator");
    EXPECT_NE(said, std::string::npos) << none.err;
    EXPECT_EQ(none.err.find("No font generator", said + 1), std::string::npos) << none.err;
}

// With -M the commands go to missfont.log, announced once; secure mode
// does not take the command from the environment: without a generator on
// the PATH the log gets mktexpk's form.
TEST(MakeFont, LogsCommandsWithM)
{
    struct Case {
        std::vector<std::string> args;
        std::string log;
    };
    const Case cases[] = {
        {{"-M"}, "gen cmr10 300 300  1.000000000\ngen cmbx10 329 300  1.095445115\n"},
        {{"-M", "-R"},
         "mktexpk --mfmode / --bdpi 300 --mag 1+0/300 --dpi 300 cmr10\n"
         "mktexpk --mfmode / --bdpi 300 --mag 1+29/300 --dpi 329 cmbx10\n"},
    };
    for (const Case &c : cases) {
        TempDir t;
        writedocument(t / "doc.dvi");
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", t / "doc.ps", t / "doc.dvi"});
        RunResult r = runtrovix(args, t.path, {{"TEXPKS", t / "nothing"},
                                               {"MAKETEXPK", "gen %n %d %b %m"},
                                               {"PATH", t / "nothing"}});
        ASSERT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(readfile(t / "missfont.log"), c.log);
        size_t first = r.err.find("Appending font creation commands to missfont.log\n");
        EXPECT_NE(first, std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Appending", first + 1), std::string::npos) << r.err;
    }
}

// With -pj the fonts go to the job file, one header and a line per font
// with its magnification even when the template asks for none; then the
// user is asked whether to stop and make them.
TEST(MakeFont, JobFileAndPrompt)
{
    for (const char *answer : {"y\n", "n\n"}) {
        SCOPED_TRACE(answer);
        TempDir t;
        writedocument(t / "doc.dvi");
        writefile(t / "trovix.ini", "M ljfour\n");
        RunResult r = runtrovix({"-q", "-pj=fonts.job", "-o", t / "doc.ps", t / "doc.dvi"}, t.path,
                                {{"TEXPKS", t / "%m/%d/%f.%p"}, {"MAKETEXPK", "gen %n"}}, answer);
        EXPECT_EQ(readfile(t / "fonts.job"),
                  "input[ostrel];\n{\ndriver=trovix;\nmode=ljfour[300];\noutput=pk[" + t.path +
                      "/ljfour/@Rr/@f.pk];\n{font=cmr10; mag=1.000000;}\n{font=cmbx10; mag=1.095445;}\n}\n");
        EXPECT_EQ(r.out, "Exit to make missing fonts now (y/n)? ");
        bool stop = answer[0] == 'y';
        EXPECT_EQ(r.status, stop ? 8 : 2) << r.err;
        EXPECT_EQ(runcommand("test -s " + t / "doc.ps").status == 0, !stop);
    }
}

// A font name that the shell would not take as one plain word gets no
// command and no log line; the characters print blank.
TEST(MakeFont, UnsafeNameGetsNoCommand)
{
    for (const char *name : {"a b", "x;touch pwned", "$(touch pwned)", "`touch pwned`"}) {
        SCOPED_TRACE(name);
        for (bool logged : {false, true}) {
            TempDir t;
            writefile(t / "gen.sh", "touch " + t.path + "/ran\n");
            DviWriter d;
            d.pre().bop(1).fontdef(0, name).font(0).text("ab").eop().post();
            d.save(t / "doc.dvi");
            std::vector<std::string> args{"-o", t / "doc.ps", t / "doc.dvi"};
            if (logged)
                args.insert(args.begin(), "-M");
            RunResult r = runtrovix(args, t.path,
                                    {{"TEXPKS", t / "nothing"}, {"MAKETEXPK", "sh " + t.path + "/gen.sh %n"}});
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_NE(r.err.find(std::string("Can't ask for font ") + name), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("- sh "), std::string::npos) << r.err;
            EXPECT_EQ(runcommand("ls " + t.path).out, "doc.dvi\ndoc.ps\ngen.sh\n");
        }
    }
}

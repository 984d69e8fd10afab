// Specials as the program reads them: the keyword grammar of figure
// specials, literal PostScript, global code, page-level settings, error
// reports, converters, and colour across pages.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/dviwriter.h"
#include "support/runner.h"

namespace {

// A document whose pages hold the given specials, each page at one inch
// right and down from the origin, that is at pixel (300, 300).
struct Doc {
    std::vector<std::vector<std::string>> pages;
    std::string text = "";      // set in cmr10 before the specials when not empty
};

struct Result {
    RunResult run;
    std::string ps;
};

Result convert(TempDir &t, const Doc &doc, std::vector<std::string> args = {})
{
    DviWriter d;
    d.pre();
    for (size_t i = 0; i < doc.pages.size(); i++) {
        d.bop((int32_t)i + 1);
        if (i == 0 && !doc.text.empty())
            d.fontdef(0, "cmr10");
        d.right(dvi_in(1)).down(dvi_in(1));
        if (!doc.text.empty())
            d.font(0).text(doc.text);
        for (const std::string &s : doc.pages[i])
            d.special(s);
        d.eop();
    }
    d.post();
    d.save(t / "doc.dvi");
    args.insert(args.begin(), {"-q", "-o", t / "out.ps"});
    args.push_back(t / "doc.dvi");
    Result r;
    r.run = runtrovix(args, t.path);
    if (access((t / "out.ps").c_str(), F_OK) == 0)
        r.ps = readfile(t / "out.ps");
    return r;
}

// The code of the n-th page written (from 1), from bop to eop.
std::string pagecode(const std::string &ps, int n)
{
    size_t p = 0;
    for (int i = 0; i < n; i++) {
        p = ps.find("\n%%Page: ", p);
        if (p == std::string::npos)
            return "";
        p += 9;
    }
    p = ps.find(" bop", p) + 4;
    size_t e = ps.find("eop", p);
    return ps.substr(p, e == std::string::npos ? std::string::npos : e - p);
}

int count(const std::string &s, const std::string &what)
{
    int n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1))
        n++;
    return n;
}

// The page code with its line ends turned into blanks, for comparisons
// that do not care where the lines break.
std::string flat(std::string s)
{
    for (char &c : s)
        if (c == '\n')
            c = ' ';
    return s;
}

}  // namespace

// Numbers are written whole when they are, else with six decimals in
// single precision; keywords keep their spelling; values may be quoted
// and '=' may stand between blanks.
TEST(Specials, FigureKeywords)
{
    struct Case {
        const char *special, *written, *report;
    } cases[] = {
        {"psfile=fig.eps hscale=50 vscale=50.5",
         "@beginspecial 50 @hscale 50.500000 @vscale @setspecial", ""},
        {"psfile=fig.eps hscale=33.3", "33.299999 @hscale", ""},
        {"psfile=fig.eps HScale=50 CLIP", "50 @HScale @CLIP @setspecial", ""},
        {"psfile=fig.eps hscale = 50 angle=-2.5", "50 @hscale -2.500000 @angle", ""},
        {"psfile=fig.eps rwi=1999.9996", "2000 @rwi", ""},
        {"psfile=fig.eps hscale", "0 @hscale",
         "Non-numeric value () given for keyword hscale"},
        {"psfile=fig.eps vscale=big", "0 @vscale",
         "Non-numeric value (big) given for keyword vscale"},
        {"psfile=fig.eps angle=inf", "0 @angle",
         "Non-numeric value (inf) given for keyword angle"},
        {"psfile='my fig.eps' llx=1", "1 @llx", "Couldn't find figure file my fig.eps"},
        {"psfile=\"a.eps\" psfile=b.eps", "@beginspecial @setspecial",
         "More than one \\special psfile given; b.eps ignored"},
        {"foo=bar", "@beginspecial @setspecial @endspecial",
         "Unknown keyword (foo) in \\special will be ignored\n"},
        {"hscale=50", "50 @hscale @setspecial @endspecial",
         "No \\special psfile was given; figure will be blank"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.special);
        TempDir t;
        Result r = convert(t, {{{c.special}}});
        ASSERT_EQ(r.run.status, 0) << r.run.err;
        std::string page = flat(pagecode(r.ps, 1));
        EXPECT_NE(page.find(c.written), std::string::npos) << page;
        EXPECT_NE(page.find("300 300 a @beginspecial"), std::string::npos) << page;
        EXPECT_NE(r.run.err.find(c.report), std::string::npos) << r.run.err;
    }
}

// A word that is no keyword names the figure when a file of that name is
// on the figure path; otherwise it is reported, and a value after an
// unknown keyword is read as a word of its own.
TEST(Specials, UnknownWordsAndFiles)
{
    TempDir t;
    writefile(t / "fig.eps", "%!PS\n% the figure\n");
    writefile(t / "bar", "%!PS\n% bar\n");
    Result r = convert(t, {{{"fig.eps"}, {"psfile fig.eps"}, {"foo=bar"}, {"baz=qux"}}});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_NE(pagecode(r.ps, 1).find("%%BeginDocument: fig.eps\n%!PS\n% the figure\n"
                                     "%%EndDocument\n"), std::string::npos);
    EXPECT_NE(pagecode(r.ps, 2).find("%%BeginDocument: fig.eps"), std::string::npos);
    EXPECT_NE(pagecode(r.ps, 3).find("%%BeginDocument: bar"), std::string::npos);
    EXPECT_EQ(count(r.run.err, "Unknown keyword (foo)"), 1);
    EXPECT_EQ(count(r.run.err, "Unknown keyword (baz)"), 1);
    EXPECT_EQ(count(r.run.err, "Unknown keyword (qux)"), 1);
    EXPECT_EQ(count(r.run.err, "Unknown keyword (bar)"), 0);
    EXPECT_EQ(count(r.run.err, "Unknown keyword (fig.eps)"), 0);
}

// Literal code goes out on lines of its own, broken at blanks past column
// 65 that are not inside a parenthesised string.
TEST(Specials, LiteralLines)
{
    TempDir t;
    std::string text = "0 0 moveto (a string with blanks that runs on and on past the break) "
                       "show \\(not a string 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19";
    Result r = convert(t, {{{"ps:" + text}}});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_NE(r.ps.find("\n0 0 moveto (a string with blanks that runs on and on past the break)\n"
                        "show \\(not a string 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19\n"),
              std::string::npos)
        << pagecode(r.ps, 1);
    TempDir t2;
    std::string longword(70, 'x');
    r = convert(t2, {{{"ps::" + longword + " a b"}}});
    EXPECT_NE(r.ps.find("\n" + longword + "\na b\n"), std::string::npos);
}

// Only "ps:" and "ps::[begin]" move to the special's position; every form
// forgets the current point, and text waiting to be shown is shown before
// the literal.
TEST(Specials, LiteralPositions)
{
    struct Case {
        const char *special, *written;
    } cases[] = {
        {"ps: gsave", "(ab)344 300 y\n gsave\n"},
        {"ps::[begin] gsave", "(ab)344 300 y\n gsave\n"},
        {"ps::[end] grestore", "(ab)p\n grestore\n"},
        {"ps:: 1 setgray", "(ab)p\n 1 setgray\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.special);
        TempDir t;
        Doc doc{{{c.special, "ps: x"}}, "ab"};
        Result r = convert(t, doc);
        ASSERT_EQ(r.run.status, 0) << r.run.err;
        std::string page = pagecode(r.ps, 1);
        EXPECT_NE(page.find(c.written), std::string::npos) << page;
        // The second literal moves again: the point was forgotten.
        EXPECT_NE(page.find("344 300 a\n x\n"), std::string::npos) << page;
    }
}

// "!" code is collected by the prescan, pages not written included, and
// goes out once in the setup in the order met.
TEST(Specials, GlobalCode)
{
    TempDir t;
    Result r = convert(t, Doc{{{"! /first 1 def"}, {"color push Red"}, {"!/second 2 def"}}},
                       {"-p", "2"});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_EQ(count(r.ps, "@defspecial"), 2);     // the prologue's definition and its use
    EXPECT_NE(r.ps.find("TeXDict begin @defspecial\n\n /first 1 def\n\n/second 2 def\n\n"
                        "@fedspecial end"),
              std::string::npos);
    // It follows the prologue files and comes before the fonts and pages.
    EXPECT_LT(r.ps.rfind("%%EndProcSet"), r.ps.find("TeXDict begin @defspecial"));
    EXPECT_GT(r.ps.rfind(") @start"), r.ps.find("TeXDict begin @defspecial"));
    TempDir t2;
    r = convert(t2, {{{"ps: 1 pop"}}});
    EXPECT_EQ(r.ps.find("TeXDict begin @defspecial"), std::string::npos);
}

// Specials for other programs, such as editors' source positions, are
// known kinds passed over quietly: they spend nothing of the budget and
// need no prologue; -d 1 counts them.
const std::vector<std::string> foreign = {"src:12paper.tex", "src:7 paper.tex", "pdf:dest (a) [@thispage /XYZ]",
                                          "html:<a href=\"#x\">", "html:</a>", "dvisvgm:raw <g>",
                                          "dvipdfmx:config C 0x10", "t4ht="};

// The 21st report is replaced by one line, and later ones are dropped.
TEST(Specials, ErrorBudget)
{
    TempDir t;
    std::vector<std::string> page;
    for (int i = 0; i < 30; i++)
        page.insert(page.end(), foreign.begin(), foreign.end());
    for (int i = 0; i < 25; i++)
        page.push_back("bad" + std::to_string(i));
    Result r = convert(t, Doc{{page}});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    // Each special gives an unknown keyword and a missing file: 50 reports.
    EXPECT_EQ(count(r.run.err, "Unknown keyword"), 10);
    EXPECT_EQ(count(r.run.err, "No \\special psfile"), 10);
    EXPECT_EQ(count(r.run.err, "more errors in special, being ignored . . ."), 1);
    EXPECT_EQ(r.run.err.substr(r.run.err.size() - 52),
              "trovix: more errors in special, being ignored . . .\n");
    EXPECT_NE(pagecode(r.ps, 1).find("@endspecial"), std::string::npos);

    TempDir t2;
    r = convert(t2, Doc{{foreign, foreign}}, {"-d", "1", "-p", "2"});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_EQ(count(r.run.err, "\n8 specials for other programs ignored\n"), 1) << r.run.err;
    EXPECT_EQ(count(r.run.err, "trovix: "), 0) << r.run.err;
    EXPECT_EQ(r.ps.find("special.pro"), std::string::npos);
    EXPECT_EQ(flat(pagecode(r.ps, 1)), " ");
}

// A literal of hundreds of kilobytes (an inline picture) goes through the
// pool and the allocator whole, on the page and in the setup; a length
// no file could hold is refused before anything is read.
TEST(Specials, LongerThanTheStringPool)
{
    std::string code;
    while (code.size() < 229 * 1024)
        code += " /qqz 1 def";
    TempDir t;
    Result r = convert(t, {{{"ps:" + code + " /onpage true def", "!" + code + " /insetup true def"}}});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_EQ(count(r.ps, "qqz"), 2 * count(code, "qqz")) << r.run.err;
    EXPECT_NE(r.ps.find("/onpage true def"), std::string::npos);
    EXPECT_NE(r.ps.find("/insetup true def"), std::string::npos);
    std::string gserr;
    EXPECT_EQ(renderps(t / "out.ps", 30, 0, &gserr).size(), 1u);
    EXPECT_EQ(gserr.find("Error"), std::string::npos) << gserr;

    TempDir t2;
    DviWriter d;
    d.pre().bop(1).u8(242).be(0x7fffffff, 4).raw({'p', 's', ':'}).eop().post();
    d.save(t2 / "doc.dvi");
    RunResult run = runtrovix({"-q", "-o", t2 / "out.ps", t2 / "doc.dvi"}, t2.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("! out of string space in predospecial"), std::string::npos) << run.err;
}

// The first paper size wins; landscape and a paper size exclude each other.
TEST(Specials, PaperAndOrientation)
{
    struct Case {
        std::vector<std::vector<std::string>> pages;
        const char *box;
        bool landscape;
        const char *report;
    } cases[] = {
        {{{"papersize=4in,6in"}}, "%%BoundingBox: 0 0 288 432\n", false, nullptr},
        {{{"papersize=0pt,0pt", "papersize = 4in,6in"}, {{"papersize=5in,5in"}}},
         "%%BoundingBox: 0 0 288 432\n", false, nullptr},
        {{{"papersize=6in,4in"}}, "%%BoundingBox: 0 0 288 432\n", true, nullptr},
        {{{"landscape"}}, "%%BoundingBox: 0 0 612 792\n", true, nullptr},
        {{{"landscape", "papersize=4in,6in"}}, "%%BoundingBox: 0 0 288 432\n", false,
         "both landscape and papersize specified:  ignoring landscape"},
        {{{"papersize=4in,6in"}, {"landscape"}}, "%%BoundingBox: 0 0 288 432\n", false,
         "both landscape and papersize specified:  ignoring landscape"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pages[0][0] + (c.pages[0].size() > 1 ? " " + c.pages[0][1] : ""));
        TempDir t;
        Result r = convert(t, {c.pages});
        ASSERT_EQ(r.run.status, 0) << r.run.err;
        EXPECT_NE(r.ps.find(c.box), std::string::npos) << r.ps.substr(0, 300);
        EXPECT_EQ(r.ps.find("%%Orientation: Landscape") != std::string::npos, c.landscape);
        if (c.report)
            EXPECT_EQ(count(r.run.err, c.report), 1) << r.run.err;
        else
            EXPECT_EQ(r.run.err.find("landscape"), std::string::npos) << r.run.err;
        // Ghostscript takes the paper from the document; landscape pages
        // lie on portrait paper.
        std::vector<Pbm> pages = renderps(t / "out.ps", 72);
        ASSERT_FALSE(pages.empty());
        std::string size = std::to_string(pages[0].width) + "x" + std::to_string(pages[0].height);
        std::string want = std::string(c.box).substr(19);
        want = want.substr(0, want.size() - 1);
        want[want.find(' ')] = 'x';
        EXPECT_EQ(size, want);
    }
}

// Header specials add files; xtex: is ignored by the prescan and does not
// ask for the special prologue, but the renderer reads it as a figure.
TEST(Specials, HeadersAndXtex)
{
    TempDir t;
    writefile(t / "my.pro", "%!\n/myproc {} def\n");
    Result r = convert(t, {{{"header = ( my.pro ) "}}});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_NE(r.ps.find("%%BeginProcSet: my.pro\n%!\n/myproc {} def\n%%EndProcSet"),
              std::string::npos);
    EXPECT_NE(r.ps.find("%%BeginProcSet: special.pro"), std::string::npos);

    // The page reads an xtex: special as a figure, whose frame the special
    // prologue holds: the page prints.
    TempDir t2;
    r = convert(t2, {{{"xtex:anything"}}});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_NE(r.ps.find("%%BeginProcSet: special.pro"), std::string::npos);
    EXPECT_NE(r.run.err.find("Unknown keyword (xtex:anything)"), std::string::npos);
    EXPECT_NE(r.run.err.find("No \\special psfile was given"), std::string::npos);
    std::string gserr;
    EXPECT_EQ(renderps(t2 / "out.ps", 72, 0, &gserr).size(), 1u) << gserr;

    TempDir t3;
    r = convert(t3, {{{"header=missing.pro"}}});
    EXPECT_EQ(r.run.status, 1);
    EXPECT_NE(r.run.err.find("! Couldn't find header file missing.pro"), std::string::npos);
}

// With -d 1 each special is shown as each pass reads it; blanks around it
// are gone, and a special of blanks only is not read at all.
TEST(Specials, DebugShowsBothReadings)
{
    TempDir t;
    Result r = convert(t, {{{"  color push Red \t", " \x81 "}}}, {"-d", "1"});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_NE(r.run.err.find("Preprocessing special: color push Red\n"), std::string::npos);
    EXPECT_NE(r.run.err.find("Processing special: color push Red\n"), std::string::npos);
    EXPECT_EQ(count(r.run.err, "rocessing special"), 2) << r.run.err;
}

// A converter receives each name as one argument, whatever characters the
// name holds, and appends to the document; nothing else runs.
TEST(Specials, ConverterNamesAreQuoted)
{
    TempDir t;
    mkdir((t / "bin").c_str(), 0755);
    writefile(t / "bin/iff2ps", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$HOME/args\"\n"
                                "echo '% converted' >> \"$3\"\n");
    chmod((t / "bin/iff2ps").c_str(), 0755);
    const std::string name = "a b;touch pwned;$(touch pwned2)`touch pwned3`'q.iff";
    writefile(t / name, "picture");
    DviWriter d;
    d.pre().bop(1).special("ifffile=\"" + name + "\" hscale=50").special("tekfile=none.tek");
    d.eop().post();
    d.save(t / "doc.dvi");
    RunResult r = runtrovix({"-o", t / "out.ps", t / "doc.dvi"}, t.path,
                            {{"PATH", t / "bin" + ":/usr/bin:/bin"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readfile(t / "args"), "-f|./" + name + "|" + t / "out.ps" + "|");
    for (const char *f : {"pwned", "pwned2", "pwned3"})
        EXPECT_NE(access((t / f).c_str(), F_OK), 0) << f;
    EXPECT_NE(r.err.find(" [./" + name + "]"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" couldn't open none.tek\n"), std::string::npos) << r.err;
    // The document goes on after the converter's part.
    std::string ps = readfile(t / "out.ps");
    size_t conv = ps.find("% converted\n");
    ASSERT_NE(conv, std::string::npos);
    EXPECT_LT(ps.find("50 @hscale @setspecial"), conv);
    EXPECT_NE(ps.find("@endspecial", conv), std::string::npos);
    EXPECT_NE(ps.find("%%EOF", conv), std::string::npos);
}

// A document written to standard output: the converter writes its part
// to the same stream, after everything the page wrote before the figure.
TEST(Specials, ConverterOnStandardOutputComesInOrder)
{
    TempDir t;
    mkdir((t / "bin").c_str(), 0755);
    writefile(t / "bin/iff2ps", "#!/bin/sh\necho '% converted'\n");
    chmod((t / "bin/iff2ps").c_str(), 0755);
    writefile(t / "p.iff", "picture");
    DviWriter d;
    d.pre().bop(1).special("ifffile=p.iff hscale=50").eop().post();
    d.save(t / "doc.dvi");
    RunResult r = runtrovix({"-q", "-o", "", t / "doc.dvi"}, t.path,
                            {{"PATH", t / "bin" + ":/usr/bin:/bin"}});
    ASSERT_EQ(r.status, 0) << r.err;
    size_t conv = r.out.find("% converted\n");
    ASSERT_NE(conv, std::string::npos) << r.out;
    EXPECT_LT(r.out.find("50 @hscale @setspecial"), conv);
    EXPECT_NE(r.out.find("@endspecial", conv), std::string::npos);
    EXPECT_NE(r.out.find("%%EOF", conv), std::string::npos);
}

// Colour specials: models, names and literal colours, and pops.
TEST(Colour, Commands)
{
    TempDir t;
    Result r = convert(t, {{{"color push rgb 1 0 0", "color push  Red", "color push \"0.5 setgray",
                             "color pop", "color pop", "color pop", "color pop",
                             "color push cmyk 0 1 1 0", "color pushGreen",
                             "color push rgb 1\n0 0", "color pop"}}});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_NE(flat(pagecode(r.ps, 1)).find("1 0 0 TeXcolorrgb Red 0.5 setgray Red 1 0 0 "
                                           "TeXcolorrgb Black 0 1 1 0 TeXcolorcmyk Green "
                                           "1 0 0 TeXcolorrgb Green"),
              std::string::npos)
        << pagecode(r.ps, 1);
}

// A page that begins inside a push starts with the pushed colour, however
// the pages are selected, ordered and repeated.
TEST(Colour, PagesStartWithTheirRecordedColour)
{
    Doc doc{{{"color push rgb 0 0 1"}, {"color push Red"}, {"color pop", "color pop"}, {}}, "ab"};
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> starts;       // the colour after each bop, "" for none
    } cases[] = {
        {{}, {"", "0 0 1 TeXcolorrgb", "Red", ""}},
        {{"-p", "2"}, {"0 0 1 TeXcolorrgb", "Red", ""}},
        {{"-p", "3", "-l", "3"}, {"Red"}},
        {{"-r"}, {"", "Red", "0 0 1 TeXcolorrgb", ""}},
        {{"-p", "3", "-l", "3", "-b", "2"}, {"Red", "Red"}},
        {{"-p", "2", "-l", "3", "-C", "2"}, {"0 0 1 TeXcolorrgb", "Red", "0 0 1 TeXcolorrgb", "Red"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        TempDir t;
        Result r = convert(t, doc, c.args);
        ASSERT_EQ(r.run.status, 0) << r.run.err;
        for (size_t i = 0; i < c.starts.size(); i++) {
            std::string page = pagecode(r.ps, (int)i + 1);
            std::string start = page.substr(0, page.find(" 300 300 a"));
            EXPECT_EQ(start, c.starts[i].empty() ? "" : " " + c.starts[i]) << "page " << i + 1;
        }
        EXPECT_EQ(pagecode(r.ps, (int)c.starts.size() + 1), "");
    }
}

// The stack holds 3000 bytes of colour text.
TEST(Colour, StackOverflowIsFatal)
{
    TempDir t;
    Result r = convert(t, Doc{{std::vector<std::string>(200, "color push rgb 0.5 0.5 0.5")}});
    EXPECT_EQ(r.run.status, 1);
    EXPECT_NE(r.run.err.find("! out of color stack space"), std::string::npos);
}

// A global change inside nested colours is reported once and leaves the
// new colour alone on the stack.
TEST(Colour, GlobalChangeInsideNesting)
{
    TempDir t;
    Result r = convert(t, Doc{{{"color push Blue"}, {"color Red", "color pop"}}});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_EQ(r.run.err, "You've mistakenly made a global color change to Red within nested "
                         "colors\non page 2. Will try to recover.\n");
    EXPECT_EQ(flat(pagecode(r.ps, 2)), " Blue Red ");
}

// A background paints its page and the pages after it, until White.
TEST(Colour, Background)
{
    TempDir t;
    Result r = convert(t, Doc{{{}, {"background Yellow"}, {}, {"background White"}, {},
                               {"background " + std::string(121, 'x')}}});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    const std::string paint = "gsave Yellow clippath fill grestore";
    for (int p : {2, 3})
        EXPECT_NE(flat(pagecode(r.ps, p)).find(paint), std::string::npos) << p;
    for (int p : {1, 4, 5, 6})
        EXPECT_EQ(pagecode(r.ps, p).find("clippath"), std::string::npos) << p;
    EXPECT_EQ(count(r.run.err, " color name too long; ignored"), 1);
    // Ghostscript paints the whole page.
    std::vector<Ppm> pages = renderppm(t / "out.ps", 20);
    ASSERT_EQ(pages.size(), 6u);
    for (int x : {0, pages[1].width - 1}) {
        const unsigned char *c = pages[1].at(x, pages[1].height - 1);
        // CMYK yellow, as Ghostscript turns it into RGB.
        EXPECT_TRUE(c[0] > 220 && c[1] > 220 && c[2] < 40)
            << (int)c[0] << " " << (int)c[1] << " " << (int)c[2];
    }
    EXPECT_EQ(pages[0].at(0, 0)[2], 255);
}

// A colour color.pro does not define is told once, and the printer uses
// it only where it knows it: the page prints, in the colour it had, and
// the pops still meet their pushes.  Every name color.pro defines is
// written as it stands.
TEST(Colour, UnknownNamesAreToldOnceAndLeaveTheColour)
{
    TempDir t;
    Result r = convert(t, Doc{{{"color push rgb 0 0 1", "color push NoSuchColour", "color pop",
                                "color push NoSuchColour", "color push Bad(name", "color push foo 1 2",
                                "color pop", "color pop", "color pop"},
                               {"background NoSuchColour"}},
                              "ab"});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_EQ(count(r.run.err, "\n"), 3) << r.run.err;
    EXPECT_EQ(count(r.run.err, ": Unknown color NoSuchColour; left as it is unless the document "
                               "defines it\n"), 1);
    EXPECT_EQ(count(r.run.err, ": Unknown color Bad(name; ignored\n"), 1);
    EXPECT_EQ(count(r.run.err, ": Unknown color model foo; left as it is"), 1);
    std::string guarded = "/NoSuchColour where {pop NoSuchColour } if";
    EXPECT_NE(flat(pagecode(r.ps, 1)).find("0 0 1 TeXcolorrgb " + guarded + " 0 0 1 TeXcolorrgb " +
                                           guarded + " /TeXcolorfoo where {pop 1 2 TeXcolorfoo } if " +
                                           guarded + " 0 0 1 TeXcolorrgb"),
              std::string::npos)
        << pagecode(r.ps, 1);
    // An unknown background paints nothing, rather than the page black.
    EXPECT_NE(flat(pagecode(r.ps, 2)).find("/NoSuchColour where {pop gsave NoSuchColour clippath "
                                           "fill grestore } if"),
              std::string::npos)
        << pagecode(r.ps, 2);
    std::string gserr;
    std::vector<Ppm> pages = renderppm(t / "out.ps", 30, &gserr);
    EXPECT_EQ(gserr.find("Error"), std::string::npos) << gserr;
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1].at(0, 0)[0], 255);

    std::vector<std::string> all;
    std::string pro = readfile(std::string(TROVIX_DATA_ROOT) + "/ps/color.pro");
    for (size_t p = pro.find("\n/"); p != std::string::npos; p = pro.find("\n/", p + 1)) {
        std::string name = pro.substr(p + 2, pro.find(' ', p) - p - 2);
        if (name.compare(0, 8, "TeXcolor") != 0)
            all.push_back("color push " + name);
        else
            all.push_back("color push " + name.substr(8) + " 0.5 0.5 0.5 0.5");
    }
    ASSERT_GT(all.size(), 70u);
    TempDir t2;
    r = convert(t2, Doc{{all}});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_EQ(r.run.err, "");
    EXPECT_EQ(pagecode(r.ps, 1).find("where"), std::string::npos);
}

// What LaTeX's packages ask of the prologue, through documents that use
// it the way they do: link rectangles and destinations from the page size
// and resolution (hyperref, the LaTeX3 backend), pictures drawn in a frame
// opened without a figure and text placed back in the page's pixels
// (PGF), page hooks, landscape direction, and moves that documents
// redefine.  Every document is printed by Ghostscript.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/dviwriter.h"
#include "support/inkbox.h"
#include "support/runner.h"

namespace {

struct Printed {
    RunResult run;
    std::string ps, gserr;
    std::vector<Pbm> pages;
};

// Converts the document and prints it at 300 dpi; a page that stops on a
// PostScript error is not printed, and its error is in gserr.
Printed print(TempDir &t, const DviWriter &d, std::vector<std::string> args = {})
{
    d.save(t / "doc.dvi");
    args.insert(args.begin(), {"-q", "-o", t / "out.ps"});
    args.push_back(t / "doc.dvi");
    Printed p;
    p.run = runtrovix(args, t.path);
    if (access((t / "out.ps").c_str(), F_OK) == 0) {
        p.ps = readfile(t / "out.ps");
        p.pages = renderps(t / "out.ps", 300, 0, &p.gserr);
    }
    return p;
}

// The black ink of a region.
Box inkof(const Pbm &p, int x0, int y0, int x1, int y1)
{
    return inkof(p, [](const Pbm &q, int x, int y) { return q.at(x, y); }, x0, y0, x1, y1);
}

std::string str(const Box &b)
{
    return std::to_string(b.x0) + "," + std::to_string(b.y0) + " - " + std::to_string(b.x1) +
           "," + std::to_string(b.y1) + " (" + std::to_string(b.n) + ")";
}

::testing::AssertionResult near(const Box &got, const Box &want, int slack)
{
    if (got.n > 0 && std::abs(got.x0 - want.x0) <= slack && std::abs(got.y0 - want.y0) <= slack &&
        std::abs(got.x1 - want.x1) <= slack && std::abs(got.y1 - want.y1) <= slack)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "ink " << str(got) << ", wanted " << str(want);
}

// The same pixels in the rows y0..y1-1 of two pages.
::testing::AssertionResult samerows(const Pbm &a, const Pbm &b, int y0, int y1)
{
    if (a.width != b.width || a.height != b.height)
        return ::testing::AssertionFailure() << "pages of different sizes";
    for (int y = y0; y < y1; y++)
        for (int x = 0; x < a.width; x++)
            if (a.at(x, y) != b.at(x, y))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " differs";
    return ::testing::AssertionSuccess();
}

// PGF's document-wide code, as its PostScript driver writes it in a "!"
// special: a picture opens a frame at the current point with pgfo and
// closes it with pgfc; pgfs and pgfr bring a node's text back to the
// page's pixels and leave again; bop-hook and eop-hook take the
// interpreter's transparency filter around every page.
const char pgfheader[] =
    "! /pgfsc{}bind def /pgffc{}bind def /pgfstr{stroke}bind def /pgffill{fill}bind def "
    "/pgfeofill{eofill}bind def "
    "/pgfe{a dup 0 rlineto exch 0 exch rlineto neg 0 rlineto closepath}bind def "
    "/pgfw{setlinewidth}bind def "
    "/pgfs{save pgfpd 72 Resolution div 72 VResolution div neg scale "
    "magscale{1 DVImag div dup scale}if pgfx neg pgfy neg translate pgffoa .setopacityalpha}"
    "bind def /pgfr{pgfsd restore}bind def userdict begin "
    "/pgfo{pgfsd /pgfx currentpoint /pgfy exch def def @beginspecial}bind def "
    "/pgfc{newpath @endspecial pgfpd}bind def "
    "/pgfsd{globaldict /pgfdelta /delta where {pop delta} {0} ifelse put}bind def "
    "/pgfpd{/delta globaldict /pgfdelta get def}bind def "
    "/.setblendmode where {pop} {/.setblendmode{pop}def} ifelse "
    "/.setfillconstantalpha where { pop /.setopacityalpha {.setfillconstantalpha} def } "
    "{ /.setopacityalpha where {pop} {/.setopacityalpha {pop} def} ifelse } ifelse "
    "/pgffoa 1 def /pgfsoa 1 def "
    "/.pushpdf14devicefilter where {pop "
    "[userdict /bop-hook known {userdict /bop-hook get aload pop} if "
    "{0 .pushpdf14devicefilter} aload pop] cvx userdict exch /bop-hook exch put "
    "[userdict /eop-hook known {userdict /eop-hook get aload pop} if "
    "{.poppdf14devicefilter} aload pop] cvx userdict exch /eop-hook exch put } if "
    "systemdict /pdfmark known not {userdict /pdfmark systemdict /cleartomark get put} if end";

// A page with a picture at one inch right and down from the origin: a
// line up and right by 72 and 36 points from where the picture stands,
// and a node with the text "a b" half an inch below that point, followed
// by a figure of its own; below the picture, "a b" again.  Without pgf,
// the same page without the picture's code.
DviWriter picturepage(bool pgf)
{
    DviWriter d;
    d.pre().bop(1).fontdef(0, "cmr10");
    if (pgf)
        d.special(pgfheader);
    d.push().right(dvi_in(1)).down(dvi_in(1));
    if (pgf)
        d.special("ps: ")
            .special("ps::[begin]")
            .special("ps:: pgfo")
            .special("ps:: 0 pgfw 0 0 moveto 72 36 lineto pgfstr")
            .special("ps:: pgfs")
            .special("ps::[end]");
    d.push().down(dvi_in(0.5)).font(0).text("a").right(dvi_pt(3.33)).text("b");
    d.special("\" 0 0 10 10 rectfill").pop();
    if (pgf)
        d.special("ps::[begin]").special("ps:: pgfr").special("ps:: pgfc").special("ps::[end]");
    d.pop().down(dvi_in(2)).right(dvi_in(1)).font(0).text("a").right(dvi_pt(3.33)).text("b");
    d.eop().post();
    return d;
}

}  // namespace

// The picture's drawing starts at the current point and runs in points
// with y up; a node's text and a figure in it land where the page would
// put them without the picture, and the page goes on as before after it,
// magnified or not.
TEST(Latex, PictureFrameOpensAtTheCurrentPoint)
{
    for (int mag : {1000, 2000}) {
        SCOPED_TRACE("magnification " + std::to_string(mag));
        std::vector<std::string> args = {"-x", std::to_string(mag)};
        TempDir t, tr;
        Printed p = print(t, picturepage(true), args);
        Printed ref = print(tr, picturepage(false), args);
        ASSERT_EQ(p.run.status, 0) << p.run.err;
        ASSERT_EQ(p.pages.size(), 1u) << p.gserr;
        ASSERT_EQ(ref.pages.size(), 1u) << ref.gserr;
        EXPECT_EQ(p.gserr.find("Error"), std::string::npos) << p.gserr;

        // The picture stands at paper pixel (o, o); an inch is n pixels.
        int n = 300 * mag / 1000, o = 300 + n;
        Box line;
        line.x0 = o, line.y0 = o - n / 2, line.x1 = o + n, line.y1 = o;
        EXPECT_TRUE(near(inkof(p.pages[0], 0, 0, 2550, o + 1), line, 1));

        // The node's text and figure, within a pixel of where they are
        // without the picture; what follows the picture, exactly so.
        int node0 = o + 3, node1 = o + n / 2 + 3;
        EXPECT_TRUE(near(inkof(p.pages[0], 0, node0, 2550, node1),
                         inkof(ref.pages[0], 0, node0, 2550, node1), 1));
        EXPECT_TRUE(samerows(p.pages[0], ref.pages[0], node1 + 1, 3300));
        EXPECT_GT(inkof(ref.pages[0], 0, node1 + 1, 2550, 3300).n, 0);
    }
}

namespace {

// Where a link or destination lands in a PDF, as ps2pdf writes it.
struct PdfMarks {
    std::vector<std::vector<double>> rects;     // /Rect of each link
    std::vector<std::vector<double>> dests;     // x y of each /XYZ view
};

std::vector<double> numbers(const std::string &s)
{
    std::vector<double> v;
    std::regex num("-?[0-9.]+");
    for (std::sregex_iterator i(s.begin(), s.end(), num), e; i != e; ++i)
        v.push_back(std::stod(i->str()));
    return v;
}

PdfMarks pdfmarks(const std::string &pdf)
{
    PdfMarks m;
    std::regex rect("/Rect\\s*\\[([^\\]]*)\\]"), xyz("/XYZ\\s+(-?[0-9.]+)\\s+(-?[0-9.]+)");
    for (std::sregex_iterator i(pdf.begin(), pdf.end(), rect), e; i != e; ++i)
        m.rects.push_back(numbers((*i)[1].str()));
    for (std::sregex_iterator i(pdf.begin(), pdf.end(), xyz), e; i != e; ++i)
        m.dests.push_back({std::stod((*i)[1].str()), std::stod((*i)[2].str())});
    return m;
}

// hyperref's document-wide code for links, as its PostScript driver writes
// it in a "!" special.
const char hyperrefheader[] =
    "! /DevToPDF{72.27 mul Resolution div} def /PDFToDev{72.27 div Resolution mul} def "
    "/BPToDev{72 div Resolution mul}def /HyperBorder {1 PDFToDev} def "
    "/H.V {pdf@hoff pdf@voff null} def /H.B {/Rect[pdf@llx pdf@lly pdf@urx pdf@ury]} def "
    "/H.S { currentpoint HyperBorder add /pdf@lly exch def dup DevToPDF 72 add "
    "/pdf@hoff exch def HyperBorder sub /pdf@llx exch def } def "
    "/H.R { currentpoint HyperBorder sub /pdf@ury exch def HyperBorder add /pdf@urx exch def "
    "currentpoint exch pop vsize 72 sub exch DevToPDF sub /pdf@voff exch def } def";

// The LaTeX3 backend's header file, as far as destinations go.
const char backendheader[] =
    "%%\n%% a package's header: procedures at the top level\n"
    "/color.sc { } def\n"
    "TeXDict begin\n/TeXcolorseparation { setcolor } def\nend\n"
    "/pdf.dvi.pt { 72.27 mul Resolution div } def\n"
    "/pdf.dest.anchor\n  {\n    currentpoint exch\n    pdf.dvi.pt 72 add\n"
    "    /pdf.dest.x exch def\n    pdf.dvi.pt\n    vsize 72 sub exch sub\n"
    "    /pdf.dest.y exch def\n  }\n    def\n"
    "/pdf.dest.point\n  { pdf.dest.x pdf.dest.y } def\n";

}  // namespace

// A link around a word, and a destination at it two ways, each computed
// from vsize and Resolution by code of the document: the PDF's link
// rectangle encloses the printed word, and both destinations stand at its
// baseline.
TEST(Latex, LinkRectanglesAndDestinations)
{
    TempDir t;
    writefile(t / "backend.pro", backendheader);
    const double depth = 0, height = 6.94;      // of "link" in cmr10
    DviWriter d;
    d.pre().bop(1).fontdef(0, "cmr10").special("header=backend.pro").special(hyperrefheader);
    d.right(dvi_in(1)).down(dvi_in(1));
    d.special("ps: pdf.dest.anchor [ /View [ /XYZ pdf.dest.point null ] /Dest (one) cvn "
              "/DEST pdfmark");
    d.special("ps:SDict begin H.S end").special("ps:SDict begin H.R end");
    d.special("ps:SDict begin [/View [/XYZ H.V] /Dest (two) cvn /DEST pdfmark end");
    d.push().down(dvi_pt(depth)).special("ps:SDict begin H.S end").pop();
    d.font(0).text("link");
    d.push().down(-dvi_pt(height)).special("ps:SDict begin H.R end").pop();
    d.special("ps:SDict begin [/Color [1 0 0] /Border [0 0 1] /Dest (one) cvn H.B /ANN "
              "pdfmark end");
    d.eop().post();
    Printed p = print(t, d);
    ASSERT_EQ(p.run.status, 0) << p.run.err;
    ASSERT_EQ(p.pages.size(), 1u) << p.gserr;
    EXPECT_EQ(p.gserr.find("Error"), std::string::npos) << p.gserr;

    RunResult r =
        runcommand("cd '" + t.path + "' && ps2pdf -dCompressPages=false out.ps out.pdf 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    PdfMarks m = pdfmarks(readfile(t / "out.pdf"));
    ASSERT_EQ(m.rects.size(), 1u);
    ASSERT_EQ(m.rects[0].size(), 4u);
    ASSERT_EQ(m.dests.size(), 2u);

    // The word's ink in PDF points (y up from the paper's foot).
    Box w = inkof(p.pages[0], 0, 0, 2550, 3300);
    ASSERT_GT(w.n, 0);
    double left = w.x0 * 72 / 300.0, right = (w.x1 + 1) * 72 / 300.0;
    double top = 792 - w.y0 * 72 / 300.0, foot = 792 - (w.y1 + 1) * 72 / 300.0;
    const std::vector<double> &rc = m.rects[0];
    EXPECT_TRUE(rc[0] <= left && rc[2] >= right && rc[1] <= foot && rc[3] >= top)
        << "rectangle " << rc[0] << " " << rc[1] << " " << rc[2] << " " << rc[3] << ", word "
        << left << " " << foot << " " << right << " " << top;
    EXPECT_TRUE(left - rc[0] < 3 && rc[2] - right < 3 && foot - rc[1] < 3 && rc[3] - top < 3);
    for (const std::vector<double> &dest : m.dests) {
        EXPECT_NEAR(dest[0], 144, 1);
        EXPECT_NEAR(dest[1], 648, 1);
    }
}

// Hooks that a document defines in userdict: start-hook once, before the
// pages; bop-hook at each page's start, in the paper's coordinates and
// before the page's content; eop-hook at its end, over that content.
// Each page gets a bar of 72 points for each page so far at the paper's
// foot, with a white notch of 36 points at its corner, and the page's own
// rule an inch from the top left where it always is.  The second page
// holds a figure that is a document of the program's own (-E, its page's
// origin near the figure), whose page does not run the hooks.
TEST(Latex, PageHooks)
{
    TempDir ft;
    DviWriter fig;
    fig.pre().bop(1).down(dvi_in(9)).rule(dvi_in(0.1), dvi_in(0.1)).eop().post();
    fig.save(ft / "fig.dvi");
    RunResult e = runtrovix({"-q", "-E", "-o", ft / "fig.eps", ft / "fig.dvi"}, ft.path);
    ASSERT_EQ(e.status, 0) << e.err;
    std::string eps = readfile(ft / "fig.eps");
    std::vector<double> bb = numbers(eps.substr(eps.find("%%BoundingBox:"), 40));
    ASSERT_GE(bb.size(), 4u);
    char figspecial[200];
    snprintf(figspecial, sizeof figspecial, "psfile=fig.eps llx=%g lly=%g urx=%g ury=%g", bb[0],
             bb[1], bb[2], bb[3]);
    DviWriter d;
    d.pre();
    for (int page = 1; page <= 2; page++) {
        d.bop(page);
        if (page == 1)
            d.special("! userdict begin /start-hook {userdict /hooked 0 put} def "
                      "/bop-hook {/hooked hooked 1 add store 0 0 72 hooked mul 72 rectfill} def "
                      "/eop-hook {gsave 1 setgray 0 0 36 36 rectfill grestore} def end");
        d.down(dvi_in(1)).rule(dvi_in(0.1), dvi_in(0.1));
        if (page == 2)
            d.down(dvi_in(5.5)).special(figspecial);
        d.eop();
    }
    d.post();
    for (bool landscape : {false, true}) {
        SCOPED_TRACE(landscape ? "landscape" : "portrait");
        TempDir t;
        writefile(t / "fig.eps", eps);
        Printed p = print(t, d, landscape ? std::vector<std::string>{"-t", "landscape"}
                                          : std::vector<std::string>{});
        ASSERT_EQ(p.run.status, 0) << p.run.err;
        ASSERT_EQ(p.pages.size(), 2u) << p.gserr;
        for (int page = 1; page <= 2; page++) {
            SCOPED_TRACE("page " + std::to_string(page));
            const Pbm &pg = p.pages[page - 1];
            Box bar = inkof(pg, 0, pg.height - 300, pg.width, pg.height);
            EXPECT_EQ(bar.x0, 0);
            EXPECT_EQ(bar.x1, 300 * page - 1);
            EXPECT_EQ(bar.n, 300L * 300 * page - 150 * 150);
            EXPECT_FALSE(pg.at(10, pg.height - 10));
            if (!landscape) {
                EXPECT_EQ(str(inkof(pg, 0, 0, 2550, 2000)), "300,569 - 330,599 (961)");
                Box figure = inkof(pg, 0, 2000, 2550, pg.height - 300);
                EXPECT_LE(figure.n, page == 2 ? 961 : 0) << str(figure);
                EXPECT_GE(figure.n, page == 2 ? 841 : 0) << str(figure);
            }
        }
    }
}

// "/landplus90 true store" in a "!" special (as the landscape packages
// write it) asks for the +90 degree turn that landscape pages get anyway:
// the page prints, turned as without it.
TEST(Latex, LandscapePlus90IsTheUsualTurn)
{
    auto page = [](bool plus90) {
        DviWriter d;
        d.pre().bop(1).special("landscape");
        if (plus90)
            d.special("! /landplus90 true store");
        d.rule(dvi_in(0.1), dvi_in(2)).down(dvi_in(1)).rule(dvi_in(0.5), dvi_in(0.1));
        d.eop().post();
        return d;
    };
    TempDir t, t2;
    Printed usual = print(t, page(false)), other = print(t2, page(true));
    ASSERT_EQ(usual.pages.size(), 1u) << usual.gserr;
    ASSERT_EQ(other.pages.size(), 1u) << other.gserr;
    EXPECT_EQ(other.gserr.find("Error"), std::string::npos) << other.gserr;
    EXPECT_EQ(usual.pages[0].width, 2550);
    // The page's top-left corner lies at the paper's bottom-left.
    EXPECT_EQ(str(inkof(usual.pages[0], 0, 0, 2550, 3300)), "269,2369 - 599,2999 (23250)");
    EXPECT_EQ(pbmdiff(other.pages[0], usual.pages[0]), "");
}

// A package's header redefines a in TeXDict from the page's literal code,
// as the LaTeX3 backend does to follow the lines of a link, keeping its
// flag in SDict.  Here each move of the redefined a marks its point: the
// starts of the lines after the first (to which the special's own move
// went) are marked, however the page code reaches them.
TEST(Latex, RedefinedMovesAreCalled)
{
    TempDir t;
    writefile(t / "track.pro",
              "/track.flag false def\n"
              "/track.begin\n  {\n    SDict /track.flag true put\n    /a where\n"
              "      { /a { 2 copy moveto 4 4 rectfill } put }\n    if\n  }\n    def\n");
    DviWriter d;
    d.pre().bop(1).fontdef(0, "cmr10").special("header=track.pro");
    d.right(dvi_in(1)).down(dvi_in(1)).special("ps: SDict begin track.begin end");
    for (int line = 0; line < 3; line++)
        d.push().down(dvi_in(0.5) * line).font(0).text("ab").pop();
    d.eop().post();
    Printed p = print(t, d);
    ASSERT_EQ(p.run.status, 0) << p.run.err;
    ASSERT_EQ(p.pages.size(), 1u) << p.gserr;
    for (int line = 1; line < 3; line++) {
        SCOPED_TRACE("line " + std::to_string(line));
        int y = 600 + 150 * line;
        // The mark: four rows from the baseline down, in the column where
        // "a" has no ink below its baseline.
        EXPECT_EQ(inkof(p.pages[0], 600, y, 604, y + 4).n, 16);
    }
}

// Document-wide code that begins a dictionary and never ends it, or ends
// more than it began, still leaves the document its pages.
TEST(Latex, DocumentCodeThatUnbalancesTheDictionaries)
{
    for (const char *code : {"! SDict begin /unended 1 def", "! end end"}) {
        SCOPED_TRACE(code);
        DviWriter d;
        d.pre().bop(1).special(code).down(dvi_in(1)).rule(dvi_in(0.1), dvi_in(0.1)).eop();
        d.bop(2).down(dvi_in(1)).rule(dvi_in(0.1), dvi_in(0.1)).eop().post();
        TempDir t;
        Printed p = print(t, d);
        ASSERT_EQ(p.run.status, 0) << p.run.err;
        ASSERT_EQ(p.pages.size(), 2u) << p.gserr;
        for (const Pbm &pg : p.pages)
            EXPECT_EQ(str(inkof(pg, 0, 0, 2550, 3300)), "300,569 - 330,599 (961)");
    }
}

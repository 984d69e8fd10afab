// Figures that show text in TeX's fonts, and EPSF output included as a
// figure: whole runs, checked by what Ghostscript prints.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/dviwriter.h"
#include "support/figwriter.h"
#include "support/runner.h"

namespace {

// Device pixels at 300 dpi in DVI units of TeX's usual preamble.
int32_t px(int n) { return (int32_t)(n * 72.27 * 65536 / 300 + 0.5); }

RunResult run(const TempDir &dir, std::vector<std::string> args)
{
    return runtrovix(args, dir.path);
}

// A page with the figure special at (h, v).
DviWriter &figurepage(DviWriter &w, int32_t h, int32_t v, const std::string &special)
{
    w.push().right(h).down(v).special(special).pop();
    return w;
}

const int32_t H = px(400), V = px(900);         // where the figures go

TEST(FigureFonts, MetaPostLabelsPrintInTheFontsTheyName)
{
    TempDir dir;
    // Labels 24bp right of and 12bp above the figure's origin: 100 and 50
    // pixels at 300 dpi.
    FigWriter fig;
    fig.labels = {{24, 12, "cmr10", "9.96265", "Figure"},
                  {24, -12, "cmbx10", "9.96265", "1:2"}};
    fig.save(dir / "fig.eps");
    // Magnified, the figure grows with the page, its labels with it.
    for (int32_t mag : {1000, 2000}) {
        DviWriter w;
        w.pre(mag).bop(1);
        figurepage(w, H, V, "psfile=fig.eps").eop().post().save(dir / "fig.dvi");

        // The same text typeset by TeX at the same places.
        DviWriter ref;
        ref.pre(mag).bop(1).fontdef(0, "cmr10").fontdef(1, "cmbx10");
        ref.push().right(H + px(100)).down(V - px(50)).font(0).text("Figure").pop();
        ref.push().right(H + px(100)).down(V + px(50)).font(1).text("1:2").pop();
        ref.eop().post().save(dir / "ref.dvi");

        RunResult r = run(dir, {"-q", "-o", "fig.ps", "fig.dvi"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "") << mag;
        ASSERT_EQ(run(dir, {"-q", "-o", "ref.ps", "ref.dvi"}).status, 0);
        std::string ps = readfile(dir / "fig.ps");
        EXPECT_NE(ps.find("%%BeginProcSet: finclude.pro"), std::string::npos);
        std::string gserr;
        auto got = renderps(dir / "fig.ps", 300, 0, &gserr);
        auto want = renderps(dir / "ref.ps", 300);
        ASSERT_EQ(got.size(), 1u) << gserr;
        ASSERT_EQ(want.size(), 1u);
        EXPECT_GT(want[0].count(), 500 * mag / 1000);
        EXPECT_EQ(pbmdiff(got[0], want[0]), "") << "magnification " << mag;
    }
}

TEST(FigureFonts, CharactersNamedByTheFigureAreDownloadedWithTheSection)
{
    TempDir dir;
    writefile(dir / "fig.eps", "%!PS-Adobe-2.0 EPSF-2.0\n"
                               "%%BoundingBox: 0 0 100 100\n"
                               "%*Font: cmr10 10 10 41:C8\n"
                               "%%EndComments\n"
                               "24 12 moveto (BEAB) cmr10 10 fshow\n");
    DviWriter w;
    w.pre().bop(1);
    figurepage(w, H, V, "psfile=fig.eps").eop().post().save(dir / "fig.dvi");
    DviWriter ref;
    ref.pre().bop(1).fontdef(0, "cmr10");
    ref.push().right(H + px(100)).down(V - px(50)).font(0).text("BEAB").pop();
    ref.eop().post().save(dir / "ref.dvi");

    RunResult r = run(dir, {"-q", "-o", "fig.ps", "fig.dvi"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string ps = readfile(dir / "fig.ps");
    EXPECT_NE(ps.find("/cmr10 10 /Fa 1 fstore"), std::string::npos);
    // Fa holds exactly A, B and E: three characters, the highest 69.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(ps, m, std::regex("/Fa ([0-9]+) ([0-9]+) df")));
    EXPECT_EQ(m[1], "3");
    EXPECT_EQ(m[2], "70");
    ASSERT_EQ(run(dir, {"-q", "-o", "ref.ps", "ref.dvi"}).status, 0);
    auto got = renderps(dir / "fig.ps", 300);
    auto want = renderps(dir / "ref.ps", 300);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(want.size(), 1u);
    EXPECT_EQ(pbmdiff(got[0], want[0]), "");
}

TEST(FigureFonts, TextInFontsWithoutBitmapsStaysBlank)
{
    // The font has neither metrics nor bitmaps: its characters print blank,
    // and the rest of the figure and of the page prints as ever.
    TempDir dir;
    FigWriter fig;
    fig.drawing = "0 0 moveto 100 0 lineto 4 setlinewidth stroke\n";
    fig.save(dir / "plain.eps");
    fig.labels = {{24, 12, "nobitmaps", "9.96265", "Gone"}};
    fig.save(dir / "fig.eps");
    for (const char *name : {"plain", "fig"}) {
        DviWriter w;
        w.pre().bop(1).fontdef(0, "cmr10").font(0).text("Page");
        figurepage(w, H, V, std::string("psfile=") + name + ".eps").eop().post();
        w.save(dir / (std::string(name) + ".dvi"));
        RunResult r = run(dir, {"-q", "-o", std::string(name) + ".ps", std::string(name) + ".dvi"});
        ASSERT_EQ(r.status, writtenstatus(r.err)) << r.err;
    }
    std::string gserr;
    auto got = renderps(dir / "fig.ps", 300, 0, &gserr);
    auto want = renderps(dir / "plain.ps", 300);
    ASSERT_EQ(got.size(), 1u) << gserr;
    ASSERT_EQ(want.size(), 1u);
    EXPECT_GT(want[0].count(), 1000);
    EXPECT_EQ(pbmdiff(got[0], want[0]), "");
}

TEST(FigureFonts, EverySectionTellsItsOwnFonts)
{
    // One page a section: each section downloads the figure's font anew and
    // must say so after its download.
    TempDir dir;
    FigWriter fig;
    fig.labels = {{24, 12, "cmr10", "9.96265", "Again"}};
    fig.save(dir / "fig.eps");
    DviWriter w, ref;
    w.pre();
    ref.pre();
    for (int page = 1; page <= 2; page++) {
        w.bop(page);
        figurepage(w, H, V, "psfile=fig.eps").eop();
        ref.bop(page);
        if (page == 1)
            ref.fontdef(0, "cmr10");
        ref.push().right(H + px(100)).down(V - px(50)).font(0).text("Again").pop().eop();
    }
    w.post().save(dir / "fig.dvi");
    ref.post().save(dir / "ref.dvi");
    RunResult r = run(dir, {"-q", "-S", "1", "-o", "fig.ps", "fig.dvi"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string ps = readfile(dir / "fig.ps");
    EXPECT_EQ(ps.rfind("%!PS (but not EPSF because of memory limits)", 0), 0u);
    ASSERT_EQ(run(dir, {"-q", "-o", "ref.ps", "ref.dvi"}).status, 0);
    auto got = renderps(dir / "fig.ps", 300);
    auto want = renderps(dir / "ref.ps", 300);
    ASSERT_EQ(got.size(), 2u);
    ASSERT_EQ(want.size(), 2u);
    for (int i = 0; i < 2; i++)
        EXPECT_EQ(pbmdiff(got[i], want[i]), "") << "page " << i + 1;
}

struct Box {
    double l = 0, b = 0, r = 0, t = 0;
};

Box findbox(const std::string &text, const std::string &key)
{
    std::regex re("%%" + key + ": (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+)");
    std::smatch m;
    if (!std::regex_search(text, m, re))
        return Box{};
    return Box{std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
}

Box gsbox(const std::string &ps)
{
    return findbox(runcommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox " + ps).err,
                   "HiResBoundingBox");
}

TEST(FigureFonts, EpsfOutputIsIncludedAtItsBox)
{
    TempDir dir;
    copyfile_to(testdata("dvi/rules.dvi"), dir / "rules.dvi");
    ASSERT_EQ(run(dir, {"-q", "-E", "-n", "1", "-o", "rules.eps", "rules.dvi"}).status, 0);
    Box box = findbox(readfile(dir / "rules.eps"), "BoundingBox");
    Box ink = gsbox(dir / "rules.eps");
    ASSERT_LT(box.l, box.r);

    // Placed with its box one inch right of and five inches below the
    // origin of a page of its own.
    char special[200];
    snprintf(special, sizeof special, "psfile=rules.eps llx=%g lly=%g urx=%g ury=%g", box.l,
             box.b, box.r, box.t);
    DviWriter w;
    w.pre().bop(1);
    figurepage(w, dvi_in(1), dvi_in(5), special).eop().post().save(dir / "inc.dvi");
    RunResult r = run(dir, {"-q", "-o", "inc.ps", "inc.dvi"});
    ASSERT_EQ(r.status, 0) << r.err;
    Box placed = gsbox(dir / "inc.ps");
    // The box's lower-left corner lands at (144bp, 360bp) of the page.
    double dx = 144 - box.l, dy = 360 - box.b;
    EXPECT_GE(placed.l, 144);
    EXPECT_GE(placed.b, 360);
    EXPECT_LE(placed.r, box.r + dx);
    EXPECT_LE(placed.t, box.t + dy);
    // And the ink is where it was, moved with the box (to a pixel).
    const double pixel = 72.0 / 300;
    EXPECT_NEAR(placed.l, ink.l + dx, pixel);
    EXPECT_NEAR(placed.b, ink.b + dy, pixel);
    EXPECT_NEAR(placed.r, ink.r + dx, pixel);
    EXPECT_NEAR(placed.t, ink.t + dy, pixel);
}

}  // namespace

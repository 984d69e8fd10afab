// Finding bitmap fonts on paper: missing fonts print blank but keep their
// widths, nearby resolutions are taken silently, and last-resort sizes
// are scaled to the size the document wants.
#include <gtest/gtest.h>

#include "support/dviwriter.h"
#include "support/refrender.h"
#include "support/runner.h"

namespace {

const std::string root = TROVIX_DATA_ROOT;
const std::string pkdir = root + "/pixel.lj/f.p";

// Ink bounding box of a page: {left, top, right, bottom}, inclusive.
std::vector<int> inkbox(const Pbm &p)
{
    std::vector<int> b{p.width, p.height, -1, -1};
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++)
            if (p.at(x, y)) {
                b[0] = std::min(b[0], x);
                b[1] = std::min(b[1], y);
                b[2] = std::max(b[2], x);
                b[3] = std::max(b[3], y);
            }
    return b;
}

}  // namespace

// A font with metrics but no bitmaps: its characters are left blank, the
// run goes on, and the text after them lands exactly where it would have.
// The run ends naming the font with its different characters left blank
// (M, W, m and the blank), and with an exit status of its own.
TEST(FontFiles, MissingBitmapsPrintBlankWithTheirWidths)
{
    TempDir t;
    copyfile_to(root + "/tfm/cmr10.tfm", t / "nopk10.tfm");
    DviWriter d;
    d.pre().bop(1).fontdef(0, "cmr10").fontdef(1, "nopk10");
    for (int line = 0; line < 3; line++) {
        d.push().down(dvi_pt(14) * line);
        d.font(0).text("Wide ").font(1).text("MMMWW mm").font(0).text(" words").pop();
    }
    d.eop().post();
    d.save(t / "missing.dvi");

    RunResult r = runtrovix({"-o", t / "missing.ps", t / "missing.dvi"}, t.path,
                            {{"TEXFONTS", ";" + t.path}});
    ASSERT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("Font nopk10.300pk not found, characters will be left blank."),
              std::string::npos) << r.err;
    const std::string last =
        "trovix: 1 font not found, characters left blank: nopk10 at 300 dpi (4 characters)\n";
    ASSERT_GE(r.err.size(), last.size());
    EXPECT_EQ(r.err.substr(r.err.size() - last.size()), last) << r.err;

    RefOptions o;
    o.pkdir = pkdir;
    o.blankas = {{"nopk10", "cmr10"}};
    std::vector<Pbm> want = refrender(t / "missing.dvi", o);
    std::vector<Pbm> got = renderps(t / "missing.ps", 300);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_GT(want[0].count(), 0);
    EXPECT_EQ(pbmdiff(got[0], want[0]), "");
}

TEST(FontFiles, NearbyResolutionIsTakenSilently)
{
    TempDir t;
    copyfile_to(pkdir + "/cmr10.300pk", t / "cmr10.330pk");
    // 718712 DVI units of a 10pt font at 300 dpi asks for 329 dpi.
    DviWriter d;
    d.pre().bop(1).fontdef(0, "cmr10", 718712).font(0).text("Hello").eop().post();
    d.save(t / "near.dvi");
    RunResult r = runtrovix({"-d", "4", "-o", t / "near.ps", t / "near.dvi"}, t.path,
                            {{"TEXPKS", t.path + ";"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("not found"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Loading pk font cmr10.330pk"), std::string::npos) << r.err;
    std::string ps = readfile(t / "near.ps");
    std::string pages = ps.substr(ps.find("%%EndProlog"));
    EXPECT_NE(ps.find("/Fa 4 112 df"), std::string::npos);
    EXPECT_EQ(pages.find("dfs"), std::string::npos) << "a nearby size is not a substitution";
}

// With last-resort sizes 300 and 600, a font wanted at 400 dpi is made
// from the 300 dpi bitmaps, scaled by 4/3 in the printer.
TEST(FontFiles, LastResortSizeIsScaledToTheWantedSize)
{
    TempDir t;
    writefile(t / "trovix.ini", "R 300 600\n");
    DviWriter big, plain;
    big.pre().bop(1).fontdef(0, "cmr10", 873813).font(0).text("H").eop().post();
    big.save(t / "big.dvi");
    plain.pre().bop(1).fontdef(0, "cmr10").font(0).text("H").eop().post();
    plain.save(t / "plain.dvi");

    RunResult r = runtrovix({"-o", t / "big.ps", t / "big.dvi"}, t.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Font cmr10.300pk at 400 not found; scaling 300 instead."),
              std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Such scaling will generate extremely poor output."), std::string::npos);
    EXPECT_NE(readfile(t / "big.ps").find("400 300 dfs"), std::string::npos);
    ASSERT_EQ(runtrovix({"-o", t / "plain.ps", t / "plain.dvi"}, t.path).status, 0);

    std::string gserr;
    std::vector<Pbm> scaled = renderps(t / "big.ps", 300, 0, &gserr);
    EXPECT_EQ(gserr.find("Error"), std::string::npos) << gserr;
    std::vector<Pbm> normal = renderps(t / "plain.ps", 300);
    ASSERT_EQ(scaled.size(), 1u);
    ASSERT_EQ(normal.size(), 1u);
    std::vector<int> s = inkbox(scaled[0]), n = inkbox(normal[0]);
    double w = n[2] - n[0] + 1, h = n[3] - n[1] + 1;
    EXPECT_NEAR(s[2] - s[0] + 1, w * 4 / 3, 1.5);
    EXPECT_NEAR(s[3] - s[1] + 1, h * 4 / 3, 1.5);
    // Both stand on the same baseline at the same left edge.
    EXPECT_NEAR(s[3], n[3], 1);
    EXPECT_NEAR(s[0], n[0], 1);
}

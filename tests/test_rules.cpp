// Rules on paper: black pixels exactly on the rectangles the placement
// rules compute, and nowhere else, at several resolutions and paper
// settings; and the structure of the document as page managers see it.
#include <gtest/gtest.h>

#include "support/dviwriter.h"
#include "support/refrender.h"
#include "support/runner.h"

namespace {

// Rules of many sizes, some one DVI unit thin, reached by every kind of move.
void writerules(const std::string &path, int pages = 1)
{
    // Each push and pop pair returns to the page's starting point, so every group below is placed
    // on its own and can be changed without moving the others.
    DviWriter d;
    d.pre();
    for (int p = 1; p <= pages; p++) {
        d.bop(p);
        d.push().rule(dvi_pt(20), dvi_pt(50)).pop();
        d.push().down(dvi_in(1)).right(dvi_in(1)).rule(1, 1).pop();
        d.push().down(dvi_in(2)).right(dvi_pt(0.3)).rule(dvi_in(1.5), dvi_pt(0.4)).pop();
        // A set rule moves right by its width, and w0 and x0 repeat the last w or x move. The
        // second rule therefore starts 7.7pt + 3pt + 7.7pt = 18.4pt from the left, and rounding
        // has several moves over which to add up.
        d.push().down(dvi_in(3.3)).w(dvi_pt(7.7)).rule(dvi_pt(2), dvi_pt(3)).w0().rule(dvi_pt(2), dvi_pt(3))
            .x(dvi_pt(1.3)).rule(dvi_pt(2), dvi_pt(3)).x0().rule(dvi_pt(5), dvi_pt(1)).pop();
        d.push().y(dvi_in(5)).z(dvi_pt(0.6)).rule(dvi_pt(0.4), dvi_in(6)).z0().rule(dvi_pt(0.4), dvi_in(6)).pop();
        // Rules of zero or negative height leave no ink but still move right by their width. The
        // put rule (false) does not move, so the 4pt square starts 30pt along and the 3pt one at
        // 30 + 4 + 10 = 44pt. The shift of 10pt per page makes the pages differ, which the
        // psselect test relies on.
        d.push().down(dvi_in(6)).right(dvi_in(2) + p * dvi_pt(10)).rule(dvi_pt(30), dvi_pt(30), false)
            .rule(0, dvi_pt(30)).rule(dvi_pt(4), dvi_pt(4)).rule(-5, dvi_pt(10)).rule(dvi_pt(3), dvi_pt(3)).pop();
        d.push().down(dvi_in(8.9)).right(dvi_in(6.4)).rule(dvi_in(0.25), dvi_in(0.1)).pop();
        d.eop();
    }
    d.post();
    d.save(path);
}

}  // namespace

TEST(Rules, LandOnTheComputedPixels)
{
    struct Case {
        std::vector<std::string> args;
        int dpi;
        int32_t paperw, paperh, hoff, voff;
        bool landscape;
    };
    // Scaled points, 65536 to the point: 8.5in is 8.5 * 72.27 * 65536 = 40258437. The landscape
    // cases swap the two sizes.
    const int32_t letterw = 40258437, letterh = 52099154;
    const Case cases[] = {
        {{}, 300, letterw, letterh, 0, 0, false},
        {{}, 600, letterw, letterh, 0, 0, false},
        {{"-T", "210mm,297mm"}, 300, 39158280, 55380996, 0, 0, false},
        {{"-O", "0.5in,-2cm"}, 300, letterw, letterh, 2368143, -3729360, false},
        {{"-O", "3.3mm,1bp"}, 600, letterw, letterh, 615344, 65782, false},
        {{"-t", "landscape"}, 300, letterh, letterw, 0, 0, true},
        {{"-t", "landscape", "-O", "1cm,1cm"}, 600, letterh, letterw, 1864680, 1864680, true},
    };
    TempDir t;
    writerules(t / "rules.dvi");
    for (const Case &c : cases) {
        std::string label = std::to_string(c.dpi);
        for (auto &a : c.args) label += " " + a;
        SCOPED_TRACE(label);
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), {"-D", std::to_string(c.dpi), "-o", t / "rules.ps"});
        args.push_back(t / "rules.dvi");
        RunResult r = runtrovix(args, t.path);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string gserr;
        std::vector<Pbm> got = renderps(t / "rules.ps", c.dpi, 0, &gserr);
        // Pages can come out even when Ghostscript reports an error, so its messages are checked
        // apart from the pixels.
        EXPECT_EQ(gserr.find("Error"), std::string::npos) << gserr;
        RefOptions o;
        o.dpi = c.dpi;
        o.paperw = c.paperw;
        o.paperh = c.paperh;
        o.hoffset = c.hoff;
        o.voffset = c.voff;
        std::vector<Pbm> want = refrender(t / "rules.dvi", o);
        ASSERT_EQ(got.size(), want.size());
        // The reference is drawn on paper already wider than high, while the landscape output
        // comes out on upright paper; turning the reference left makes the two comparable.
        EXPECT_EQ(pbmdiff(got[0], c.landscape ? rotateleft(want[0]) : want[0]), "");
    }
}

// psselect finds the pages by their comments, and what it extracts prints.
TEST(Rules, PageCommentsServeDocumentManagers)
{
    TempDir t;
    writerules(t / "three.dvi", 3);
    RunResult r = runtrovix({"-o", t / "three.ps", t / "three.dvi"}, t.path);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string ps = readfile(t / "three.ps");
    for (const char *line : {"%%Pages: 3\n", "%%PageOrder: Ascend\n", "%%BoundingBox: 0 0 612 792\n",
                             "%%EndComments\n", "%%EndProlog\n", "%%BeginSetup\n", "%%EndSetup\n",
                             "%%Page: 1 1\n", "%%Page: 2 2\n", "%%Page: 3 3\n", "%%Trailer\n"})
        EXPECT_NE(ps.find(line), std::string::npos) << line;
    // The document must end with these six characters; finding them somewhere inside would not be
    // enough.
    EXPECT_EQ(ps.compare(ps.size() - 6, 6, "%%EOF\n"), 0);

    RunResult sel = runcommand("psselect -p2 '" + t / "three.ps" + "' '" + t / "two.ps" + "' 2>&1");
    ASSERT_EQ(sel.status, 0) << sel.out;
    std::vector<Pbm> all = renderps(t / "three.ps", 300);
    std::vector<Pbm> two = renderps(t / "two.ps", 300);
    ASSERT_EQ(all.size(), 3u);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(pbmdiff(two[0], all[1]), "");
    // Without this the comparison above would prove nothing: any page psselect picked would match.
    EXPECT_NE(pbmdiff(all[0], all[1]), "") << "the pages should differ";

    RunResult n = runtrovix({"-N", "-o", t / "plain.ps", t / "three.dvi"}, t.path);
    ASSERT_EQ(n.status, 0) << n.err;
    std::string plain = readfile(t / "plain.ps");
    EXPECT_EQ(plain.rfind("%!PS (but not EPSF; comments have been disabled)\n", 0), 0u);
    // Matching is by substring, so "%%Page" also rules out "%%Pages" and "%%PageOrder".
    for (const char *comment : {"%%Page", "%%BeginProcSet", "%%EndComments", "%%Trailer", "%%EOF",
                                "%%BoundingBox", "%%EndProlog"})
        EXPECT_EQ(plain.find(comment), std::string::npos) << comment;
    // The comments serve only document managers; the page code must still print all three pages
    // without them.
    EXPECT_EQ(renderps(t / "plain.ps", 300).size(), 3u);
}

// Pixel truth: documents converted by trovix and printed by Ghostscript
// must carry exactly the pixels that the placement rules put on paper.
#include <gtest/gtest.h>

#include "support/dviwriter.h"
#include "support/fontsheet.h"
#include "support/refrender.h"
#include "support/runner.h"

namespace {

const std::string pkdir = std::string(TROVIX_DATA_ROOT) + "/pixel.lj/f.p";

void expectsame(const std::vector<Pbm> &got, const std::vector<Pbm> &want)
{
    ASSERT_EQ(got.size(), want.size());
    long ink = 0;
    for (size_t i = 0; i < got.size(); i++) {
        ink += want[i].count();
        EXPECT_EQ(pbmdiff(got[i], want[i]), "") << "page " << i + 1;
    }
    EXPECT_GT(ink, 0) << "the reference is blank";
}

struct Printed {
    RunResult run;
    std::vector<Pbm> pages;
    std::string gserr;
};

Printed convertandprint(TempDir &t, const std::string &dvi, std::vector<std::string> args, int dpi)
{
    Printed p;
    args.insert(args.begin(), {"-D", std::to_string(dpi), "-o", t / "out.ps"});
    args.push_back(dvi);
    p.run = runtrovix(args, t.path);
    if (p.run.status == 0)
        p.pages = renderps(t / "out.ps", dpi, 0, &p.gserr);
    return p;
}

}  // namespace

// Real TeX output in Computer Modern: plain and compressed fonts, at both
// resolutions the fonts come in, must print the same pixels as the
// reference renderer composes from the PK files.
TEST(Pixels, TexDocumentMatchesReference)
{
    struct Case { const char *dvi; int dpi; std::vector<std::string> args; };
    const Case cases[] = {
        {"text.dvi", 300, {}},
        {"text.dvi", 300, {"-Z"}},
        {"text.dvi", 600, {}},
        {"text.dvi", 600, {"-Z"}},
        // hello.dvi asks for a paper of its own size; the reference
        // prints on letter paper.
        {"hello.dvi", 300, {"-T", "8.5in,11in"}},
        {"hello.dvi", 600, {"-Z", "-T", "8.5in,11in"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.dvi) + " " + std::to_string(c.dpi) + (c.args.empty() ? "" : " " + c.args[0]));
        TempDir t;
        Printed p = convertandprint(t, testdata(std::string("dvi/") + c.dvi), c.args, c.dpi);
        ASSERT_EQ(p.run.status, 0) << p.run.err;
        EXPECT_EQ(p.gserr.find("Error"), std::string::npos) << p.gserr;
        RefOptions o;
        o.dpi = c.dpi;
        o.pkdir = pkdir;
        expectsame(p.pages, refrender(testdata(std::string("dvi/") + c.dvi), o));
    }
}

// Sections cut by a small printer memory download the fonts again in each
// section; reversed output prints the same pages last to first.
TEST(Pixels, SectionsAndReverseKeepThePixels)
{
    RefOptions o;
    o.pkdir = pkdir;
    std::vector<Pbm> want = refrender(testdata("dvi/text.dvi"), o);
    {
        TempDir t;
        writefile(t / "trovix.ini", "m 56000\n");
        Printed p = convertandprint(t, testdata("dvi/text.dvi"), {}, 300);
        ASSERT_EQ(p.run.status, 0) << p.run.err;
        std::string ps = readfile(t / "out.ps");
        EXPECT_NE(ps.find("%TROVIXBeginSection"), std::string::npos) << "expected several sections";
        expectsame(p.pages, want);
    }
    {
        TempDir t;
        Printed p = convertandprint(t, testdata("dvi/text.dvi"), {"-r"}, 300);
        ASSERT_EQ(p.run.status, 0) << p.run.err;
        std::vector<Pbm> reversed(want.rbegin(), want.rend());
        expectsame(p.pages, reversed);
    }
}

// An outline font drawn by the interpreter, a bitmap font and a rule on
// one baseline all end on the row just above it: bitmaps and rules sit on
// the same line as printer fonts, not a row lower.
TEST(Pixels, OutlinesBitmapsAndRulesShareTheBaseline)
{
    TempDir t;
    for (const char *f : {"lm.map", "lm-rm.enc", "lmr10.pfb", "rm-lmr10.tfm"})
        copyfile_to(testdata(std::string("type1/") + f), t / f);
    writefile(t / "trovix.ini", "T .;\np +lm.map\nm 4000000\n");
    DviWriter d;
    d.pre().bop(1).fontdef(0, "rm-lmr10").fontdef(1, "cmr10");
    d.down(dvi_in(2));
    d.push().right(dvi_in(1)).font(0).text("H").pop();
    d.push().right(dvi_in(2)).font(1).text("H").pop();
    d.push().right(dvi_in(3)).rule(dvi_pt(10), dvi_pt(20)).pop();
    d.eop().post();
    d.save(t / "line.dvi");
    for (int dpi : {300, 600}) {
        for (bool z : {false, true}) {
            SCOPED_TRACE(std::to_string(dpi) + (z ? " dpi -Z" : " dpi"));
            Printed p = convertandprint(t, t / "line.dvi", z ? std::vector<std::string>{"-Z"}
                                                             : std::vector<std::string>{}, dpi);
            ASSERT_EQ(p.run.status, 0) << p.run.err;
            ASSERT_EQ(p.pages.size(), 1u) << p.gserr;
            // The baseline is the line 2 inches below the origin, which is
            // an inch from the paper's top edge.
            const int baseline = 3 * dpi;
            for (int inch = 2; inch <= 4; inch++) {
                SCOPED_TRACE("object at " + std::to_string(inch - 1) + " in");
                int lowest = -1, highest = -1;
                for (int y = 0; y < p.pages[0].height; y++)
                    for (int x = inch * dpi; x < inch * dpi + dpi / 3; x++)
                        if (p.pages[0].at(x, y)) {
                            if (highest < 0)
                                highest = y;
                            lowest = y;
                        }
                EXPECT_EQ(lowest, baseline - 1);
                EXPECT_GT(lowest - highest, dpi / 20) << "too little ink";
            }
        }
    }
}

// Fonts holding characters with empty rasters (the blank of cmtex10 at
// code 32, code 127 of eurm10, code 48 of eusm10): compressed, every
// character prints exactly as plain and as the reference composes it.
TEST(Pixels, CompressedFontsWithBlankCharacters)
{
    const std::string fonts = testdata("fonts");
    for (const char *name : {"cmtex10", "eurm10", "eusm10"}) {
        for (int dpi : {300, 600}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(dpi));
            RefPkFont pk;
            ASSERT_TRUE(readpkfont(fonts + "/" + name + "." + std::to_string(dpi) + "pk", pk));
            bool hasblank = false;
            for (const RefGlyph &g : pk.glyphs)
                hasblank |= g.present && (g.w == 0 || g.h == 0);
            EXPECT_TRUE(hasblank);
            TempDir t;
            fontsheet(name, fonts + "/" + name + ".tfm", pk, dpi).dvi.save(t / "sheet.dvi");
            writefile(t / "trovix.ini", "T " + fonts + "\nP " + fonts + "\n");
            RefOptions o;
            o.dpi = dpi;
            o.pkdir = fonts;
            std::vector<Pbm> want = refrender(t / "sheet.dvi", o);
            for (bool z : {false, true}) {
                Printed p = convertandprint(t, t / "sheet.dvi", z ? std::vector<std::string>{"-Z"}
                                                                  : std::vector<std::string>{}, dpi);
                ASSERT_EQ(p.run.status, 0) << p.run.err;
                EXPECT_EQ(p.gserr, "") << (z ? "-Z" : "plain");
                expectsame(p.pages, want);
            }
        }
    }
}

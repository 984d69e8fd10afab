// Encapsulated PostScript: the bounding box of a one-page document, from
// the page's characters and rules, and the documents that cannot be EPSF.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <string>

#include "dvi/dviinput.h"
#include "dvi/fontdef.h"
#include "dvi/prescan.h"
#include "dvi/scalewidth.h"
#include "output/bbox.h"
#include "run/resident.h"
#include "run/trovix.h"
#include "support/dvistate.h"
#include "support/settings.h"
#include "support/tfmwriter.h"

namespace {

// DVI units of a length in PostScript points.
int32_t dvi_bp(double bp) { return dvi_pt(bp * 72.27 / 72); }

struct Box {
    double llx = 0, lly = 0, urx = 0, ury = 0;
};

bool readbox(const std::string &text, const char *key, Box *b)
{
    std::regex re(std::string("%%") + key + ": (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+)");
    std::smatch m;
    if (!std::regex_search(text, m, re))
        return false;
    *b = Box{std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
    return true;
}

// Metrics for the page tests: 'A' 5pt wide, 8.75pt high, 1.25pt deep at
// the design size of 10pt; no other codes.
class PageBox : public testing::Test {
protected:
    TempDir dir;

    void SetUp() override
    {
        resetdvistate();
        resetbbox();
        usepath('T', dir.path);
    }

    // A font of those metrics at the given size, with its widths loaded.
    fontdesc *font(const char *name, int32_t scaled, int32_t slant = 0)
    {
        TfmWriter t;
        t.character('A', tfm_pt(5));
        t.slant = slant;
        t.save(dir / (std::string(name) + ".tfm"));
        fontdesc *f = handfont(name, scaled);
        f->chars['A'].tfmwidth = scalewidth(tfm_pt(5), scaled);
        return f;
    }

    // The box text of a document whose only page holds what fill writes.
    template <class Fill> std::string box(Fill fill)
    {
        DviWriter w;
        w.pre().bop(1);
        fill(w);
        w.eop().post();
        opendvi(w, dir);
        prescanpages();
        return findbb();
    }
};

TEST_F(PageBox, EmptyPage)
{
    EXPECT_EQ(box([](DviWriter &w) { w.special("ps: 0 0 moveto"); }), "72 72 72 72");
}

TEST_F(PageBox, RulesCountWhenTheyHaveAreaAndSetRulesAlwaysMove)
{
    // The origin is an inch from the left and the top of an 11-inch page;
    // a point of margin on every side.
    EXPECT_EQ(box([](DviWriter &w) { w.rule(dvi_bp(20), dvi_bp(30)); }), "71 719 103 741");
    EXPECT_EQ(box([](DviWriter &w) {
                  w.rule(0, dvi_bp(100)).rule(dvi_bp(20), dvi_bp(30));
              }),
              "171 719 203 741")
        << "a rule without height draws nothing and moves right";
    EXPECT_EQ(box([](DviWriter &w) {
                  w.rule(dvi_bp(20), dvi_bp(30), false).rule(dvi_bp(-5), dvi_bp(40));
              }),
              "71 719 103 741")
        << "put_rule does not move; negative sizes draw nothing";
    EXPECT_EQ(box([](DviWriter &w) {
                  w.push().down(dvi_bp(50)).right(dvi_bp(10)).rule(dvi_bp(1), dvi_bp(1)).pop();
                  w.special("ps: 500 500 moveto").rule(dvi_bp(20), dvi_bp(30));
              }),
              "71 669 103 741")
        << "push and pop restore the position; specials add nothing";
    useoptions({"-O", "1in,0.5in"});
    EXPECT_EQ(box([](DviWriter &w) { w.rule(dvi_bp(20), dvi_bp(30)); }), "143 683 175 705")
        << "the page offsets move the box with the page";
    useoptions({"-O", "0in,0in"});
}

TEST_F(PageBox, CharactersByTheirMetrics)
{
    struct {
        const char *what;
        int32_t slant;
        int32_t fontnum;
        int code;
        const char *box;
    } cases[] = {
        // 100pt: 50pt wide, 87.5pt high, 12.5pt deep.
        {"upright", 0, 0, 'A', "71 707 123 808"},
        // Leaning by a quarter: 21.875pt more on the right, 3.125pt on the left.
        {"slanted", 1 << 18, 0, 'A', "68 707 145 808"},
        {"font number above 255", 0, 300, 'A', "71 707 123 808"},
        {"a code without metrics is a point", 0, 0, 'Z', "71 719 73 721"},
    };
    for (auto &c : cases) {
        SetUp();
        font("tst", 100 << 16, c.slant);
        EXPECT_EQ(box([&](DviWriter &w) {
                      w.fontdef(c.fontnum, "tst", 100 << 16, 10 << 16).font(c.fontnum).set(c.code);
                  }),
                  c.box)
            << c.what;
    }
    // Characters advance by their widths; put does not.
    SetUp();
    font("tst", 100 << 16);
    EXPECT_EQ(box([](DviWriter &w) { w.fontdef(0, "tst", 100 << 16, 10 << 16).font(0).set('A').set('Z'); }),
              "71 707 123 808");
    EXPECT_EQ(box([](DviWriter &w) {
                  w.fontdef(0, "tst", 100 << 16, 10 << 16).font(0).put('A').set('A').set('A');
              }),
              "71 707 173 808");
}

TEST_F(PageBox, BitmapCharactersByTheirRasters)
{
    // A raster of 100 x 150 pixels whose reference point lies 50 pixels left
    // of it and 100 below its top row: at 300 dpi it covers 12bp to 36bp
    // across and 12bp below to 24bp above the baseline, whatever the metrics.
    fontdesc *f = font("tst", 100 << 16, 1 << 18);
    uint8_t *rec = bitmaprecord(100, 150);
    rec[3] = (uint8_t)-50;
    rec[4] = 100;
    f->chars['A'].glyphdata = rec;
    EXPECT_EQ(box([](DviWriter &w) { w.fontdef(0, "tst", 100 << 16, 10 << 16).font(0).set('A'); }),
              "83 707 109 745");
}

TEST_F(PageBox, WalkErrors)
{
    struct {
        const char *what;
        std::vector<int> page;
        const char *message;
    } cases[] = {
        {"pop without push", {142, 140}, "! More pops than pushes"},
        {"set2", {129, 0, 65, 140}, "! synch"},
        {"put4", {136, 0, 0, 0, 65, 140}, "! synch"},
        {"bop", {139}, "! synch"},
        {"pre", {247}, "! synch"},
        {"byte 255", {255}, "! synch"},
    };
    for (auto &c : cases) {
        SetUp();
        DviWriter w;
        for (int b : c.page)
            w.u8(b);
        opendvi(w, dir);
        EXPECT_EXIT(bbdopage(), testing::ExitedWithCode(1), c.message) << c.what;
    }
    // 99 levels of push are allowed, the hundredth is not.
    for (int depth : {99, 100}) {
        SetUp();
        DviWriter w;
        for (int i = 0; i < depth; i++)
            w.push();
        for (int i = 0; i < depth; i++)
            w.pop();
        w.eop();
        opendvi(w, dir);
        if (depth == 99) {
            bbdopage();
            EXPECT_EQ(dvitell(), 2 * depth + 1);
        } else {
            EXPECT_EXIT(bbdopage(), testing::ExitedWithCode(1), "! Out of stack space");
        }
    }
}

// Whole runs on documents TeX made: the box holds every pixel Ghostscript
// paints, with at most a point to spare on each side.
TEST(Epsf, BoxOfRealPagesHoldsWhatGhostscriptPaints)
{
    TempDir dir;
    std::string fonts = ";" + testdata("fonts");
    struct {
        const char *file;
        std::vector<std::string> pages;
    } cases[] = {
        {"math.dvi", {"-n", "1"}},
        {"rules.dvi", {"-n", "1"}},
        {"text.dvi", {"-p", "=3", "-n", "1"}},
    };
    for (auto &c : cases) {
        copyfile_to(testdata(std::string("dvi/") + c.file), dir / c.file);
        std::vector<std::string> args{"-q", "-E", "-o", "out.ps"};
        args.insert(args.end(), c.pages.begin(), c.pages.end());
        args.push_back(c.file);
        RunResult r = runtrovix(args, dir.path, {{"TEXFONTS", fonts}, {"TEXPKS", fonts}});
        ASSERT_EQ(r.status, 0) << c.file << r.err;
        EXPECT_EQ(r.err, "") << c.file;
        std::string ps = readfile(dir / "out.ps");
        EXPECT_EQ(ps.rfind("%!PS-Adobe-2.0 EPSF-2.0\n", 0), 0u) << c.file;
        for (const char *absent : {"%%Pages:", "%%PageOrder:", "%%Page:"})
            EXPECT_EQ(ps.find(absent), std::string::npos) << c.file << " " << absent;
        Box ours, gs, hires;
        ASSERT_TRUE(readbox(ps, "BoundingBox", &ours)) << c.file;
        RunResult g = runcommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox " + dir / "out.ps");
        ASSERT_TRUE(readbox(g.err, "BoundingBox", &gs)) << g.err;
        ASSERT_TRUE(readbox(g.err, "HiResBoundingBox", &hires)) << g.err;
        EXPECT_LE(ours.llx, hires.llx) << c.file;
        EXPECT_LE(ours.lly, hires.lly) << c.file;
        EXPECT_GE(ours.urx, hires.urx) << c.file;
        EXPECT_GE(ours.ury, hires.ury) << c.file;
        EXPECT_LE(gs.llx - ours.llx, 1) << c.file;
        EXPECT_LE(gs.lly - ours.lly, 1) << c.file;
        EXPECT_LE(ours.urx - gs.urx, 1) << c.file;
        EXPECT_LE(ours.ury - gs.ury, 1) << c.file;
    }
}

TEST(Epsf, DocumentsThatCannotBeEpsf)
{
    TempDir dir;
    copyfile_to(testdata("dvi/text.dvi"), dir / "text.dvi");
    struct {
        const char *what;
        std::vector<std::string> args;
    } cases[] = {
        {"several pages", {}},
        {"a paper name", {"-n", "1", "-t", "letter"}},
        {"landscape", {"-n", "1", "-t", "landscape"}},
        {"manual feed", {"-n", "1", "-m"}},
        {"copies", {"-n", "1", "-c", "2"}},
        {"collated copies", {"-n", "1", "-C", "2"}},
        {"crop marks", {"-n", "1", "-k"}},
    };
    for (auto &c : cases) {
        std::vector<std::string> args{"-q", "-E", "-o", "out.ps"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("text.dvi");
        RunResult r = runtrovix(args, dir.path);
        EXPECT_EQ(r.status, 0) << c.what << r.err;
        EXPECT_NE(r.err.find("Can't make it EPSF, sorry"), std::string::npos) << c.what << r.err;
        std::string ps = readfile(dir / "out.ps");
        EXPECT_EQ(ps.rfind("%!PS-Adobe-2.0\n", 0), 0u) << c.what;
        EXPECT_NE(ps.find("%%Pages:"), std::string::npos) << c.what;
    }
    // Read as a filter the document has no file name to carry.
    RunResult r = runcommand("cd " + dir.path + " && " + TROVIX_BINARY +
                             " -q -E -f -n 1 < text.dvi");
    EXPECT_NE(r.err.find("Can't make it EPSF, sorry"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.rfind("%!PS-Adobe-2.0\n", 0), 0u);
}

// An encapsulated page is drawn inside someone else's page: asking the
// device for its own paper would erase that page.  The document asks for
// nothing, whatever its paper and the device's.
TEST(Epsf, MakesNoDeviceRequest)
{
    TempDir dir;
    copyfile_to(testdata("dvi/rules.dvi"), dir / "rules.dvi");
    RunResult r = runtrovix({"-q", "-E", "-n", "1", "-T", "5in,4in", "-o", "out.ps", "rules.dvi"},
                            dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(readfile(dir / "out.ps").rfind("%!PS-Adobe-2.0 EPSF-2.0\n", 0), 0u);
    writefile(dir / "watch.ps", "/setpagedevice {pop (device request\\n) print} def\n");
    RunResult g = runcommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage " + dir / "watch.ps " +
                             dir / "out.ps");
    EXPECT_EQ(g.status, 0) << g.err;
    EXPECT_EQ(g.out.find("device request"), std::string::npos) << g.out;
    EXPECT_EQ(g.out.find("Error"), std::string::npos) << g.out;
}

}  // namespace

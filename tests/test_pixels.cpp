// Pixel truth: documents converted by trovix and printed by Ghostscript
// must carry exactly the pixels that the placement rules put on paper.
#include <gtest/gtest.h>

#include "support/dviwriter.h"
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

// A TeX distribution's font tree as it is installed: the Latin Modern
// package of the system (Debian package lmodern, under /usr/share/texmf)
// named only by "//" elements, its map file read as the package wrote it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/runner.h"

namespace {

const char texmf[] = "/usr/share/texmf/fonts";

// What Ghostscript says while it prints the file with no fonts but its
// own and those the file brings: it names every font it substitutes.
void expectcleanprint(const std::string &psfile)
{
    RunResult r = runcommand("env -u GS_FONTPATH gs -dSAFER -dBATCH -dNOPAUSE -dNOPLATFONTS "
                             "-sDEVICE=nullpage '" + psfile + "' 2>&1");
    std::string log = r.out + r.err;
    EXPECT_EQ(r.status, 0) << log;
    for (const char *bad : {"Error", "Substituting", "Can't find", "Didn't find", "Loading"})
        EXPECT_EQ(log.find(bad), std::string::npos) << psfile << ": " << bad << "\n" << log;
}

// First and last columns with ink, -1 when the page is blank.
std::pair<int, int> inkcolumns(const Pbm &p)
{
    int first = -1, last = -1;
    for (int x = 0; x < p.width; x++)
        for (int y = 0; y < p.height; y++)
            if (p.at(x, y)) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

// Whether a file of that name lies anywhere in the tree below dir.
bool hasfile(const std::string &dir, const std::string &name)
{
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(dir, ec), end; !ec && it != end;
         it.increment(ec))
        if (it->path().filename() == name)
            return true;
    return false;
}

}  // namespace

TEST(Texmf, LatinModernPrintsFromTheInstalledTree)
{
    ASSERT_TRUE(hasfile(texmf, "lm.map"))
        << "the Latin Modern fonts are missing: install the Debian package lmodern "
           "(.ci/run does)";
    TempDir t;
    copyfile_to(testdata("dvi/lmodern.dvi"), t / "lmodern.dvi");
    // No printer memory here: the shipped configuration's must hold the
    // four fonts in one section.
    writefile(t / "trovix.ini", std::string("T ") + texmf + "/tfm//\n" +
                                    "H :" + texmf + "//\n" + "p +lm.map\n");
    RunResult r = runtrovix({"-q", "-o", "tree.ps", "lmodern.dvi"}, t.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");                       // no font missing
    std::string ps = readfile(t / "tree.ps");
    EXPECT_EQ(ps.rfind("%!PS-Adobe-2.0\n", 0), 0u) << "not one section";
    for (const char *f : {"lm-rm.enc", "lmr10.pfb", "lmbx10.pfb", "lmri10.pfb", "lm-rmtt.enc",
                          "lmtt10.pfb"})
        EXPECT_NE(ps.find(std::string("%%BeginProcSet: ") + f + "\n"), std::string::npos) << f;
    expectcleanprint(t / "tree.ps");

    // The same document from the package's files copied into one folder
    // (the suite's own copies, which the printer-font tests check glyph by
    // glyph) prints the same pixels.
    TempDir flat;
    for (const char *f : {"lm.map", "lm-rm.enc", "lm-rmtt.enc", "lmr10.pfb", "lmbx10.pfb",
                          "lmri10.pfb", "lmtt10.pfb", "rm-lmr10.tfm", "rm-lmbx10.tfm",
                          "rm-lmri10.tfm", "rm-lmtt10.tfm"})
        copyfile_to(testdata(std::string("type1/") + f), flat / f);
    writefile(flat / "trovix.ini", "T .\nH :.\np lm.map\n");
    r = runtrovix({"-q", "-o", "flat.ps", testdata("dvi/lmodern.dvi")}, flat.path);
    ASSERT_EQ(r.status, 0) << r.err;

    std::vector<Pbm> got = renderps(t / "tree.ps", 300), want = renderps(flat / "flat.ps", 300);
    ASSERT_EQ(got.size(), 3u);                  // the text, then two empty pages
    ASSERT_EQ(want.size(), 3u);
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_EQ(pbmdiff(got[i], want[i]), "") << "page " << i + 1;
    // TeX set a paragraph 5 inches wide, one inch from the left edge.
    std::pair<int, int> cols = inkcolumns(got[0]);
    EXPECT_NEAR(cols.first, 300, 3);
    EXPECT_NEAR(cols.second, 300 + 5 * 300, 4);
    EXPECT_EQ(got[1].count(), 0);
}

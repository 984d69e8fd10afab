// A TeX distribution's font tree as it is installed: the Latin Modern
// package of the system (Debian package lmodern, under /usr/share/texmf)
// named only by "//" elements, its map file read as the package wrote it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/dviwriter.h"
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

// The file of that name anywhere in the tree below dir, or "".
std::string findfile(const std::string &dir, const std::string &name)
{
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(dir, ec), end; !ec && it != end;
         it.increment(ec))
        if (it->path().filename() == name)
            return it->path().string();
    return "";
}

// Copies an installed file into tree at the place it has below from.
void copyinto(const std::string &tree, const std::string &from, const std::string &name)
{
    std::string file = findfile(from, name);
    ASSERT_NE(file, "") << name << " is not installed below " << from;
    std::filesystem::path to = tree + file.substr(from.size());
    std::filesystem::create_directories(to.parent_path());
    copyfile_to(file, to.string());
}

void writeinto(const std::string &tree, const std::string &rel, const std::string &text)
{
    std::filesystem::path to = tree + "/" + rel;
    std::filesystem::create_directories(to.parent_path());
    writefile(to.string(), text);
}

// TeX's file name database of the tree as it is now: each folder as
// "./path:" (the root as "./:"), then its names, folders first in name
// order below it.
void writelsr(const std::string &tree)
{
    std::string db = "% ls-R -- filename database for kpathsea; do not change this line.\n";
    std::vector<std::filesystem::path> folders{tree};
    for (size_t i = 0; i < folders.size(); i++) {
        std::string rel = folders[i].string().substr(tree.size());
        db += "\n." + rel + (rel.empty() ? "/:\n" : ":\n");
        std::vector<std::filesystem::path> entries;
        for (auto &e : std::filesystem::directory_iterator(folders[i]))
            entries.push_back(e.path());
        std::sort(entries.begin(), entries.end());
        for (auto &e : entries) {
            db += e.filename().string() + "\n";
            if (std::filesystem::is_directory(e))
                folders.push_back(e);
        }
    }
    writefile(tree + "/ls-R", db);
}

const char *const lmfiles[] = {"rm-lmr10.tfm", "rm-lmbx10.tfm", "lmr10.pfb", "lmbx10.pfb",
                               "lm-rm.enc"};

// A distribution's tree in TeX's layout, from the installed Latin Modern
// files: metrics, Type 1 fonts, encodings, the map file that TeX's font
// setup generates, and a package's header file; with its ls-R.
void builddist(const std::string &dist)
{
    const std::string installed = "/usr/share/texmf";
    for (const char *f : lmfiles)
        copyinto(dist, installed, f);
    writeinto(dist, "fonts/map/generated/updmap/psfonts.map",
              readfile(findfile(installed + "/fonts", "lm.map")));
    writeinto(dist, "tex/generic/pkg/pkg.pro", "/pkgmark { 0 setgray } def\n");
    writelsr(dist);
}

// Latin Modern words and a header special.
void writedocument(const std::string &file)
{
    DviWriter d;
    d.pre().bop(1).special("header=pkg.pro").fontdef(0, "rm-lmr10").fontdef(1, "rm-lmbx10");
    d.push().right(dvi_in(1)).down(dvi_in(1)).font(0).text("Found ").font(1).text("trees");
    d.pop().eop().post();
    d.save(file);
}

}  // namespace

// With no configuration at all a document prints from the trees that
// kpsewhich names (asked once): metrics, the generated map file, Type 1
// fonts, encodings and a package's header, as from a flat folder.
TEST(Texmf, DocumentPrintsFromTheTreesKpsewhichNames)
{
    ASSERT_TRUE(hasfile(texmf, "lm.map")) << "install the Debian package lmodern (.ci/run does)";
    TempDir t;
    builddist(t / "dist");
    runcommand("mkdir " + t / "bin");
    writefile(t / "bin/kpsewhich", "#!/bin/sh\necho \"$@\" >> \"$HOME/asked\"\n"
                                   "echo '{{}" + t / "nowhere" + ",!!" + t / "dist" + "}'\n");
    chmod((t / "bin/kpsewhich").c_str(), 0755);
    writedocument(t / "doc.dvi");
    RunResult r = runtrovix({"-q", "-o", "tree.ps", "doc.dvi"}, t.path,
                            {{"-TROVIXTREES", ""}, {"PATH", t / "bin:/usr/bin:/bin"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readfile(t / "asked"), "-var-value=TEXMF\n");
    std::string ps = readfile(t / "tree.ps");
    for (const char *f : {"pkg.pro", "lm-rm.enc", "lmr10.pfb", "lmbx10.pfb"})
        EXPECT_NE(ps.find(std::string("%%BeginProcSet: ") + f + "\n"), std::string::npos) << f;
    expectcleanprint(t / "tree.ps");

    TempDir flat;
    for (const char *f : lmfiles)
        copyfile_to(testdata(std::string("type1/") + f), flat / f);
    copyfile_to(testdata("type1/lm.map"), flat / "lm.map");
    writefile(flat / "pkg.pro", "/pkgmark { 0 setgray } def\n");
    writefile(flat / "trovix.ini", "T .\nH :.\np lm.map\n");
    r = runtrovix({"-q", "-o", "flat.ps", t / "doc.dvi"}, flat.path);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<Pbm> got = renderps(t / "tree.ps", 300), want = renderps(flat / "flat.ps", 300);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(want.size(), 1u);
    EXPECT_GT(got[0].count(), 500);
    EXPECT_EQ(pbmdiff(got[0], want[0]), "");
}

// A tree with ls-R is searched through it alone: a file on its disk that
// the database does not list is not found there.  A tree without one is
// read from the disk.  A folder with its own ls-R inside a "//" walk
// answers through its database.  Without kpsewhich and TROVIXTREES the
// user's tree is TEXMFHOME.
TEST(Texmf, DatabaseDecidesWhereItCovers)
{
    TempDir t;
    writeinto(t / "dist", "tex/listed/listed.pro", "% listed\n");
    writelsr(t / "dist");
    writeinto(t / "dist", "tex/late/late.pro", "% late\n");
    writeinto(t / "home", "tex/mine/mine.pro", "% mine\n");
    writeinto(t / "walked/sub", "deep/inner.pro", "% inner\n");
    writelsr(t / "walked/sub");
    writeinto(t / "walked/sub", "deep/unlisted.pro", "% unlisted\n");
    struct Case {
        const char *header;
        bool found;
    } cases[] = {
        {"listed.pro", true}, {"late.pro", false}, {"mine.pro", true},
        {"inner.pro", true}, {"unlisted.pro", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.header);
        DviWriter w;
        w.pre().bop(1).special(std::string("header=") + c.header).eop().post();
        w.save(t / "doc.dvi");
        writefile(t / "trovix.ini", "H :" + t / "walked//\n");
        RunResult r = runtrovix({"-q", "-o", "doc.ps", "doc.dvi"}, t.path,
                                {{"TROVIXTREES", t / "home:" + t / "dist"}});
        if (c.found) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(readfile(t / "doc.ps").find(std::string("%%BeginProcSet: ") + c.header),
                      std::string::npos);
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find(std::string("! Couldn't find header file ") + c.header),
                      std::string::npos) << r.err;
        }
    }
    // Without kpsewhich the user's tree is TEXMFHOME's.
    DviWriter w;
    w.pre().bop(1).special("header=mine.pro").eop().post();
    w.save(t / "doc.dvi");
    RunResult r = runtrovix({"-q", "-o", "doc.ps", "doc.dvi"}, t.path,
                            {{"-TROVIXTREES", ""}, {"TEXMFHOME", t / "home"},
                             {"PATH", t / "nowhere"}});
    EXPECT_EQ(r.status, 0) << r.err;
}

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

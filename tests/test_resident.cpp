// The resident-font map (map lines, duplicates, binding a font to its
// entry) and the prologue procedure that uses such fonts at TeX's sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dvi/prescan.h"
#include "output/header.h"
#include "run/resident.h"
#include "run/trovix.h"
#include "support/runner.h"
#include "support/settings.h"

namespace {

struct Map : ::testing::Test {
    TempDir dir;
    void SetUp() override
    {
        initialize();
        useconfigpath(dir.path);
    }
    void readmap(const std::string &text, const char *name = "t.map")
    {
        writefile(dir / name, text);
        getpsinfo(name);
    }
};

struct EntryCase {
    const char *tex, *ps, *special, *download;  // null: none
};

TEST_F(Map, LinesSplitIntoFields)
{
    readmap("xfont XFont-Bold \"1.2 ExtendFont\" <xenc.enc <xfont.pfb\n"
            "plain\n"
            " blankfirst Ignored\n"
            "*starred\n#hashed\n;semi\n"
            "%pct Pct\n"                                // not a comment
            "multi First Second Third\n"                // the last name counts
            "quotes \"first\" Q \"0.2 SlantFont\n"      // the last quote counts, to line end
            "\x01" "ctl C\n"                            // control characters separate
            "sep\tSepPS\x01\xa0<a.enc\xff<b.pfa\n"      // so do bytes above 127
            "del\x7fname Del\n"                        // but 127 does not
            "< lonely\n");                              // "<" then a blank: no file
    const EntryCase cases[] = {
        {"xfont", "XFont-Bold", "1.2 ExtendFont", "xenc.enc xfont.pfb"},
        {"plain", "plain", nullptr, nullptr},
        {"%pct", "Pct", nullptr, nullptr},
        {"multi", "Third", nullptr, nullptr},
        {"quotes", "Q", "0.2 SlantFont", nullptr},
        {"sep", "SepPS", nullptr, "a.enc b.pfa"},
        {"del\x7fname", "Del", nullptr, nullptr},
        {"lonely", "lonely", nullptr, nullptr},
    };
    for (const EntryCase &c : cases) {
        psfontentry *e = lookup(c.tex);
        ASSERT_NE(e, nullptr) << c.tex;
        EXPECT_STREQ(e->texname, c.tex);
        EXPECT_EQ(e->tfmname, e->texname);
        EXPECT_STREQ(e->postscriptname, c.ps) << c.tex;
        if (c.special)
            EXPECT_STREQ(e->specialinstructions, c.special) << c.tex;
        else
            EXPECT_EQ(e->specialinstructions, nullptr) << c.tex;
        if (c.download)
            EXPECT_STREQ(e->downloadfiles, c.download) << c.tex;
        else
            EXPECT_EQ(e->downloadfiles, nullptr) << c.tex;
    }
    for (const char *absent : {"blankfirst", "Ignored", "*starred", "#hashed", ";semi", "ctl", "C"})
        EXPECT_EQ(lookup(absent), nullptr) << absent;
}

TEST_F(Map, DownloadNamesStopAtTheirLimit)
{
    std::string a(60, 'a'), b(60, 'b'), c(60, 'c'), d(60, 'd');
    ::testing::internal::CaptureStderr();
    readmap("long Long <" + a + " <" + b + " <" + c + " <" + d + "\n");
    std::string err = ::testing::internal::GetCapturedStderr();
    psfontentry *e = lookup("long");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(e->downloadfiles), a + " " + b + " " + c);
    EXPECT_NE(err.find(d + " left out"), std::string::npos) << err;
}

// Font packages write "<<" before a font program sent whole and "<[" before
// an encoding; both name a file sent with the font.  Lines that make no
// sense are reported with their place and skipped; the rest is read.
TEST_F(Map, PackageForms)
{
    std::string longline = "longfont Long <" + std::string(600, 'x') + ".pfb";
    ::testing::internal::CaptureStderr();
    readmap("% a comment line of the package, see http://example.org/x\n"
            "pkga PkgA-Regular \"enca ReEncodeFont\" <[a.enc <<pkga.pfb\n"
            "\"1.2 ExtendFont\" <only.pfb\n"              // line 3: no TeX name
            + longline + "\n"                                 // line 4: too long
            "pkgb PkgB <<pkgb.pfa\n"
            "pkgc PkgC <[\n"                                 // nothing after "<["
            "cmr10 Times(Roman\n"                            // line 7: not a name
            "brace{x} <brace.pfb\n"                          // the TeX name stands for it
            "slash A/B\n");
    std::string err = ::testing::internal::GetCapturedStderr();
    const EntryCase cases[] = {
        {"pkga", "PkgA-Regular", "enca ReEncodeFont", "a.enc pkga.pfb"},
        {"pkgb", "PkgB", nullptr, "pkgb.pfa"},
        {"pkgc", "PkgC", nullptr, nullptr},
    };
    for (const EntryCase &c : cases) {
        psfontentry *e = lookup(c.tex);
        ASSERT_NE(e, nullptr) << c.tex;
        EXPECT_STREQ(e->postscriptname, c.ps);
        if (c.special) {
            EXPECT_STREQ(e->specialinstructions, c.special);
        }
        if (c.download)
            EXPECT_STREQ(e->downloadfiles, c.download);
        else
            EXPECT_EQ(e->downloadfiles, nullptr);
    }
    for (const char *absent : {"longfont", "xxxxxxxx.pfb", "x.pfb", "cmr10", "brace{x}", "slash", "%"})
        EXPECT_EQ(lookup(absent), nullptr) << absent;
    std::string at = std::string(progname) + ": " + (dir / "t.map") + ":";
    EXPECT_EQ(err, at + "3: no TeX font name on the line; line skipped\n" + at +
                       "4: line longer than 499 characters; line skipped\n" + at +
                       "7: Times(Roman is not a PostScript name; line skipped\n" + at +
                       "8: brace{x} is not a PostScript name; line skipped\n" + at +
                       "9: A/B is not a PostScript name; line skipped\n");
}

TEST_F(Map, DuplicatesResolveInReadingOrder)
{
    // As the run reads them: "p +" files during the configuration, then
    // the main map between two reversals.
    writefile(dir / "first.map", "dup FromFirstExtra\n");
    writefile(dir / "second.map", "dup FromSecondExtra\n");
    writefile(dir / "t.cfg", "p +first.map\np +second.map\np main.map\n");
    writefile(dir / "main.map", "dup FromMain\ntwice MainFirst\ntwice MainSecond\n");
    getdefaults("t.cfg");
    revpslists();
    getpsinfo(nullptr);
    revpslists();
    ASSERT_NE(lookup("dup"), nullptr);
    EXPECT_STREQ(lookup("dup")->postscriptname, "FromSecondExtra");
    ASSERT_NE(lookup("twice"), nullptr);
    EXPECT_STREQ(lookup("twice")->postscriptname, "MainFirst");
}

TEST_F(Map, LatinModernMap)
{
    useconfigpath(testdata("type1"));
    getpsinfo("lm.map");
    const EntryCase cases[] = {
        {"rm-lmr10", "LMRoman10-Regular", "enclmrm ReEncodeFont", "lm-rm.enc lmr10.pfb"},
        {"rm-lmtt10", "LMMono10-Regular", "enclmrmtt ReEncodeFont", "lm-rmtt.enc lmtt10.pfb"},
        {"lmbsy5", "LMMathSymbols5-Bold", "enclmmathsy ReEncodeFont", "lm-mathsy.enc lmbsy5.pfb"},
    };
    for (const EntryCase &c : cases) {
        psfontentry *e = lookup(c.tex);
        ASSERT_NE(e, nullptr) << c.tex;
        EXPECT_STREQ(e->postscriptname, c.ps);
        EXPECT_STREQ(e->specialinstructions, c.special);
        EXPECT_STREQ(e->downloadfiles, c.download);
    }
}

fontdesc *newfont(const char *name, const char *area)
{
    fontdesc *f = new fontdesc();
    f->name = newstring(name);
    f->area = newstring(area);
    f->scaledsize = f->designsize = 10 << 16;   // 10pt in DVI units
    for (chardesc &c : f->chars) {
        c.glyphdata = (uint8_t *)"stale";
        c.flags = 0xff;
    }
    return f;
}

TEST_F(Map, ResidentFontIsBoundToItsEntry)
{
    std::string type1 = testdata("type1");
    useconfigpath(type1);
    usepath('T', type1);
    usepath('H', type1);
    getpsinfo("lm.map");
    // 300 dpi, and TFM fix_words to DVI units
    setconversions(300.0 / 72.27 / 65536, vconv, 1.0 / 16, fsizetol);
    EXPECT_EQ(usesPSfonts, 0);

    fontdesc *withdir = newfont("rm-lmr10", "fonts/");
    EXPECT_EQ(residentfont(withdir), 0);
    EXPECT_EQ(withdir->resentry, nullptr);
    EXPECT_EQ(residentfont(newfont("cmr10", "")), 0);
    EXPECT_EQ(usesPSfonts, 0);

    usedebug(D_FONTS);
    ::testing::internal::CaptureStderr();
    fontdesc *f = newfont("rm-lmr10", "");
    int r = residentfont(f);
    fontdesc *again = newfont("rm-lmr10", "");
    residentfont(again);
    std::string err = ::testing::internal::GetCapturedStderr();
    usedebug(0);

    EXPECT_GT(r, 0);
    EXPECT_NE(err.find("Font rm-lmr10 <LMRoman10-Regular> is resident.\n"), std::string::npos) << err;
    ASSERT_NE(f->resentry, nullptr);
    EXPECT_EQ(f->resentry, lookup("rm-lmr10"));
    EXPECT_EQ(f->name, f->resentry->tfmname);
    EXPECT_EQ(usesPSfonts, 1);
    EXPECT_EQ(f->chars['A'].glyphdata, nullptr);
    EXPECT_EQ(f->chars['A'].flags, CH_DEFINED);      // from the metrics
    EXPECT_GT(f->chars['A'].pixelwidth, 0);
    for (const chardesc &c : f->chars) {              // nothing left from before
        EXPECT_EQ(c.glyphdata, nullptr);
        EXPECT_LE(c.flags, CH_DEFINED);
    }

    int uses = 0;
    for (namenode *n = ps_fonts_used; n; n = n->next)
        uses += strcmp(n->name, "LMRoman10-Regular") == 0;
    EXPECT_EQ(uses, 1);
    std::vector<std::string> headers;
    for (namenode *n = header_head; n; n = n->next)
        headers.push_back(n->name);
    std::vector<std::string> want = {"lm-rm.enc", "lmr10.pfb"};
    auto at = std::search(headers.begin(), headers.end(), want.begin(), want.end());
    EXPECT_NE(at, headers.end());
}

// ---------------------------------------------------------------------
// The rf procedure, run by Ghostscript.  The page works in device pixels
// with v downwards; the prologue of the page code is stood in for by a
// bare TeXDict.

std::string texps()
{
    return readfile(std::string(TROVIX_DATA_ROOT) + "/ps/texps.pro");
}

std::string runps(const std::string &body)
{
    TempDir dir;
    writefile(dir / "t.ps", "/TeXDict 100 dict def\n" + texps() + "TeXDict begin\n" + body + "\nend\n");
    RunResult r = runcommand("gs -q -dNODISPLAY -dBATCH -dNOPAUSE " + dir / "t.ps" + " 2>&1");
    return r.out;
}

TEST(Rf, ConsumesItsOperandsAndForcesTheWidths)
{
    // Code 66 is 7 pixels wide and code 65 100: walking down from 255 the
    // list is "189 [ 7 100 65 [".  Code 67 is not used: it keeps its own
    // width.  The stack must be empty after each rf.
    std::string out = runps(
        "/Fa 189 [ 7 100 65 [ {} 2 41.5 /Times-Roman rf count =\n"
        "Fa 0 0 moveto (AB) show currentpoint pop =\n"
        "(C) stringwidth pop 20 gt =\n"
        // no character used, and every character used
        "/Fb 256 [ {} 0 20 /Times-Roman rf count =\n"
        "/Fc 0 1 255 { pop 3 } for {} 256 20 /Times-Roman rf count =\n"
        "Fc 0 0 moveto 100 { (a) show } repeat currentpoint pop =\n"
        // widths follow the new encoding's names; extension does not change them
        "/myenc 256 array def 0 1 255 { myenc exch /.notdef put } for myenc 65 /Z put\n"
        "/Fd 190 [ 50 65 [ { myenc ReEncodeFont 2 ExtendFont } 1 41.5 /Times-Roman rf count =\n"
        "Fd 0 0 moveto (A) show currentpoint pop =\n"
        "currentfont /Encoding get 65 get =\n");
    // Widths must come out whole: falling short by a fraction of a pixel
    // per character would add up along a line.
    std::vector<std::string> want = {"0", "107", "true", "0", "0", "300", "0", "50", "Z"};
    std::vector<std::string> got;
    for (size_t p = 0, e; p < out.size(); p = e + 1) {
        e = out.find('\n', p);
        if (e == std::string::npos)
            e = out.size();
        got.push_back(out.substr(p, e - p));
    }
    ASSERT_EQ(got.size(), want.size()) << out;
    for (size_t i = 0; i < want.size(); i++) {
        if (isdigit((unsigned char)want[i][0]))
            EXPECT_NEAR(atof(got[i].c_str()), atof(want[i].c_str()), 0.01) << "line " << i << "\n" << out;
        else
            EXPECT_EQ(got[i], want[i]) << "line " << i << "\n" << out;
    }
}

struct Ink {
    int top = 1 << 30, bottom = -1, left = 1 << 30, right = -1;
};

Ink inkbox(const Pbm &p, int x0, int x1, int y0, int y1)
{
    Ink k;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            if (p.at(x, y)) {
                k.top = std::min(k.top, y);
                k.bottom = std::max(k.bottom, y);
                k.left = std::min(k.left, x);
                k.right = std::max(k.right, x);
            }
    return k;
}

// Mean ink column of row y between x0 and x1.
double rowcentre(const Pbm &p, int y, int x0, int x1)
{
    double s = 0;
    int n = 0;
    for (int x = x0; x < x1; x++)
        if (p.at(x, y)) {
            s += x;
            n++;
        }
    return n ? s / n : -1;
}

TEST(Rf, GlyphsStandUprightAndTakeTheInstructions)
{
    // At 72 dpi one unit is one pixel once the page is turned y-down.
    TempDir dir;
    writefile(dir / "t.ps",
              "/TeXDict 100 dict def\n" + texps() +
              "<< /PageSize [612 792] >> setpagedevice TeXDict begin\n"
              "/Fa 183 [ 30 72 [ {} 1 100 /Times-Roman rf\n"
              "/Fb 183 [ 60 72 [ {2 ExtendFont} 1 100 /Times-Roman rf\n"
              "/Fc 183 [ 30 72 [ {0.5 SlantFont} 1 100 /Times-Roman rf\n"
              "0 792 translate 1 -1 scale\n"
              "Fa 50 300 moveto (H) show\n"
              "Fb 200 300 moveto (H) show\n"
              "Fc 400 300 moveto (H) show\n"
              "showpage end\n");
    std::vector<Pbm> pages = renderps(dir / "t.ps", 72);
    ASSERT_EQ(pages.size(), 1u);
    const Pbm &p = pages[0];

    Ink plain = inkbox(p, 0, 180, 0, p.height);
    ASSERT_GE(plain.bottom, 0);
    EXPECT_LE(plain.bottom, 300);                    // sits on the baseline
    EXPECT_GE(plain.bottom, 297);
    EXPECT_NEAR(300 - plain.top, 66, 4);            // cap height of a 100-pixel font

    Ink wide = inkbox(p, 180, 380, 0, p.height);
    double ratio = double(wide.right - wide.left + 1) / (plain.right - plain.left + 1);
    EXPECT_NEAR(ratio, 2.0, 0.1);
    EXPECT_EQ(wide.top, plain.top);

    Ink slant = inkbox(p, 380, p.width, 0, p.height);
    double lean = rowcentre(p, slant.top + 2, 380, p.width) - rowcentre(p, slant.bottom - 2, 380, p.width);
    EXPECT_NEAR(lean, 0.5 * (slant.bottom - slant.top - 4), 4);
}

} // namespace

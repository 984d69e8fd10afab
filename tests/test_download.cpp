// Font definitions sent to the printer: bitmap fonts character by
// character, fonts scaled from another resolution, resident fonts, and
// the PostScript font names.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "dvi/dviinput.h"
#include "dvi/prescan.h"
#include "fonts/download.h"
#include "fonts/repack.h"
#include "run/resident.h"
#include "run/trovix.h"
#include "support/glyphrecord.h"
#include "support/dviwriter.h"
#include "support/outcapture.h"
#include "support/runner.h"
#include "support/settings.h"

// Fonts live for the run, as in the program.
static fontdesc *newfont()
{
    fontdesc *f = new fontdesc();
    retain(f);
    f->dpi = f->loadeddpi = 300;
    return f;
}

static Bitmap bitmap(int w, int h, const std::string &hex)
{
    Bitmap b;
    b.w = w;
    b.h = h;
    b.bytes = hexbytes(hex);
    return b;
}

static void setchar(fontdesc *f, int code, const Bitmap &b, int pw, int flags = 0,
                    GlyphForm form = FORM_SHORT, int hoffset = 0, int voffset = 0)
{
    f->chars[code].glyphdata = glyphrecord(b, form, hoffset, voffset);
    f->chars[code].pixelwidth = (int16_t)pw;
    f->chars[code].flags = (uint8_t)flags;
}

static sectionfont use(fontdesc *f, std::vector<int> codes)
{
    sectionfont fu = {};
    fu.font = f;
    for (int c : codes)
        fu.usedchars[c >> 4] |= (uint16_t)(0x8000 >> (c & 15));
    return fu;
}

// The output split into tokens: a hexadecimal string is one token with
// its line breaks removed; "[", "{" and "}" stand alone.
static std::vector<std::string> tokens(const std::string &s)
{
    std::vector<std::string> t;
    std::string cur;
    auto flush = [&] {
        if (!cur.empty())
            t.push_back(cur);
        cur.clear();
    };
    for (size_t i = 0; i < s.size(); i++) {
        char c = s[i];
        if (c == '<') {
            flush();
            size_t j = s.find('>', i);
            std::string hex = "<";
            for (size_t k = i + 1; k < j; k++)
                if (s[k] != '\n')
                    hex += s[k];
            t.push_back(hex + ">");
            i = j;
        } else if (c == '[' || c == '{' || c == '}') {
            flush();
            t.push_back(std::string(1, c));
        } else if (c == ' ' || c == '\n') {
            flush();
        } else {
            cur += c;
        }
    }
    flush();
    return t;
}

static std::string joined(const std::vector<std::string> &t)
{
    std::string s;
    for (const std::string &x : t)
        s += (s.empty() ? "" : " ") + x;
    return s;
}

static std::string sent(sectionfont fu, int psfont = 1)
{
    OutCapture out;
    download(&fu, psfont);
    return out.text();
}

TEST(Download, SmallCharacterText)
{
    useoptions({"-Z0"});
    fontdesc *f = newfont();
    setchar(f, 65, bitmap(8, 2, "C0 81"), 5, 0, FORM_SHORT, 1, 2);
    EXPECT_EQ(sent(use(f, {65})), "/Fa 1 66 df<C0810802818205>65 D E");
    EXPECT_EQ(curfnt, f);
    EXPECT_EQ(f->psfontnum, 1);
}

TEST(Download, CodesInARowUseI)
{
    useoptions({"-Z0"});
    fontdesc *f = newfont();
    for (int c : {65, 66, 67, 70})
        setchar(f, c, bitmap(8, 1, "FF"), c - 60);
    f->chars[68].flags = CH_DEFINED;
    std::string s = joined(tokens(sent(use(f, {65, 66, 67, 70}), 3)));
    EXPECT_EQ(s, "/Fc 4 71 df <FF0801808005> 65 D <FF0801808006> I "
                 "<FF0801808007> I <FF080180800A> 70 D E");
    EXPECT_EQ(f->psfontnum, 3);
    EXPECT_TRUE(f->chars[66].flags & CH_DEFINED);
    EXPECT_FALSE(f->chars[68].flags & CH_DEFINED);
}

TEST(Download, LargeAndOddWidthCharacters)
{
    // Rows of three bytes are decoded as two words each; only the three
    // image bytes of each row are sent.
    useoptions({"-Z0"});
    fontdesc *f = newfont();
    setchar(f, 10, bitmap(20, 2, "ABCDE0 123450"), 22, CH_LARGE, FORM_SHORT, -3, 10);
    setchar(f, 11, bitmap(20, 2, "ABCDE0 123450"), 22, 0, FORM_SHORT, -3, 10);
    setchar(f, 12, bitmap(9, 1, "FF80"), 300, CH_LARGE, FORM_LONG, -1000, 70000);
    std::string s = joined(tokens(sent(use(f, {10, 11, 12}))));
    EXPECT_EQ(s, "/Fa 3 13 df [ <ABCDE0123450> 20 2 125 138 22 10 D "
                 "<ABCDE012345014027D8A16> I "
                 "[ <FF80> 9 1 -872 4592 300 I E");
}

TEST(Download, EmptyCharactersGoAsOneBlankPixel)
{
    fontdesc *f = newfont();
    setchar(f, 1, bitmap(0, 0, ""), 5);
    setchar(f, 2, bitmap(0, 4, ""), 6, CH_LARGE);
    setchar(f, 3, bitmap(3, 0, ""), 7);
    useoptions({"-Z0"});
    EXPECT_EQ(joined(tokens(sent(use(f, {1, 2, 3})))),
              "/Fa 3 4 df <000101808005> 1 D [ <00> 1 1 128 128 6 I <000101808007> I E");

    useoptions({"-Z"});
    for (int c : {1, 2, 3})
        repack(&f->chars[c]);
    EXPECT_EQ(joined(tokens(sent(use(f, {1, 2, 3})))),
              "/Fa 3 4 df <FC000101808005> 1 D [ <FC00> 1 1 128 128 6 I "
              "<FC000101808007> I E");
}

TEST(Download, CompressedCharacters)
{
    useoptions({"-Z"});
    fontdesc *f = newfont();
    setchar(f, 0, bitmap(16, 4, "C000 C000 C000 FFC0"), 17, 0, FORM_SHORT, 2, 3);
    setchar(f, 1, bitmap(16, 4, "C000 C000 C000 FFC0"), 17, CH_LARGE);
    repack(&f->chars[0]);
    repack(&f->chars[1]);
    // The code bytes 18, C0, 163, 234, FF, C0, then the metrics.
    EXPECT_EQ(joined(tokens(sent(use(f, {0, 1})))),
              "/Fa 2 2 df <12C0A3EAFFC01004828311> 0 D "
              "[ <12C0A3EAFFC0> 16 4 128 128 17 I E");
}

TEST(Download, LongRowsAreSplitIntoStrings)
{
    // 257 rows of 256 bytes: a string holds 255 rows (65280 bytes), one
    // more would pass 65520.
    useoptions({"-Z0"});
    fontdesc *f = newfont();
    Bitmap b;
    b.w = 2048;
    b.h = 257;
    for (int i = 0; i < 256 * 257; i++)
        b.bytes.push_back((uint8_t)(i * 7 + i / 256));
    setchar(f, 5, b, 2100, CH_LARGE, FORM_EXTENDED);
    std::vector<std::string> t = tokens(sent(use(f, {5})));
    ASSERT_EQ(t.size(), 4u + 1 + 2 + 5 + 2 + 1);
    EXPECT_EQ(t[4], "[");
    EXPECT_EQ(t[5], "<" + hextext(b.bytes.data(), 255 * 256) + ">");
    EXPECT_EQ(t[6], "<" + hextext(b.bytes.data() + 255 * 256, 2 * 256) + ">");
    EXPECT_EQ(joined(std::vector<std::string>(t.begin() + 7, t.end())),
              "2048 257 128 128 2100 5 D E");
}

TEST(Download, FontWithoutUsedCharactersWritesNothing)
{
    fontdesc *f = newfont();
    setchar(f, 65, bitmap(8, 1, "FF"), 5, CH_DEFINED);
    EXPECT_EQ(sent(use(f, {}), 7), "");
    EXPECT_EQ(f->psfontnum, 7);
    EXPECT_EQ(curfnt, f);
}

TEST(Download, ScaledFontRescalesWidthsOnce)
{
    useoptions({"-Z0"});
    fontdesc *f = newfont();
    f->dpi = 329;
    setchar(f, 65, bitmap(8, 1, "FF"), 10, CH_LARGE);
    setchar(f, 66, bitmap(8, 1, "FF"), -10, CH_LARGE);
    f->chars[0].pixelwidth = 100;
    const char *want = "/Fa 2 67 329 300 dfs [ <FF> 8 1 128 128 11 65 D "
                       "[ <FF> 8 1 128 128 -10 I E";
    EXPECT_EQ(joined(tokens(sent(use(f, {65, 66})))), want);
    EXPECT_EQ(f->widthsrescaled, 1);
    EXPECT_EQ(f->chars[0].pixelwidth, 110);
    EXPECT_EQ(joined(tokens(sent(use(f, {65, 66})))), want);
    EXPECT_EQ(f->chars[0].pixelwidth, 110);
}

TEST(Download, ResidentFont)
{
    useoptions({"-D300"});
    setunits(25400000, 473628672, 1000);        // TeX's units, as the preamble sets them
    fontdesc *f = newfont();
    f->scaledsize = 10 * 655360;
    psfontentry *e = new psfontentry();
    retain(e);
    e->postscriptname = (char *)"Times-Roman";
    e->specialinstructions = (char *)".167 SlantFont";
    f->resentry = e;
    f->chars[65].pixelwidth = 10;
    f->chars[66].pixelwidth = 11;
    f->chars[70].pixelwidth = 12;
    f->chars[67].flags = CH_DEFINED;
    // The size in single precision (416.666656), not 416.666667.
    EXPECT_EQ(sent(use(f, {65, 66, 70})),
              "/Fa 185[12 3[11 10 65[{ .167 SlantFont } 3 416.666656 /Times-Roman\nrf");
    EXPECT_TRUE(f->chars[70].flags & CH_DEFINED);
    EXPECT_FALSE(f->chars[67].flags & CH_DEFINED);

    // Widths down to code 0 with no gap at the end; no instructions.
    e->specialinstructions = nullptr;
    f->chars[0].pixelwidth = 4;
    EXPECT_EQ(joined(tokens(sent(use(f, {255, 0}), 2))),
              "/Fb 0 254 [ 4 { } 2 416.666656 /Times-Roman rf");
}

TEST(Download, FontNames)
{
    const std::pair<int, const char *> names[] = {
        {1, "Fa"}, {26, "Fz"}, {27, "FA"}, {53, "F0"}, {62, "F9"}, {63, "Ga"}, {125, "Ha"},
        {1302, "Z9"}, {1303, "F1303"}, {65535, "F65535"}};
    for (auto &n : names) {
        char s[8];
        makepsname(s, n.first);
        EXPECT_STREQ(s, n.second) << n.first;
    }
    OutCapture out;
    lfontout(63);
    numout(1);
    lfontout(1400);
    EXPECT_EQ(out.text(), "/Ga 1 /F1400");
}

// A page with more fonts than two characters can name prints: the fonts
// past the 1302nd are named by their numbers, in their definitions and
// where the page selects them.  (The section's font table is then larger
// than 64K.)
TEST(Download, SectionOfMoreFontsThanShortNames)
{
    TempDir t;
    DviWriter w;
    w.pre().bop(1);
    const int n = 1400;
    for (int i = 0; i < n; i++) {
        // cmr10 at sizes two units apart: each its own font, all from
        // the 300 dpi bitmaps.
        if (i % 40 == 0)
            w.down(dvi_pt(12)).push();
        w.fontdef(i, "cmr10", (10 << 16) + 2 * i).font(i).text("I");
        if (i % 40 == 39 || i == n - 1)
            w.pop();
    }
    w.eop().post();
    w.save(t / "fonts.dvi");
    RunResult r = runtrovix({"-q", "-o", t / "out.ps", t / "fonts.dvi"}, t.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string ps = readfile(t / "out.ps");
    for (const char *name : {"/Z9 ", "/F1303 ", "/F1400 "})
        EXPECT_NE(ps.find(name), std::string::npos) << name;
    EXPECT_EQ(ps.find("/[a"), std::string::npos);
    std::string gserr;
    std::vector<Pbm> pages = renderps(t / "out.ps", 300, 0, &gserr);
    EXPECT_EQ(gserr.find("Error"), std::string::npos) << gserr;
    ASSERT_EQ(pages.size(), 1u);
    // Rows of 40 I's, 12 pt apart: the last row, all in numbered fonts,
    // has the ink of the first.
    auto rowink = [&](int row) {
        int base = 300 + (int)((row + 1) * 12 * 300 / 72.27);
        long ink = 0;
        for (int y = base - 40; y <= base + 5; y++)
            for (int x = 0; x < pages[0].width; x++)
                ink += pages[0].at(x, y);
        return ink;
    };
    EXPECT_GT(rowink(0), 40 * 50);
    EXPECT_EQ(rowink(n / 40 - 1), rowink(0));
}

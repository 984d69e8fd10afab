// The prologue files, run by Ghostscript on small hand-written documents:
// every black pixel of the rendered page is compared with where the page
// code means it to be.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/runner.h"

namespace {

typedef std::vector<unsigned char> Bytes;

std::string prologue(const std::string &name)
{
    return readfile(std::string(TROVIX_DATA_ROOT) + "/ps/" + name);
}

Bytes unhex(const std::string &hex)
{
    Bytes b;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        b.push_back((unsigned char)std::stoi(hex.substr(i, 2), nullptr, 16));
    return b;
}

// A bitmap character: rows of ceil(w/8) bytes, leftmost pixel in the high bit.
struct Glyph {
    int w = 0, hoff = 0, voff = 0, pw = 0;
    std::vector<Bytes> rows;
    int h() const { return (int)rows.size(); }
    bool black(int x, int y) const { return rows[y][x / 8] >> (7 - x % 8) & 1; }
};

Glyph picture(const std::vector<std::string> &art, int hoff, int voff, int pw)
{
    Glyph g;
    g.w = (int)art[0].size();
    g.hoff = hoff, g.voff = voff, g.pw = pw;
    for (const std::string &line : art) {
        Bytes row((g.w + 7) / 8, 0);
        for (int x = 0; x < g.w; x++)
            if (line[x] == '#')
                row[x / 8] |= 0x80 >> (x % 8);
        g.rows.push_back(row);
    }
    return g;
}

Glyph hexrows(int w, const std::vector<std::string> &rows, int hoff, int voff, int pw)
{
    Glyph g;
    g.w = w, g.hoff = hoff, g.voff = voff, g.pw = pw;
    for (const std::string &r : rows)
        g.rows.push_back(unhex(r));
    return g;
}

// <hex digits>, broken into lines as the program does.
std::string hexstring(const Bytes &b)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s = "<";
    for (size_t i = 0; i < b.size(); i++) {
        if (i && i % 38 == 0)
            s += '\n';
        s += digits[b[i] >> 4];
        s += digits[b[i] & 15];
    }
    return s + ">";
}

Bytes metricbytes(const Glyph &g)
{
    return {(unsigned char)g.w, (unsigned char)g.h(), (unsigned char)(g.hoff + 128),
            (unsigned char)(g.voff + 128), (unsigned char)g.pw};
}

std::string metricnumbers(const Glyph &g)
{
    char buf[80];
    snprintf(buf, sizeof buf, " %d %d %d %d %d", g.w, g.h(), g.hoff + 128, g.voff + 128, g.pw);
    return buf;
}

// Character data of a small character: raster (or codes) and metric bytes.
std::string smallchar(const Glyph &g, const Bytes &codes = {})
{
    Bytes b;
    if (codes.empty())
        for (const Bytes &r : g.rows)
            b.insert(b.end(), r.begin(), r.end());
    else
        b = codes;
    Bytes m = metricbytes(g);
    b.insert(b.end(), m.begin(), m.end());
    return hexstring(b);
}

// Character data of a large character; raw rows go into strings of at
// most 65520 bytes.
std::string largechar(const Glyph &g, const Bytes &codes = {})
{
    std::string s = "[";
    if (!codes.empty()) {
        s += hexstring(codes);
    } else {
        Bytes b;
        for (const Bytes &r : g.rows) {
            if (b.size() + r.size() > 65520) {
                s += hexstring(b) + "\n";
                b.clear();
            }
            b.insert(b.end(), r.begin(), r.end());
        }
        s += hexstring(b);
    }
    return s + metricnumbers(g);
}

// Where black pixels should be.  Positions are the page code's pixels
// (hh, vv); the document's resolution is hdpi by vdpi, the page is
// rendered sx and sy times finer, and the page code's origin lies (offx,
// offy) document pixels from the page's top-left corner.  A landscape page
// is printed rotated on portrait paper: its top-left corner at the paper's
// bottom-left, its top edge along the paper's left edge.
struct Expected {
    int hdpi, vdpi, sx, sy, pagew, pageh;   // pagew, pageh: the page in document pixels
    bool landscape;
    int offx, offy;
    int devw, devh;                         // the paper in device pixels
    std::vector<unsigned char> bits;

    Expected(int hdpi_, int vdpi_, int sx_, int sy_, double win, double hin, bool land = false)
        : hdpi(hdpi_), vdpi(vdpi_), sx(sx_), sy(sy_), pagew((int)(win * hdpi_ + .5)),
          pageh((int)(hin * vdpi_ + .5)), landscape(land), offx(hdpi_), offy(vdpi_)
    {
        devw = (land ? pageh : pagew) * sx;
        devh = (land ? pagew : pageh) * sy;
        bits.assign((size_t)devw * devh, 0);
    }
    Expected(int dpi, int scale, double win, double hin, bool land = false)
        : Expected(dpi, dpi, scale, scale, win, hin, land) {}
    void device(int x, int y)
    {
        if (x >= 0 && y >= 0 && x < devw && y < devh)
            bits[(size_t)y * devw + x] = 1;
    }
    void pixel(int hh, int vv)
    {
        int X = offx + hh, Y = offy + vv;
        if (landscape) {
            int px = Y, py = pagew - 1 - X;
            X = px, Y = py;
        }
        for (int dy = 0; dy < sy; dy++)
            for (int dx = 0; dx < sx; dx++)
                device(X * sx + dx, Y * sy + dy);
    }
    // A rule as the page code gives it: columns hh.., the rows above vv.
    void rule(int hh, int vv, int rw, int rh)
    {
        for (int y = vv - rh; y < vv; y++)
            for (int x = hh; x < hh + rw; x++)
                pixel(x, y);
    }
    void glyph(const Glyph &g, int hh, int vv, int enlarge = 1)
    {
        for (int y = 0; y < g.h() * enlarge; y++)
            for (int x = 0; x < g.w * enlarge; x++)
                if (g.black(x / enlarge, y / enlarge))
                    pixel(hh - g.hoff * enlarge + x, vv - (g.voff + 1) * enlarge + y);
    }
};

::testing::AssertionResult samepixels(const Pbm &page, const Expected &want)
{
    if (page.width != want.devw || page.height != want.devh)
        return ::testing::AssertionFailure() << "page is " << page.width << "x" << page.height
                                             << ", want " << want.devw << "x" << want.devh;
    long wrong = 0;
    std::string first;
    for (int y = 0; y < page.height; y++)
        for (int x = 0; x < page.width; x++)
            if (page.at(x, y) != (want.bits[(size_t)y * want.devw + x] != 0)) {
                if (wrong++ < 8)
                    first += " (" + std::to_string(x) + "," + std::to_string(y) +
                             (page.at(x, y) ? " black)" : " white)");
            }
    if (wrong)
        return ::testing::AssertionFailure() << wrong << " pixels differ:" << first;
    return ::testing::AssertionSuccess();
}

// A one-section document in the program's layout.
std::string document(const std::string &pro, const std::string &start, const std::string &fonts,
                     const std::vector<std::string> &pages, const std::string &setup = "")
{
    std::string s = pro + "TeXDict begin " + start + "\n" + fonts + "\nend\nTeXDict begin " +
                    setup + "\n";
    for (size_t i = 0; i < pages.size(); i++)
        s += std::to_string(i + 1) + " " + std::to_string(i) + " bop\n" + pages[i] + "\neop\n";
    return s + "end\n";
}

std::vector<Pbm> render(const std::string &ps, int dpi, int vdpi = 0)
{
    TempDir t;
    writefile(t / "doc.ps", ps);
    std::string gserr;
    std::vector<Pbm> pages = renderps(t / "doc.ps", dpi, vdpi, &gserr);
    EXPECT_EQ(gserr.find("Error"), std::string::npos) << gserr;
    return pages;
}

const char *letter = "40258437 52099154";           // 8.5in by 11in
const char *letterwide = "52099154 40258437";
// Small pages keep the renders quick where the paper does not matter.
const char *small = "16577004 18945147";            // 3.5in by 4in
const char *smallwide = "18945147 16577004";

std::string start(const char *size, int dpi, int vdpi = 0)
{
    return std::string(size) + " 1000 " + std::to_string(dpi) + " " +
           std::to_string(vdpi ? vdpi : dpi) + " (t) @start";
}

// The characters of the placement tests.  A is the 2-byte-wide example of
// the compressed code; B has its reference point left of the image; C is
// sent in the large form, with an odd row width and the image below the
// baseline.
const Glyph glyphA = hexrows(10, {"C000", "C000", "C000", "FFC0"}, 0, 3, 12);
const Glyph glyphB = picture({"######..",
                              "#.......",
                              "#.......",
                              "#####...",
                              "#.......",
                              "#......#",
                              "#.....##",
                              "#....###",
                              "#...####"}, -2, 8, 13);
const Glyph glyphC = picture({"###.................",
                              "#.#.................",
                              "###.............####",
                              "................####",
                              "..................##"}, 3, -2, 22);

std::string placementfonts()
{
    return "/Fa 3 71 df\n" + smallchar(glyphA) + "65 D\n" + smallchar(glyphB) + "I\n" +
           largechar(glyphC) + " 70 D\nE";
}

// Rules of several shapes, characters, and characters after rules (a rule
// leaves the current point alone); a rule of height 0 paints nothing.
const char *placementpage =
    "100 200 a Fa(AB)p 10 20 5 3 v 30 40 V 0 0 1 1 v -100 -100 7 2 v\n"
    "400 500 120 1 v 600 500 1 90 v 700 520 3 0 v 710 520 V\n"
    "-50 300 a(F)p 200 300 a(A)p 5 5 2 2 v(A)p";

void placementpicture(Expected &e)
{
    e.glyph(glyphA, 100, 200);
    e.glyph(glyphB, 112, 200);
    e.rule(10, 20, 5, 3);
    e.rule(30, 40, 5, 3);
    e.rule(0, 0, 1, 1);
    e.rule(-100, -100, 7, 2);
    e.rule(400, 500, 120, 1);
    e.rule(600, 500, 1, 90);
    e.glyph(glyphC, -50, 300);
    e.glyph(glyphA, 200, 300);
    e.rule(5, 5, 2, 2);
    e.glyph(glyphA, 212, 300);
}

struct Resolutions {
    int hdpi, vdpi, renderh, renderv;
};

TEST(Prologue, RulesAndCharactersLandOnExactPixels)
{
    const Resolutions cases[] = {
        {300, 300, 300, 300}, {600, 600, 600, 600}, {300, 300, 600, 600}, {300, 600, 300, 600}};
    for (const Resolutions &c : cases) {
        SCOPED_TRACE("document " + std::to_string(c.hdpi) + "x" + std::to_string(c.vdpi) +
                     " dpi, rendered at " + std::to_string(c.renderh) + "x" +
                     std::to_string(c.renderv));
        std::vector<Pbm> pages = render(document(prologue("tex.pro"), start(small, c.hdpi, c.vdpi),
                                                 placementfonts(), {placementpage}),
                                        c.renderh, c.renderv);
        ASSERT_EQ(pages.size(), 1u);
        Expected e(c.hdpi, c.vdpi, c.renderh / c.hdpi, c.renderv / c.vdpi, 3.5, 4);
        placementpicture(e);
        EXPECT_TRUE(samepixels(pages[0], e));
    }
}

TEST(Prologue, LandscapeTurnsThePageOntoPortraitPaper)
{
    for (int renderdpi : {300, 600}) {
        SCOPED_TRACE("rendered at " + std::to_string(renderdpi));
        std::vector<Pbm> pages =
            render(document(prologue("tex.pro"), start(smallwide, 300), placementfonts(),
                            {placementpage}, "@landscape"),
                   renderdpi);
        ASSERT_EQ(pages.size(), 1u);
        Expected e(300, renderdpi / 300, 4, 3.5, true);
        placementpicture(e);
        EXPECT_TRUE(samepixels(pages[0], e));
    }
}

// A dot that does not advance marks where each show leaves the current
// point; every case starts with an absolute move of its own.
TEST(Prologue, ShowAndMoveCommands)
{
    // One pixel on the row below the baseline: at (hh, vv) itself.
    const Glyph dot = picture({"#"}, 0, -1, 0);
    struct Case {
        const char *code;
        std::vector<std::pair<int, int>> dots;
    } cases[] = {
        {"100 10 a(.)q(.)r(.)s(.)t(.)p", {{100, 10}, {101, 10}, {103, 10}, {106, 10}, {110, 10}}},
        {"100 30 a(.)l(.)m(.)n(.)o(.)p", {{100, 30}, {96, 30}, {93, 30}, {91, 30}, {90, 30}}},
        // b sets the remembered distance; c..k move by it plus -4..4
        {"100 50 a(.)5 b(.)g(.)k(.)c(.)p", {{100, 50}, {105, 50}, {110, 50}, {119, 50}, {124, 50}}},
        {"100 70 a(.)20 b(.)d(.)e(.)f(.)h(.)i(.)j(.)p",
         {{100, 70}, {120, 70}, {137, 70}, {152, 70}, {166, 70}, {181, 70}, {198, 70}, {218, 70}}},
        {"100 90 a(.)p 7 w(.)p -3 w(.)p", {{100, 90}, {107, 90}, {104, 90}}},
        {"100 110 a(.)p 6 x(.)p -2 x(.)p", {{100, 110}, {100, 116}, {100, 114}}},
        {"100 130 a(.)150 140 y(.)p", {{100, 130}, {150, 140}}},
    };
    std::string page1, page2;
    Expected e1(300, 1, 3.5, 4), e2(300, 1, 3.5, 4);
    for (const Case &c : cases) {
        page1 += std::string(c.code) + "\n";
        for (auto d : c.dots)
            e1.pixel(d.first, d.second);
    }
    // A new page forgets the distance: g moves by 0.
    page2 = "100 100 a Fa(.)g(.)t(.)p";
    e2.pixel(100, 100);
    e2.pixel(104, 100);
    std::vector<Pbm> pages = render(document(prologue("tex.pro"), start(small, 300),
                                             "/Fa 1 47 df\n" + smallchar(dot) + "46 D\nE",
                                             {"Fa\n" + page1, page2}),
                                    300);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(samepixels(pages[0], e1));
    EXPECT_TRUE(samepixels(pages[1], e2));
}

TEST(Prologue, ScaledFontEnlargesImagesAroundTheReferencePoint)
{
    const Glyph g = picture({"##.", "#..", "#.#"}, 1, 2, 8);     // bitmap made at 300 dpi
    std::vector<Pbm> pages = render(
        document(prologue("tex.pro"), start(small, 600),
                 "/Fa 2 67 600 300 dfs\n" + smallchar(g) + "65 D\n" + largechar(g) + " I\nE",
                 {"200 300 a Fa(AB)p"}),
        600);
    ASSERT_EQ(pages.size(), 1u);
    Expected e(600, 1, 3.5, 4);
    e.glyph(g, 200, 300, 2);
    e.glyph(g, 208, 300, 2);
    EXPECT_TRUE(samepixels(pages[0], e));
}

// Hand-made row codes and the rows they stand for.
struct Coded {
    Glyph g;
    Bytes codes;
};

std::vector<Coded> codedglyphs()
{
    std::vector<Coded> v;
    // The example: 18, C0, 163, 234, FF, C0.
    v.push_back({glyphA, unhex("12C0A3EAFFC0")});
    // One row, then 40 repeats as 179, 179, 165.
    std::vector<std::string> bars(41, "81");
    v.push_back({hexrows(8, bars, 0, 40, 10), unhex("1281B3B3A5")});
    // Every kind of code, with the rows worked out by hand: literals with
    // and without skips, shifted bytes (also of 00 and FF), skips, repeats,
    // runs of FF and 00, pairs of literals, each with and without the end
    // of the row.
    v.push_back({hexrows(24, {"A50FF0", "4B0FF8", "110FF8", "110FF8", "110FF8", "FFFF3C",
                              "00001E", "008142", "C3E742", "C3CF42", "FF0042", "FE8042",
                              "FF0042", "7F0142", "123456", "123456"},
                         4, 10, 26),
                 unhex("38A50FF0" "486DFC" "001191FC" "A3" "B5123C" "C77E" "D98142FC"
                       "EAC3E7" "5B" "B4C6FC" "486CFC" "B4C6FC" "6C48FC" "2512341256" "A2")});
    return v;
}

// A character larger than one string: 2048 by 300 pixels, black but for
// the first 8 columns of the last 30 rows.
Coded bigglyph()
{
    Glyph g;
    g.w = 2048, g.hoff = 0, g.voff = 0, g.pw = 0;
    for (int y = 0; y < 300; y++) {
        Bytes row(256, 0xFF);
        if (y >= 270)
            row[0] = 0;
        g.rows.push_back(row);
    }
    Bytes c(14, 197);                               // 14 runs of 18 FF
    c.push_back(183);                               // 4 FF
    c.push_back(252);
    c.insert(c.end(), 14, 179);                     // 269 repeats
    c.push_back(178);
    c.push_back(198);                               // one 00, then the row above
    c.push_back(252);
    c.push_back(179);                               // 29 repeats
    c.push_back(172);
    return {g, c};
}

TEST(Prologue, CompressedCharactersPrintTheSamePixelsAsRawOnes)
{
    std::vector<Coded> glyphs = codedglyphs();
    Coded big = bigglyph();
    std::string raw = "/Fa 5 70 df\n", coded = raw;
    for (size_t i = 0; i < glyphs.size(); i++) {
        const char *def = i ? "I\n" : "65 D\n";
        raw += smallchar(glyphs[i].g) + def;
        coded += smallchar(glyphs[i].g, glyphs[i].codes) + def;
    }
    // The last small one again in the large form, then the big one.
    raw += largechar(glyphs.back().g) + " I\n" + largechar(big.g) + " I\nE";
    coded += largechar(glyphs.back().g, glyphs.back().codes) + " I\n" + largechar(big.g, big.codes) +
             " I\nE";
    const char *page = "100 100 a Fa(ABCD)p 0 1000 a(E)p";
    Expected e(300, 1, 8.5, 11);
    int hh = 100;
    for (size_t i = 0; i < glyphs.size(); i++) {
        e.glyph(glyphs[i].g, hh, 100);
        hh += glyphs[i].g.pw;
    }
    e.glyph(glyphs.back().g, hh, 100);
    e.glyph(big.g, 0, 1000);

    std::vector<Pbm> plain = render(document(prologue("tex.pro"), start(letter, 300), raw, {page}), 300);
    std::vector<Pbm> packed =
        render(document(prologue("texc.pro"), start(letter, 300), coded, {page}), 300);
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_EQ(packed.size(), 1u);
    EXPECT_TRUE(samepixels(plain[0], e));
    EXPECT_TRUE(samepixels(packed[0], e));
}

// The paper follows @start (turned to portrait for @landscape), also when
// the device's paper is a fraction of a point off; copies are separate
// pages; manual feed is asked for without upsetting a device that has none.
TEST(Prologue, PageDeviceFollowsTheJob)
{
    struct Case {
        const char *size, *setup;
        int dpi;
        size_t pages;
        int width, height;
    } cases[] = {
        {letter, "", 72, 1, 612, 792},
        {"23681433 33154007", "", 72, 1, 360, 504},     // 5in by 7in
        {"33154007 23681433", "", 72, 1, 504, 360},     // wide, not landscape
        {letterwide, "@landscape", 72, 1, 612, 792},
        {"39158280 55380996", "", 300, 1, 2480, 3508},  // A4, 595.28bp by 841.89bp
        {letter, "2 @copies", 72, 2, 612, 792},
        {letter, "@manualfeed", 72, 1, 612, 792},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.size) + " " + c.setup);
        std::vector<Pbm> pages =
            render(document(prologue("tex.pro"), start(c.size, 300), "", {"0 0 10 10 v"}, c.setup),
                   c.dpi);
        ASSERT_EQ(pages.size(), c.pages);
        for (const Pbm &p : pages) {
            EXPECT_EQ(p.width, c.width);
            EXPECT_EQ(p.height, c.height);
        }
    }
}

// Several sections, in the program's layout: the setup (here @landscape)
// comes before each section's @start, and each section defines its fonts
// afresh under the same names.
TEST(Prologue, SectionsKeepTheirOwnFonts)
{
    const Glyph one = picture({"#.", "##"}, 0, 1, 3), two = picture({"##", "#."}, 0, 1, 3);
    std::string s = prologue("tex.pro");
    const Glyph *section[] = {&one, &two};
    for (int i = 0; i < 2; i++)
        s += "TeXDict begin @landscape\n" + start(smallwide, 300) + " bos\n/Fa 1 66 df\n" +
             smallchar(*section[i]) + "65 D\nE\n" + std::to_string(i + 1) + " " +
             std::to_string(i) + " bop 100 100 a Fa(A)p eop\neos end\n";
    // eos gives back what the section took; a surviving font is an error.
    s += "TeXDict /Fa known {section-font-survived} if\n";
    std::vector<Pbm> pages = render(s, 300);
    ASSERT_EQ(pages.size(), 2u);
    for (int i = 0; i < 2; i++) {
        Expected e(300, 1, 4, 3.5, true);
        e.glyph(*section[i], 100, 100);
        EXPECT_TRUE(samepixels(pages[i], e)) << "section " << i + 1;
    }
}

// With crop marks the paper is half an inch larger each way: the page sits
// a quarter inch in, with marks in the margin on the lines of its edges.
TEST(Prologue, CropMarksFrameThePage)
{
    std::vector<Pbm> pages =
        render(document(prologue("tex.pro") + prologue("crop.pro"), start("42626580 54467297", 300),
                        "", {"0 1 1 1 v 2249 3000 1 1 v"}),
               300);
    ASSERT_EQ(pages.size(), 1u);
    Expected e(300, 1, 9, 11.5);
    e.offx = e.offy = 375;
    e.rule(0, 1, 1, 1);
    e.rule(2249, 3000, 1, 1);                       // just inside the page's far corner
    // At 300 dpi the margin is 75 pixels and a mark 66 long, 1 thick.
    auto devicerect = [&](int x0, int y0, int w, int h) {
        for (int y = y0; y < y0 + h; y++)
            for (int x = x0; x < x0 + w; x++)
                e.device(x, y);
    };
    devicerect(0, 75, 66, 1);                       // top left
    devicerect(75, 0, 1, 66);
    devicerect(2634, 75, 66, 1);                    // top right
    devicerect(2624, 0, 1, 66);
    devicerect(0, 3374, 66, 1);                     // bottom left
    devicerect(75, 3384, 1, 66);
    devicerect(2634, 3374, 66, 1);                  // bottom right
    devicerect(2624, 3384, 1, 66);
    EXPECT_TRUE(samepixels(pages[0], e));
}

// The prologues sent only for later features are harmless PostScript.
TEST(Prologue, AuxiliaryProloguesLoadCleanly)
{
    std::string s = prologue("tex.pro");
    for (const char *name : {"special.pro", "color.pro", "finclude.pro", "crop.pro"})
        s += prologue(name);
    std::vector<Pbm> pages = render(document(s, start(letter, 300), "", {""}), 72);
    EXPECT_EQ(pages.size(), 1u);
}

} // namespace

// The page interpreter and the section writer, driven on small DVI page
// bodies with fonts built in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "dvi/dopage.h"
#include "dvi/dosection.h"
#include "dvi/dviinput.h"
#include "dvi/fontdef.h"
#include "dvi/prescan.h"
#include "dvi/scalewidth.h"
#include "output/output.h"
#include "run/trovix.h"
#include "support/dviwriter.h"
#include "support/settings.h"

namespace {

// 300 dpi with TeX's usual units: one pixel is about 15788 DVI units.
const double CONV = 300.0 / (72.27 * 65536.0);
const int32_t TENPT = 10 << 16;

int32_t px(double x) { return (int32_t)std::floor(x + 0.5); }

fontdesc realfont, virtfont;
fontmap virtmap;

void resetfont(fontdesc &f, int loadstate)
{
    memset(&f, 0, sizeof f);
    f.scaledsize = f.designsize = TENPT;
    f.smallmove = TENPT / 6;
    f.loadstate = (uint16_t)loadstate;
    f.psfontnum = 1;
    f.name = (char *)"testfont";
    f.area = (char *)"";
}

void setchar(fontdesc &f, int c, int32_t tfmwidth, int pixelwidth)
{
    f.chars[c].tfmwidth = tfmwidth;
    f.chars[c].pixelwidth = (int16_t)pixelwidth;
    f.chars[c].flags = CH_DEFINED;
}

// A virtual character: the packet's bytes behind a 2-byte length.
std::vector<uint8_t> packetstore[4];
void setvirtual(int c, int32_t tfmwidth, int pixelwidth, std::vector<uint8_t> cmds)
{
    std::vector<uint8_t> &p = packetstore[c % 4];
    p = {(uint8_t)(cmds.size() >> 8), (uint8_t)cmds.size()};
    p.insert(p.end(), cmds.begin(), cmds.end());
    setchar(virtfont, c, tfmwidth, pixelwidth);
    virtfont.chars[c].glyphdata = p.data();
}

struct PageTest : ::testing::Test {
    char *outbuf = nullptr;
    size_t outlen = 0;
    FILE *dvi = nullptr;

    void SetUp() override { reset(); }
    void TearDown() override { closeall(); }

    // Fresh settings, fonts and output; tables of cases call it per case.
    void reset()
    {
        closeall();
        initialize();
        setconversions(CONV, CONV, alpha, fsizetol);
        useoptions({"-e3", "-q"});
        resetfont(realfont, LS_REAL);
        resetfont(virtfont, LS_VIRTUAL);
        virtmap = fontmap{0, &realfont, nullptr};
        virtfont.vfmap = &virtmap;
        bindbasefont(0, &realfont);
        bindbasefont(1, &virtfont);
        useoutput(open_memstream(&outbuf, &outlen));
    }

    void closeall()
    {
        if (FILE *f = outstream()) {
            useoutput(nullptr);
            fclose(f);
        }
        free(outbuf);
        outbuf = nullptr;
        outlen = 0;
        if (dvi)
            fclose(dvi);
        dvi = nullptr;
        usedvifile(nullptr);
    }

    // Interprets one page whose commands w holds after its bop.
    void runpage(DviWriter &w)
    {
        DviWriter file;
        file.bop(1);
        file.bytes.insert(file.bytes.end(), w.bytes.begin(), w.bytes.end());
        file.eop();
        opendvi(file);
        fseek(dvifile, 45, SEEK_SET);
        dopage();
    }

    void opendvi(const DviWriter &file)
    {
        dvi = tmpfile();
        fwrite(file.bytes.data(), 1, file.bytes.size(), dvi);
        fflush(dvi);
        resetdviinput();
        usedvifile(dvi);
    }

    std::string output()
    {
        fflush(outstream());
        return std::string(outbuf, outlen);
    }

    std::vector<std::string> tokens()
    {
        std::istringstream in(output());
        std::vector<std::string> t;
        std::string s;
        while (in >> s)
            t.push_back(s);
        return t;
    }

    int count(const std::string &token)
    {
        int n = 0;
        for (auto &t : tokens())
            n += t == token;
        return n;
    }
};

TEST(ScaleWidth, TruncatedFixedPointProduct)
{
    struct { int32_t a, b, want; } cases[] = {
        {1 << 20, TENPT, TENPT},                // 1.0 design size
        {358400, 786432, 268800},
        {123456, 654321, 77037},
        {-123456, 654321, -77037},              // truncates toward zero
        {123456, -654321, -77037},
        {-123456, -654321, 77037},
        {-1048575, 1, 0},                       // not -1
        {5, 7, 0},
        {0x7fffff, 0x7ffffff, 1073741688},      // the largest TFM ranges
        {INT32_MIN, 1 << 20, INT32_MIN},
    };
    for (auto &c : cases)
        EXPECT_EQ(scalewidth(c.a, c.b), c.want) << c.a << " * " << c.b;
}

TEST(ScaleWidth, HostileValuesDoNotTrap)
{
    // Products no font can hold: the magnitude wraps to 32 bits instead of
    // overflowing (the sanitizer build would stop on the latter).
    EXPECT_EQ(scalewidth(INT32_MAX, INT32_MAX), -4096);
    EXPECT_EQ(scalewidth(INT32_MIN, INT32_MIN), 0);
}

// Characters 1.6 pixels wide drawn 2 pixels wide: the excess grows by
// 0.4 pixel a letter, and the fourth excess pixel is taken back at once.
TEST_F(PageTest, DriftIsHeldToMaxdrift)
{
    struct { int letters; int32_t hh; } cases[] = {
        {1, 2}, {7, 14}, {8, 16}, {9, 17}, {10, 19},
    };
    for (auto &c : cases) {
        reset();
        setchar(realfont, 'a', 25260, 2);
        DviWriter w;
        w.font(0).text(std::string(c.letters, 'a'));
        runpage(w);
        EXPECT_EQ(hh, c.hh) << c.letters << " letters";
        EXPECT_LE(hh - px(c.letters * 25260 * CONV), 3);
    }
    // With 16 DVI units to a pixel the limit is met exactly.  Letters of
    // 1.5 pixels drawn 2 wide: after 6 letters hh is 3 ahead of
    // floor(9.5), after 7 of floor(11), and only the eighth is pulled
    // back.  Drawn 1 wide: after 7 letters hh is 4 behind floor(11).
    struct { int drawn, letters; int32_t hh; } exact[] = {
        {2, 6, 12}, {2, 7, 14}, {2, 8, 15}, {2, 12, 21}, {1, 6, 6}, {1, 7, 8}, {1, 12, 15},
    };
    for (auto &c : exact) {
        reset();
        setconversions(1.0 / 16, 1.0 / 16, alpha, fsizetol);
        setchar(realfont, 'a', 24, c.drawn);
        DviWriter w;
        w.font(0).text(std::string(c.letters, 'a'));
        runpage(w);
        EXPECT_EQ(hh, c.hh) << c.letters << " letters " << c.drawn << " wide";
        if (c.drawn == 2 && c.letters == 12) {
            EXPECT_NE(output().find("(aaaaaaaa)o(aa)o(aa)p eop"), std::string::npos)
                << output();
        }
    }
    // Vertically the same rule follows small moves down.
    reset();
    DviWriter w;
    for (int i = 0; i < 9; i++)
        w.down(25260);
    runpage(w);
    EXPECT_EQ(vv, 17);
}

// Small moves keep the offset that rounded widths built up; larger ones
// recompute the pixel position from TeX's position.  The horizontal
// window reaches 6 limits to the left and under 1 to the right.
TEST_F(PageTest, SmallMoveWindows)
{
    const int32_t sm = TENPT / 6;
    const int32_t vsm = (int32_t)(300 * 0.025 / CONV);
    struct { bool vertical; int32_t d; bool small; } cases[] = {
        {false, sm - 1, true},
        {false, sm, false},
        {false, -6 * sm + 1, true},
        {false, -6 * sm, false},
        {true, vsm - 1, true},
        {true, vsm, false},
        {true, -vsm + 1, true},
        {true, -vsm, false},
    };
    for (auto &c : cases) {
        reset();
        // A zero-width character drawn 2 pixels wide puts hh 2 ahead; two
        // downs of just over half a pixel put vv 1 ahead.
        setchar(realfont, 'o', 0, 2);
        DviWriter w;
        w.font(0).set('o').down(7894).down(7894);
        ASSERT_EQ(vsm, 118407);
        if (c.vertical)
            w.down(c.d);
        else
            w.right(c.d);
        runpage(w);
        if (c.vertical) {
            int32_t want = c.small ? 2 + px(c.d * CONV) : px((15788 + c.d) * CONV);
            EXPECT_EQ(vv, want) << "down " << c.d;
        } else {
            int32_t want = c.small ? 2 + px(c.d * CONV) : px(c.d * CONV);
            EXPECT_EQ(hh, want) << "right " << c.d;
        }
    }
}

TEST_F(PageTest, Rules)
{
    struct { int32_t height, width; bool advance; const char *drawn; int32_t hh; } cases[] = {
        {65536, 1, true, "1 5 v", 1},           // sizes round up
        {65536, 1000000, false, "64 5 v", 0},
        {0, 1000000, true, nullptr, 60},        // h still advances: drift pulls hh
        {-65536, 1000000, true, nullptr, 60},
        {65536, -5, true, nullptr, 0},
    };
    for (auto &c : cases) {
        reset();
        DviWriter w;
        w.rule(c.height, c.width, c.advance);
        runpage(w);
        std::string out = output();
        if (c.drawn) {
            EXPECT_NE(out.find(std::string("0 0 ") + c.drawn), std::string::npos) << out;
        } else {
            EXPECT_EQ(count("v") + count("V"), 0) << out;
        }
        EXPECT_EQ(hh, c.hh) << c.height << "x" << c.width;
    }
}

TEST_F(PageTest, PushesRestoreAndNestTo99)
{
    DviWriter w;
    w.font(0);
    for (int i = 0; i < 99; i++)
        w.push().right(dvi_pt(20)).down(dvi_pt(3));
    for (int i = 0; i < 99; i++)
        w.pop();
    runpage(w);
    EXPECT_EQ(hh, 0);
    EXPECT_EQ(vv, 0);
    EXPECT_EQ(count("eop"), 1);
}

TEST_F(PageTest, StackFaults)
{
    DviWriter deep;
    for (int i = 0; i < 100; i++)
        deep.push();
    EXPECT_EXIT(runpage(deep), ::testing::ExitedWithCode(1), "! Out of stack space");

    DviWriter unbalanced;
    unbalanced.push().pop().pop();
    EXPECT_EXIT(runpage(unbalanced), ::testing::ExitedWithCode(1), "! More pops than pushes");

    DviWriter bad;
    bad.raw({129, 0, 65});                      // set2
    EXPECT_EXIT(runpage(bad), ::testing::ExitedWithCode(1), "! synch");
}

TEST_F(PageTest, MissingFontsAreFatal)
{
    DviWriter nofont;
    nofont.set('a');
    EXPECT_EXIT(runpage(nofont), ::testing::ExitedWithCode(1), "no font selected");

    DviWriter unknown;
    unknown.font(7);
    EXPECT_EXIT(runpage(unknown), ::testing::ExitedWithCode(1), "! no font selected");
}

// The text of a page as strings: inside a word characters are only
// appended, and whatever ends a string (a full string, a byte that needs
// an escape, an undefined character, the drift pulling the position
// back, a kern) ends it at the same byte however the word was read.
// Letters are 2 pixels wide, 'n' 1.6 pixels drawn 2 wide, so that the
// ninth is pulled back a pixel; 'u' is undefined but 2 pixels wide.
TEST_F(PageTest, WordsFillStrings)
{
    auto letters = [](int n) { return std::string((size_t)n, 'a'); };
    struct { std::string text; std::string shown; } cases[] = {
        {"ab", "Fa(ab)p eop"},
        {"a(b\\c%d", "Fa(a\\(b\\\\c\\045d)p eop"},
        {"aub", "Fa(a)r(b)p eop"},
        {"nnnnnnnnnn", "Fa(nnnnnnnnn)o(n)p eop"},
        {letters(80), "Fa\n(" + letters(73) + ")p\n(" + letters(7) + ")p eop"},
        {letters(72) + "%" + letters(3), "Fa\n(" + letters(72) + "\\045)\np(aaa)p eop"},
    };
    for (auto &c : cases) {
        reset();
        for (int ch : {'a', 'b', 'c', 'd', '(', '\\', '%'})
            setchar(realfont, ch, 31576, 2);
        setchar(realfont, 'n', 25260, 2);
        realfont.chars['u'].pixelwidth = 2;
        DviWriter w;
        w.font(0).text(c.text);
        runpage(w);
        EXPECT_NE(output().find(c.shown), std::string::npos) << c.text << "\n" << output();
    }
    // Moves between words: one a show command holds, one it holds from
    // the last large one, one it holds not.
    reset();
    for (int ch : {'a', 'b', 'c'})
        setchar(realfont, ch, 31576, 2);
    DviWriter moves;
    moves.font(0).text("a").right(7 * 15788).text("b").right(8 * 15788).text("c");
    runpage(moves);
    EXPECT_NE(output().find("Fa(a)7 b(b)h(c)p eop"), std::string::npos) << output();
    // Words across the end of the file's buffer, which holds 2^18 bytes
    // from the page's first command on.
    reset();
    for (int ch : {'a', 'b', 'c', 'd'})
        setchar(realfont, ch, 31576, 2);
    DviWriter w;
    w.font(0);
    for (int i = 0; i < (1 << 18) - 3; i++)
        w.nop();
    w.text("abcd").right(31576).text("abcd");
    runpage(w);
    EXPECT_NE(output().find("Fa(abcd)r(abcd)p eop"), std::string::npos) << output();
    // More words than the output gathers before it writes them out.
    reset();
    for (int ch : {'a', 'b'})
        setchar(realfont, ch, 31576, 2);
    DviWriter many;
    many.font(0).text("ab");
    std::string want = "Fa(ab)";
    for (int i = 0; i < 20000; i++) {
        many.right(31576).text("ab");
        want += "r(ab)";
    }
    runpage(many);
    std::string out = output();
    out.erase(std::remove(out.begin(), out.end(), '\n'), out.end());
    EXPECT_NE(out.find(want + "p eop"), std::string::npos);
}

TEST_F(PageTest, UndefinedCharacterIsSkippedButAdvances)
{
    realfont.chars['q'].tfmwidth = dvi_pt(5);
    realfont.chars['q'].pixelwidth = 21;
    DviWriter w;
    w.font(0).set('q');
    runpage(w);
    EXPECT_EQ(output().find("(q)"), std::string::npos);
    EXPECT_EQ(hh, 21);
}

// A virtual character of width 10 pixels whose packet sets one real
// character: when the packet ends within a pixel of hh + 10 (of hh for a
// put), its own position stands; otherwise the rounded width of the
// virtual character.
TEST_F(PageTest, VirtualCharacterPosition)
{
    const int32_t tfm = dvi_pt(2.4);            // about 10 pixels
    struct { bool eop; bool set; int32_t realtfm; int realwidth; int32_t hh; } cases[] = {
        {true, true, tfm, 11, 11},
        {false, true, tfm, 9, 9},   // a packet without eop ends the same way
        {false, true, tfm, 12, 10},
        {false, false, 15788, 1, 1},
        {false, false, 15788, 4, 0},
    };
    for (auto &c : cases) {
        reset();
        setchar(realfont, 'A', c.realtfm, c.realwidth);
        std::vector<uint8_t> cmds = {'A'};
        if (c.eop)
            cmds.push_back(EOP);
        setvirtual('A', tfm, 10, cmds);
        DviWriter w;
        w.font(1);
        if (c.set)
            w.set('A');
        else
            w.put('A');
        w.rule(65536, 65536, false);            // the page goes on afterwards
        runpage(w);
        std::string out = output();
        EXPECT_NE(out.find("(A)"), std::string::npos) << out;
        EXPECT_EQ(hh, c.hh) << "real width " << c.realwidth;
        EXPECT_EQ(curfnt, &virtfont);
        EXPECT_EQ(count("eop"), 1);
    }
}

TEST_F(PageTest, PacketDimensionsAreScaledByTheVirtualFont)
{
    // Half and a quarter of the design size of a 10pt virtual font.
    std::vector<uint8_t> cmds = {PUT_RULE, 0, 8, 0, 0, 0, 4, 0, 0};
    setvirtual('R', 0, 0, cmds);
    DviWriter w;
    w.font(1).set('R');
    runpage(w);
    int32_t rw = (int32_t)(scalewidth(1 << 18, TENPT) * CONV + 0.9999999);
    int32_t rh = (int32_t)(scalewidth(1 << 19, TENPT) * CONV + 0.9999999);
    std::string want = "0 0 " + std::to_string(rw) + " " + std::to_string(rh) + " v";
    EXPECT_NE(output().find(want), std::string::npos) << output();
}

TEST_F(PageTest, VirtualRecursionOverflows)
{
    // A virtual character that sets itself.
    static fontmap self;
    self = fontmap{0, &virtfont, nullptr};
    virtfont.vfmap = &self;
    setvirtual('X', dvi_pt(3), 12, {'X'});
    DviWriter w;
    w.font(1).set('X');
    EXPECT_EXIT(runpage(w), ::testing::ExitedWithCode(1),
                "! virtual recursion stack overflow");
}

// A two-page section written twice with three copies of each page.
struct SectionTest : PageTest {
    sectionfont fonts[2];
    int32_t pagepos[2];
    sectionrec sec;
    std::string err;

    void writesection(int copies, int pcopies, bool rev)
    {
        DviWriter file;
        file.pre();
        file.bop(1).font(0).set('a').eop();
        int32_t first = file.lastbop + 1;
        file.bop(2).font(0).set('a').eop();
        int32_t last = file.lastbop + 1;
        file.post();
        opendvi(file);
        setchar(realfont, 'a', dvi_pt(5), 21);
        memset(fonts, 0, sizeof fonts);
        fonts[0].font = &realfont;
        pagepos[0] = first;
        pagepos[1] = last;
        sec = sectionrec{rev ? last : first, nullptr, 2, fonts, pagepos};
        useoptions({"-b" + std::to_string(pcopies), rev ? "-r" : "-r0", "-q0"});
        progresswritten(70);
        ::testing::internal::CaptureStderr();
        dosection(&sec, copies);
        err = ::testing::internal::GetCapturedStderr();
    }

    std::vector<std::string> pages()
    {
        std::vector<std::string> p;
        std::istringstream in(output());
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("%%Page: ", 0) == 0)
                p.push_back(line.substr(8, line.find(' ', 8) - 8));
        return p;
    }
};

TEST_F(SectionTest, CopiesRepeatPagesNotFonts)
{
    writesection(2, 3, false);
    std::vector<std::string> want = {"1", "1", "1", "2", "2", "2",
                                     "1", "1", "1", "2", "2", "2"};
    EXPECT_EQ(pages(), want);
    EXPECT_EQ(count("@start"), 1);
    EXPECT_EQ(count("eop"), 12);
    EXPECT_EQ(realfont.inclflag, 0);
    std::string out = output();
    EXPECT_NE(out.find("%%Trailer\n"), std::string::npos);
    EXPECT_LT(out.find("@start"), out.find("%%Page:"));
    // The progress line breaks before column 75.
    EXPECT_EQ(err.substr(0, 20), "[1.\n.] [2..] [1..] [");
}

TEST_F(SectionTest, ReverseWalksTheRecordedPagePositions)
{
    writesection(1, 1, true);
    std::vector<std::string> want = {"2", "1"};
    EXPECT_EQ(pages(), want);
}

TEST_F(SectionTest, SeveralSectionsFrameEachOne)
{
    setdocument(totalpages, 1);
    writesection(1, 1, false);
    std::string out = output();
    EXPECT_NE(out.find("bos"), std::string::npos);
    size_t trailer = out.find("%TROVIXSectionTrailer\neos end\n%TROVIXEndSection\n");
    EXPECT_NE(trailer, std::string::npos) << out;
    EXPECT_EQ(linepos, 0);
}

}  // namespace

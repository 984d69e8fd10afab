// The output primitives: token layout, strings, moves, rules, numbers.
#include <gtest/gtest.h>

#include <string>
#include "dvi/dopage.h"
#include "dvi/dviinput.h"
#include "output/output.h"
#include "support/outcapture.h"

namespace {

fontdesc testfont;

// A font whose characters are all 10 pixels wide, already selected in the
// output unless the test forgets the selection.
void usefont(int psfontnum, bool selected)
{
    testfont.psfontnum = (uint16_t)psfontnum;
    for (chardesc &c : testfont.chars)
        c.pixelwidth = 10;
    setcurfont(&testfont);
    assumeplaced(rhh, rvv, selected ? psfontnum : -1, d);
}

// Sets a word at the current position and moves hh past it the way the
// page interpreter does.
void setword(const char *s)
{
    for (; *s; s++) {
        drawchar(&curfnt->chars[(uint8_t)*s], (uint8_t)*s);
        setpagepos(hh + curfnt->chars[(uint8_t)*s].pixelwidth, vv);
    }
}

TEST(Output, CharactersMovesAndFontInOneLine)
{
    OutCapture out;
    usefont(1, false);
    setpagepos(100, 200);
    setword("Hello");
    setpagepos(hh + 5, vv);
    setword("world");
    setpagepos(hh + 5, vv);
    setword("again");
    setpagepos(hh + 1, vv);
    hvpos();
    EXPECT_EQ("100 200 a Fa(Hello)5 b(world)g(again)q", out.text());
    EXPECT_EQ(5, d);
}

TEST(Output, HorizontalCorrectionAfterString)
{
    struct Case {
        int dbefore, delta;
        const char *written;
        int dafter;
    } cases[] = {
        {0, 4, "t", 0},   {0, -4, "l", 0},  {0, 1, "q", 0},    {0, 5, "5 b", 5},
        {5, 5, "g", 5},   {5, 9, "k", 9},   {5, 1, "q", 5},    {5, 10, "10 b", 10},
        {5, 0, "", 5},    {-20, -17, "j", -17}, {0, -5, "-5 b", -5},
    };
    for (const Case &c : cases) {
        OutCapture out;
        usefont(1, true);
        setpagepos(50, 60);
        assumeplaced(50, 60, lastfont, (int16_t)c.dbefore);
        scout('x');
        setpagepos(50 + c.delta, vv);
        hvpos();
        std::string want = c.delta == 0 ? "" : std::string("(x)") + c.written;
        EXPECT_EQ(want, out.text()) << "d " << c.dbefore << " delta " << c.delta;
        EXPECT_EQ(c.dafter, d) << "d " << c.dbefore << " delta " << c.delta;
        EXPECT_EQ(hh, rhh);
    }
}

TEST(Output, VerticalAndPlainMoves)
{
    struct Case {
        bool pending;
        int dh, dv;
        const char *written;
    } cases[] = {
        {true, 0, 10, "(x)50 70 y"},   // vertical with a string: always absolute
        {true, 3, 10, "(x)53 70 y"},
        {false, 3, 10, "53 70 a"},
        {false, 0, 10, "10 x"},
        {false, -7, 0, "-7 w"},
        {false, 0, 0, ""},
    };
    for (const Case &c : cases) {
        OutCapture out;
        usefont(1, true);
        setpagepos(50, 60);
        assumeplaced(50, 60, lastfont, d);
        if (c.pending)
            scout('x');
        setpagepos(hh + c.dh, vv + c.dv);
        hvpos();
        EXPECT_EQ(c.written, out.text());
        EXPECT_EQ(vv, rvv);
        EXPECT_EQ(hh, rhh);
    }
}

TEST(Output, RuleSizeIsRememberedUntilFlush)
{
    OutCapture out;
    usefont(1, true);
    setpagepos(100, 200);
    assumeplaced(100, 200, lastfont, d);
    scout('x');
    drawrule(3, 4);
    setpagepos(120, vv);
    drawrule(3, 4);
    drawrule(3, 5);
    // A rule leaves the remembered current point alone.
    EXPECT_EQ(100, rhh);
    EXPECT_EQ(200, rvv);
    psflush();
    drawrule(3, 5);
    EXPECT_EQ("(x)p 100 200 3 4 v 120 200 V 120 200 3 5 v 120 200 3 5 v", out.text());
}

TEST(Output, StringEscapes)
{
    OutCapture out;
    const uint8_t bytes[] = {'(', ')', '\\', '%', 0, 31, 127, 128, 255, 'A', ' ', '~'};
    for (uint8_t b : bytes)
        scout(b);
    stringend();
    EXPECT_EQ("(\\(\\)\\\\\\045\\000\\037\\177\\200\\377A ~)", out.text());
    EXPECT_EQ(0, instring);
}

TEST(Output, LongStringIsShownAndRestarted)
{
    {
        OutCapture out;
        for (int i = 0; i < 74; i++)
            scout('a');
        stringend();
        EXPECT_EQ("(" + std::string(73, 'a') + ")p\n(a)", out.text());
    }
    {
        // Escapes count in full: 19 escaped bytes make 76 characters.
        OutCapture out;
        for (int i = 0; i < 19; i++)
            scout('%');
        scout('a');
        stringend();
        std::string pct;
        for (int i = 0; i < 19; i++)
            pct += "\\045";
        // 76 characters do not fit after column 0, nor does the show
        // command after them.
        EXPECT_EQ("\n(" + pct + ")\np(a)", out.text());
    }
}

TEST(Output, TokenLineBreaks)
{
    {
        OutCapture out;
        for (int i = 0; i < 21; i++)
            cmdout("ab");
        std::string first;
        for (int i = 0; i < 20; i++)
            first += i ? " ab" : "ab";
        EXPECT_EQ(first + "\nab", out.text());
    }
    {
        // A token longer than 77 characters stands on a line of its own,
        // with a line end before it even at column 0.
        OutCapture out;
        std::string longtok(78, 'X');
        cmdout(longtok.c_str());
        cmdout("z");
        cmdout(std::string(77, 'Y').c_str());
        EXPECT_EQ("\n" + longtok + "\nz\n" + std::string(77, 'Y'), out.text());
    }
    {
        OutCapture out;
        cmdout(std::string(77, 'Y').c_str());
        EXPECT_EQ(std::string(77, 'Y'), out.text());
    }
}

// Each kind of token has its own line-length test, and a token after a
// string or a raw character needs no blank: the columns where the line
// is ended, from a line of raw characters ('.') or of one token ('X').
TEST(Output, EachTokenBreaksTheLineAtItsOwnColumn)
{
    enum { RAW, TOKEN };
    struct Case {
        int lead, columns;
        const char *what;       // c: chrcmd, n: numout(12), s: string (abc), S: string and numout(5)
        const char *written;    // after the leading columns
    } cases[] = {
        {RAW, 76, "c", "p"},           {RAW, 77, "c", "\np"},
        {TOKEN, 57, "c", " p"},        {TOKEN, 58, "c", "\np"},
        {RAW, 75, "n", "12"},          {RAW, 76, "n", "\n12"},
        {TOKEN, 57, "n", " 12"},       {TOKEN, 58, "n", "\n12"},
        {RAW, 72, "s", "(abc)"},       {RAW, 73, "s", "\n(abc)"},
        {TOKEN, 72, "s", "(abc)"},     {TOKEN, 10, "S", "(abc)p 5"},
        {RAW, 71, "S", "(abc)p\n5"},   {RAW, 72, "S", "(abc)\np 5"},
    };
    for (const Case &c : cases) {
        OutCapture out;
        std::string lead(c.columns, c.lead == RAW ? '.' : 'X');
        if (c.lead == RAW)
            for (char ch : lead)
                specialout(ch);
        else
            cmdout(lead.c_str());
        std::string what = c.what;
        if (what == "c")
            chrcmd('p');
        else if (what == "n")
            numout(12);
        else {
            for (char ch : std::string("abc"))
                scout((uint8_t)ch);
            if (what == "s")
                stringend();
            else
                numout(5);
        }
        EXPECT_EQ(lead + c.written, out.text()) << c.columns << " columns, then " << what;
    }
}

TEST(Output, BlanksOnlyBetweenTokens)
{
    OutCapture out;
    cmdout("a");
    specialout('<');
    specialout('>');
    cmdout("b");
    numout(-12);
    scout('s');
    cmdout("c");
    newline();
    newline();
    cmdout("d");
    EXPECT_EQ("a<>b -12(s)p c\nd", out.text());
}

TEST(Output, NumbersInDecimal)
{
    const int32_t values[] = {0, 7, 10, 99, 100, 101, 1009, 4321, -5, -10, -100, 65536,
                              INT32_MAX, INT32_MIN};
    OutCapture out;
    std::string expected;
    for (int32_t v : values) {
        numout(v);
        expected += (expected.empty() ? "" : " ") + std::to_string(v);
    }
    EXPECT_EQ(expected, out.text());
}

TEST(Output, HexData)
{
    OutCapture out;
    specialout('<');
    uint8_t data[50];
    for (uint8_t &b : data)
        b = 0x1F;
    mhexout(data, 50);
    specialout('>');
    std::string hex;
    for (int i = 0; i < 38; i++)
        hex += "1F";
    std::string rest;
    for (int i = 0; i < 12; i++)
        rest += "1F";
    EXPECT_EQ("<" + hex + "\n" + rest + ">", out.text());
}

TEST(Output, Floats)
{
    struct Case {
        double v;
        const char *written;
    } cases[] = {
        {2, "2.00"}, {-0.5, "-0.50"}, {0.035, "0.04"},   // narrowed to float first
    };
    for (const Case &c : cases) {
        OutCapture out;
        floatout(c.v);
        EXPECT_EQ(c.written, out.text()) << c.v;
    }
}

TEST(Output, FlushForcesMoveAndFont)
{
    OutCapture out;
    usefont(2, true);
    setpagepos(10, 20);
    assumeplaced(10, 20, lastfont, d);
    setword("ab");
    psflush();
    setword("c");
    stringend();
    EXPECT_EQ("(ab)30 20 y Fb(c)", out.text());
}

}  // namespace

// Fonts named by included figures: the header comments a figure announces
// its fonts, sizes, characters and memory with, and the table each section
// writes for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "dvi/dviinput.h"
#include "dvi/fontdef.h"
#include "dvi/prescan.h"
#include "dvi/scanpage.h"
#include "output/finclude.h"
#include "run/resident.h"
#include "run/trovix.h"
#include "support/dvistate.h"
#include "support/outcapture.h"
#include "support/settings.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// A big point is 72.27/72 TeX points of 65536 units each, so 10bp come to 657817.6 units and the
// fraction is dropped. Twice the size is 1315635.2, which is why 20bp appear below as 2 * TENBP +
// 1.
const int32_t TENBP = 657817;           // 10 PostScript points in DVI units

// Gives each test a fresh DVI state, a document with no pages, and a temporary directory where
// figures are looked for by bare name. A test writes a figure through scan(), looks up the
// resulting descriptions with font() and marked(), and passes them to table() for the PostScript
// they lead to. The descriptions live in global lists, so a test that needs a clean start halfway
// calls SetUp() again.
class FigureFonts : public testing::Test {
protected:
    TempDir dir;
    // Stands as the current font before a scan. Loading a figure's font selects that font, so
    // finding curfnt still here afterwards shows that the selection was put back.
    fontdesc sentinel{};

    void SetUp() override
    {
        resetdvistate();
        resetfinclude();
        std::string fonts = testdata("fonts");
        usepath('T', fonts);
        usepath('P', fonts);
        usepath('S', dir.path);
        useoptions({"-M"});
        // A preamble and postamble are enough: there is no page and no font definition, so
        // fonthead stays null until a figure or handfont() adds a font.
        DviWriter w;
        w.pre().post();
        opendvi(w, dir);
        readpreamble();
        opensectionmemory(100000);
        setcurfont(&sentinel);
    }

    // Scans a figure holding text; returns what went to the error stream.
    std::string scan(const std::string &text)
    {
        // Each call overwrites the same fig.eps, while fonts and page cost from earlier calls
        // stay, which lets a test scan two figures in a row.
        writefile(dir / "fig.eps", text);
        CaptureStderr();
        scanfontcomments("fig.eps");
        return GetCapturedStderr();
    }

    // Needs an exact match of size and directory as well as name, because one name may have
    // several descriptions. Returns null if there is none.
    static fontdesc *font(const char *name, int32_t size, const std::string &area = "")
    {
        for (fontdesc *f = fonthead; f; f = f->next)
            if (strcmp(f->name, name) == 0 && f->scaledsize == size && f->area == area)
                return f;
        return nullptr;
    }

    // Collects the codes whose CH_PAGE flag is set, that is, the characters the current page or
    // figure has asked for.
    static std::set<int> marked(const fontdesc *f)
    {
        std::set<int> s;
        for (int c = 0; c < 256; c++)
            if (f->chars[c].flags & CH_PAGE)
                s.insert(c);
        return s;
    }

    // The table of a section in which the given fonts were downloaded.
    static std::string table(std::vector<fontdesc *> downloaded)
    {
        OutCapture out;
        int n = 1;
        // Numbers follow the order of the argument and decide the names in the output: the first
        // font is 1 and is written /Fa, the second /Fb.
        for (fontdesc *f : downloaded) {
            f->inclflag = 1;
            f->psfontnum = (uint16_t)n++;
        }
        fonttableout();
        // Without clearing the flag, a later table() call in the same test would still list these
        // fonts.
        for (fontdesc *f : downloaded)
            f->inclflag = 0;
        return out.text();
    }
};

TEST_F(FigureFonts, FontCommentDefinesFontMarksCharactersAndWritesTable)
{
    std::string err = scan("%!PS-Adobe-2.0 EPSF-2.0\n"
                           "%%BoundingBox: 0 0 100 100\n"
                           "%*Font: cmr10 10 10 41:C8\n"
                           "%%EndComments\n");
    // 10bp is not cmr10's design size of 10pt, and the loader says so.
    EXPECT_EQ(err, std::string(progname) + ": Design size mismatch in font cmr10.300pk\n");
    fontdesc *f = font("cmr10", TENBP);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f, fonthead) << "a new font goes to the front of the list";
    EXPECT_EQ(f->designsize, TENBP);
    EXPECT_EQ(f->checksum, 0);
    EXPECT_STREQ(f->area, "");
    EXPECT_STREQ(f->inclname, "10");
    EXPECT_EQ(f->loadstate, LS_REAL) << "loaded by the prescan's font selection";
    EXPECT_EQ(f->inclflag, 4);
    // The number before the colon is the first code in hex, and each digit after it covers four
    // codes, high bit first. C is 1100 and gives 0x41 and 0x42; 8 is 1000 and gives 0x45, the
    // first of the next four.
    EXPECT_EQ(marked(f), (std::set<int>{0x41, 0x42, 0x45}));
    EXPECT_EQ(pagecost, 3);
    EXPECT_EQ(includesfonts, 1);
    EXPECT_EQ(curfnt, &sentinel);
    EXPECT_EQ(table({f}), "/cmr10 10 /Fa 1 fstore");
}

TEST_F(FigureFonts, FontOfTheDviFileIsSharedAndLearnsTheFiguresSize)
{
    // 10 << 16 is 655360 units, while 9.96265bp come to about 655360.6, so the two sizes count as
    // one.
    fontdesc *dvifont = handfont("cmr10", 10 << 16);
    dvifont->chars['A'].glyphdata = bitmaprecord(8, 8);
    char *before = nextstring;
    // 9.96265bp are TeX's 10pt, within the tolerance of a font size.
    scan("%!PS\n%*Font: cmr10 9.96265 9.96265 41:8\n");
    EXPECT_EQ(fonthead, dvifont) << "no second description";
    // The pool grows by 8 bytes, seven characters and the terminating null. A name copied while
    // the comment was read must therefore have been given back.
    EXPECT_EQ(nextstring, before + strlen("9.96265") + 1) << "only the size is kept";
    EXPECT_STREQ(dvifont->inclname, "9.96265");
    EXPECT_EQ(marked(dvifont), std::set<int>{'A'});
    // A second figure naming it the same way finds the same font again.
    scan("%!PS\n%*Font: cmr10 9.96265 9.96265 42:8\n");
    EXPECT_EQ(fonthead, dvifont);
    EXPECT_EQ(table({dvifont}), "/cmr10 9.96265 /Fa 1 fstore");
}

TEST_F(FigureFonts, SizesOfOneNameFormOneFamilyNewestFirst)
{
    // A directory part is where the font's files are.
    std::string area = dir / "fonts/";
    runcommand("mkdir " + area);
    copyfile_to(testdata("fonts/cmr10.tfm"), area + "cmr10.tfm");
    // Taken before the scan because fontmem counts down as fonts are defined.
    int32_t mem = fontmem;
    scan("%!PS\n"
         "%*Font: cmr10 10 10 41:8\n"
         "%*Font: cmr10 20 10 41:8\n"
         "%*Font: " + area + "cmr10 10 10 41:8\n");
    // The 20bp font comes second in the figure, so it heads the family and its samefamily leads to
    // the older 10bp one.
    fontdesc *ten = font("cmr10", TENBP), *twenty = font("cmr10", 2 * TENBP + 1);
    ASSERT_NE(ten, nullptr);
    ASSERT_NE(twenty, nullptr);
    fontdesc *other = font("cmr10", TENBP, area);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(twenty->samefamily, ten);
    EXPECT_EQ(ten->samefamily, nullptr);
    EXPECT_EQ(other->samefamily, nullptr) << "a directory makes another family";
    // Every font in a family costs 20; a family itself the lengths of its
    // name and directory and 40 more.
    int32_t families = (5 + 40) + (5 + (int32_t)area.size() + 40), members = 3 * 20;
    // What is left after the known charges is the cost of the font descriptions and their
    // characters, which is only checked to be positive.
    int32_t fonts = mem - fontmem - families - members;
    EXPECT_GT(fonts, 0) << "the fonts themselves are charged too";

    // (Where the line breaks depends on the length of the directory.)
    std::string t = table({ten, twenty, other});
    std::replace(t.begin(), t.end(), '\n', ' ');
    // The number before fstore counts the sizes in that family. The sizes run newest first, so /Fb
    // precedes /Fa although it has the higher number.
    EXPECT_EQ(t, "/cmr10 20 /Fb 10 /Fa 2 fstore (" + area + "cmr10)cvn 10 /Fc 1 fstore");
    EXPECT_EQ(table({ten}), "/cmr10 10 /Fa 1 fstore") << "only the sizes this section has";
    EXPECT_EQ(table({}), "");
}

// A plain name goes out after a slash. Others become a string that cvn turns into a name, with
// parentheses escaped by a backslash and percent, control and 8-bit characters in octal. Length
// matters too: 29 characters are still plain, 30 are not.
TEST_F(FigureFonts, NamesThatAreNotPlainPostScriptNamesGoOutAsStrings)
{
    struct {
        const char *name;
        int plain;
        const char *written;
    } cases[] = {
        {"cmr10", 1, "/cmr10"},
        {"x#1", 1, "/x#1"},
        {"a(b", 0, "(a\\(b)cvn"},
        {"pct%", 0, "(pct\\045)cvn"},
        {"brace{", 0, "(brace{)cvn"},
        {"tab\tx", 0, "(tab\\011x)cvn"},
        {"\xe9t\xe9", 0, "(\\351t\\351)cvn"},
        {"abcdefghijklmnopqrstuvwxyz012", 1, "/abcdefghijklmnopqrstuvwxyz012"},
        {"abcdefghijklmnopqrstuvwxyz0123", 0, "(abcdefghijklmnopqrstuvwxyz0123)cvn"},
    };
    for (auto &c : cases) {
        EXPECT_EQ(okascmd(c.name), c.plain) << c.name;
        OutCapture out;
        nameout("", c.name);
        EXPECT_EQ(out.text(), c.written) << c.name;
    }
    // However long, a name stays one string.
    std::string longname(200, 'n');
    OutCapture out;
    nameout("dir/", longname.c_str());
    // Searches instead of comparing the whole output, so only an unbroken string is required, not
    // what surrounds it.
    EXPECT_NE(out.text().find("(dir/" + longname + ")"), std::string::npos) << out.text();
}

TEST_F(FigureFonts, UsageTables)
{
    // In "fd:F" the four bits stand for 0xFD to 0x100 and the last is dropped. In "F0:0000F" the F
    // begins at 0xF0 + 16 = 0x100, so nothing is marked. A table with a syntax error marks
    // nothing, not even for the good digits in front of the error, as "41:C8x" shows.
    struct {
        const char *table;
        std::set<int> codes;
        bool bad;
    } cases[] = {
        {"41:C8", {0x41, 0x42, 0x45}, false},
        {"41:C8\n", {0x41, 0x42, 0x45}, false},
        {"41:c8\r\n", {0x41, 0x42, 0x45}, false},
        {"00:8", {0}, false},
        {"fd:F", {0xFD, 0xFE, 0xFF}, false},          // nothing past 255
        {"F0:0000F", {}, false},
        {"41:", {}, false},
        {"41:C8x", {}, true},
        {"4:C8", {}, true},
        {"41C8", {}, true},
        {"", {}, true},
    };
    for (auto &c : cases) {
        // Marks and page cost would otherwise add up from one case to the next.
        resetdvistate();
        fontdesc *f = handfont("t");
        for (int code = 0; code < 256; code++)
            f->chars[code].glyphdata = bitmaprecord(1, 1);
        setcurfont(f);
        opensectionmemory(100000);
        // includechars() takes a writable string, so it gets a copy of the literal. For the empty
        // case &table[0] is the terminating null.
        std::string table = c.table;
        CaptureStderr();
        includechars(f, &table[0]);
        std::string err = GetCapturedStderr();
        EXPECT_EQ(marked(f), c.codes) << c.table;
        EXPECT_EQ(pagecost, (int32_t)c.codes.size()) << c.table;
        if (c.bad)
            EXPECT_EQ(err, std::string(c.table) + "\n" + progname +
                               ": Bad syntax in included font usage table\n")
                << c.table;
        else
            EXPECT_EQ(err, "") << c.table;
    }
}

TEST_F(FigureFonts, BadSizesDropTheComment)
{
    // A size must be a whole token and come to at least one DVI unit: 0.00001bp is about 0.66
    // units and counts as none. 1e99 is far beyond 32 bits. The design size is looked at only once
    // the scaled size is good.
    struct {
        const char *comment;
        const char *warning;
    } cases[] = {
        {"%*Font: cmr10\n", "No scaled size for included font"},
        {"%*Font: cmr10 0.00001 10 41:8\n", "No scaled size for included font"},
        {"%*Font: cmr10 -10 10 41:8\n", "No scaled size for included font"},
        {"%*Font: cmr10 10pt 10 41:8\n", "No scaled size for included font"},
        {"%*Font: cmr10 1e99 10 41:8\n", "No scaled size for included font"},
        {"%*Font: cmr10 10\n", "No design size for included font"},
        {"%*Font: cmr10 10 x 41:8\n", "No design size for included font"},
    };
    for (auto &c : cases) {
        char *before = nextstring;
        std::string err = scan(std::string("%!PS\n") + c.comment);
        EXPECT_EQ(err, std::string("cmr10\n") + progname + ": " + c.warning + "\n") << c.comment;
        // All cases share one SetUp(), so each must leave the font list, the string pool and
        // includesfonts as it found them.
        EXPECT_EQ(fonthead, nullptr) << c.comment;
        EXPECT_EQ(nextstring, before) << c.comment << ": the name copies are taken back";
        EXPECT_EQ(includesfonts, 0) << c.comment;
    }
    // A comment that names no font is no comment at all; a bad table still
    // defines and charges the font.
    EXPECT_EQ(scan("%!PS\n%*Font:\n%*Font:  \t \n"), "");
    EXPECT_EQ(fonthead, nullptr);
    std::string err = scan("%!PS\n%*Font: cmr10 10 10\n");
    EXPECT_NE(err.find("Bad syntax in included font usage table"), std::string::npos);
    ASSERT_NE(fonthead, nullptr);
    EXPECT_EQ(fonthead->inclflag, 4);
    EXPECT_EQ(includesfonts, 1);
}

TEST_F(FigureFonts, MemoryCommentsReplaceTheCostOfTheCharacters)
{
    // Of two numbers in one comment the larger counts, and several comments add up: 3000 and then
    // max(200, 100) make 3200. With a font present the stated 1000 stands alone, not 1003. The
    // design size 9.96265 is cmr10's own 10pt, so no mismatch warning gets into the expected text.
    struct {
        const char *comments;
        int32_t cost;
        const char *err;
    } cases[] = {
        {"%%VMusage: 3000 5000\n", 5000, ""},
        {"%%VMusage: 5000 3000\n", 5000, ""},
        {"%%VMusage: 3000\n", 3000, ""},
        {"%%VMusage: 3000\n%%VMusage: 200 100\n", 3200, ""},
        {"%%VMusage:\n", 0, ""},                // the line end counts as a token
        {"%%VMusage: lots\n", 0, ""},
        {"%%VMusage:", 0, "Missing data in VMusage comment"},
        {"%*Font: cmr10 10 9.96265 41:C8\n%%VMusage: 1000\n", 1000, ""},
        {"%*Font: cmr10 10 9.96265 41:C8\n", 3, ""},   // one for each character
    };
    for (auto &c : cases) {
        SetUp();
        // A cost already on the page shows that the figure's cost is added to it, and that
        // replacing the character cost takes away only what the figure itself charged.
        chargepage(7);
        std::string err = scan(std::string("%!PS-Adobe-2.0\n") + c.comments);
        EXPECT_EQ(pagecost, 7 + c.cost) << c.comments;
        EXPECT_EQ(err, *c.err ? std::string(progname) + ": " + c.err + "\n" : "") << c.comments;
    }
}

TEST_F(FigureFonts, OnlyTheLeadingCommentsAreRead)
{
    // The gsave line ends the comments, so neither the 20bp font nor the 9000 after it counts, and
    // the page is charged for one character.
    scan("%!PS\n"
         "%%BoundingBox: 0 0 1 1\n"
         "%*Font: cmr10 10 10 41:8\n"
         "gsave\n"
         "%*Font: cmr10 20 10 41:8\n"
         "%%VMusage: 9000\n");
    EXPECT_NE(font("cmr10", TENBP), nullptr);
    EXPECT_EQ(font("cmr10", 2 * TENBP + 1), nullptr);
    EXPECT_EQ(pagecost, 1);
    // A line over 499 characters goes on as a line of its own, which ends
    // the comments unless it looks like one itself.
    SetUp();
    // "%!PS" and 495 blanks fill exactly 499 characters, so the next piece starts at "%*Font:" and
    // is read as a comment.
    scan("%!PS" + std::string(495, ' ') + "%*Font: cmr10 10 10 41:8\ngsave\n");
    EXPECT_NE(font("cmr10", TENBP), nullptr);
    SetUp();
    // Here the second piece is 105 blanks and an x, which is no comment, so the font on the
    // following line is never reached.
    scan("%!PS" + std::string(600, ' ') + "x\n%*Font: cmr10 10 10 41:8\n");
    EXPECT_EQ(fonthead, nullptr);
    // A figure that is not there is skipped quietly.
    CaptureStderr();
    scanfontcomments("missing.eps");
    EXPECT_EQ(GetCapturedStderr(), "");
}

TEST_F(FigureFonts, AHundredFamiliesAtMost)
{
    std::string text = "%!PS\n";
    // Different names make different families, so these fill the table exactly, and the scan of
    // fig.eps must still return.
    for (int i = 0; i < 100; i++)
        text += "%*Font: f" + std::to_string(i) + " 10 10 41:8\n";
    writefile(dir / "fig.eps", text);
    std::string more = text + "%*Font: last 10 10 41:8\n";
    writefile(dir / "more.eps", more);
    CaptureStderr();
    scanfontcomments("fig.eps");
    GetCapturedStderr();
    // Runs in a child process that starts with the hundred families defined. The repeated names
    // find their fonts again, and only "last" needs a new family.
    EXPECT_EXIT(scanfontcomments("more.eps"), testing::ExitedWithCode(1),
                "Too many fonts in included psfiles");
}

}  // namespace

// Dimension pairs and the choice of paper.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>
#include "output/header.h"
#include "output/output.h"
#include "output/papersiz.h"
#include "run/resident.h"
#include "run/trovix.h"
#include "support/dviwriter.h"
#include "support/outcapture.h"
#include "support/runner.h"
#include "support/settings.h"

namespace {

// Scaled points in an inch, as the dimension reader counts them: 72.27 * 65536 is 4736286.72 and
// the fraction is dropped. So 8.5in reads as 40258431, six less than the width of the built-in
// letter paper, and the two must not be mixed in expected values.
const int32_t INCH = 4736286;

struct Pair {
    int32_t x, y;
};

// Both halves start at -1, so a half that handlepapersize leaves unwritten shows up as -1 and not
// as a plausible zero.
Pair readpair(const std::string &s)
{
    Pair p{-1, -1};
    handlepapersize(s.c_str(), &p.x, &p.y);
    return p;
}

TEST(Dimensions, EveryUnit)
{
    // Each factor is a whole number of scaled points, and the second dimension must be exactly
    // twice it. The unit is therefore made whole before the number multiplies it: 2in is 9472572,
    // where 2 * 4736286.72 would give 9472573.
    struct Case {
        const char *unit;
        int32_t factor;
    } cases[] = {
        {"cm", 1864680}, {"mm", 186468}, {"dd", 70124}, {"pt", 65536}, {"sp", 1},
        {"cc", 841489},  {"pc", 786432}, {"bp", 65782}, {"in", INCH},
    };
    for (const Case &c : cases) {
        std::string u = c.unit;
        Pair p = readpair("1" + u + ",2 " + u);
        EXPECT_EQ(c.factor, p.x) << u;
        EXPECT_EQ(2 * c.factor, p.y) << u;
    }
}

TEST(Dimensions, FractionsSignsAndSeparators)
{
    // Any run of blanks and commas counts as one separator here, and the sign belongs to the
    // number after it. 3.2 * 4736286 = 15156115.2 gives 15156115, and -32.1 * 1864680 is exactly
    // -59856228.
    Pair p = readpair("  3.2in, ,  -32.1cm");
    EXPECT_EQ(15156115, p.x);
    EXPECT_EQ(-59856228, p.y);
    // The fifth fraction digit counts at half weight, later ones not at all.
    Pair q = readpair("1.23456in,1.234567in");
    // The fifth digit, 6, adds only 0.00005: 1.23455 * 4736286 = 5847181.9, rounded to 5847182.
    // With four digits, 1.2345 * 4736286 = 5846945.1 gives the smaller value expected below.
    EXPECT_EQ(5847182, q.x);
    EXPECT_EQ(q.x, q.y);
    EXPECT_EQ(5846945, readpair("1.2345in,0sp").x);
}

TEST(Dimensions, MissingNumberOrUnitWarns)
{
    testing::internal::CaptureStderr();
    // The first half lacks its unit and the second its number, so one call raises both warnings.
    // Each half is still filled in: 12 becomes 12in, and a bare "in" becomes 10in.
    Pair p = readpair("12,in");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(12 * INCH, p.x);
    EXPECT_EQ(10 * INCH, p.y);
    EXPECT_NE(std::string::npos, err.find("expected units!  assuming inches.\n"));
    EXPECT_NE(std::string::npos, err.find("expected number!  returning 10\n"));
    // A fraction alone is a number.
    testing::internal::CaptureStderr();
    p = readpair(".5in,-.25cm");
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(2368143, p.x);
    EXPECT_EQ(-466170, p.y);
}

// Pairs of the command line must be whole: two dimensions with their
// units and nothing after them.
TEST(Dimensions, StrictPairs)
{
    struct Case {
        const char *text;
        bool good;
        int32_t x, y;
    } cases[] = {
        {"3.2in,-32.1cm", true, 15156115, -59856228},
        {" .5in , 1in ", true, 2368143, INCH},
        {"1in 2in", true, INCH, 2 * INCH},
        {"1in", false, 0, 0},
        {"1in,", false, 0, 0},
        {"1in,2", false, 0, 0},             // no unit
        {"1,2in", false, 0, 0},
        {"1in2in", false, 0, 0},            // no separator
        {"1in,2in,3in", false, 0, 0},
        {"1in,2inx", false, 0, 0},
        {"300in,1in", false, 0, 0},         // overflow, not fatal here
        {"", false, 0, 0},
    };
    for (const Case &c : cases) {
        // The 7s must survive a failed call: readdimpair may write its results only once the whole
        // text has passed. In "1in," the first half is good, yet x has to stay 7.
        int32_t x = 7, y = 7;
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.good, readdimpair(c.text, &x, &y) == 1) << c.text;
        EXPECT_EQ("", testing::internal::GetCapturedStderr()) << c.text;
        EXPECT_EQ(c.good ? c.x : 7, x) << c.text;
        EXPECT_EQ(c.good ? c.y : 7, y) << c.text;
    }
}

TEST(Dimensions, OverflowIsFatal)
{
    // The limit lies below what an int32_t holds: 300in is 1420885800 and would still fit, but is
    // refused, and so is its negative. EXPECT_EXIT runs the call in a child process, so the exit
    // does not end the test program.
    for (const char *s : {"300in,1in", "1in,2000000000sp", "1in,-300in"})
        EXPECT_EXIT(readpair(s), testing::ExitedWithCode(1),
                    "! arithmetic overflow in parameter")
            << s;
    // Just inside the limits.
    EXPECT_EQ(1000000000, readpair("1000000000sp,0sp").x);
    // 226 * 4736286 = 1070400636, close below 2^30 = 1073741824; another inch would pass that
    // power of two.
    EXPECT_EQ(226 * INCH, readpair("226in,0in").x);
}

TEST(Dimensions, PointsAndNames)
{
    EXPECT_EQ(612, topoints(40258437));
    EXPECT_EQ(792, topoints(52099154));
    EXPECT_EQ(1, topoints(65782));
    EXPECT_EQ(0, ncstrcmp("A4", "a4"));
    EXPECT_EQ(0, ncstrcmp("Letter", "lETTER"));
    // The result tells only equal (0) from different (1). It gives no order, so it cannot serve as
    // a sort comparison.
    EXPECT_EQ(1, ncstrcmp("a4", "a5"));
    EXPECT_EQ(1, ncstrcmp("a4", "a4x"));
    // These two characters differ by 0x20, just as a capital differs from its small letter, so
    // folding by that bit alone would wrongly make them equal.
    EXPECT_EQ(1, ncstrcmp("[", "{"));      // only A to Z fold
}

// Paper entries are built fresh for every test, in configuration order.
class Paper : public testing::Test {
protected:
    // Tests that loop over cases call this again to empty the paper list and clear the chosen
    // paper and options. Papers have to be added anew afterwards, and their pointers taken again.
    void SetUp() override
    {
        initialize();
    }
    // A paper of the configuration, after those added before.  The reader
    // adds papers in front; the run puts them back in order.
    papsiz *addpaper(const char *name, const char *dims)
    {
        // Turning the list round before and after reading puts the new paper last. With A, B
        // present the list goes B, A, then C, B, A, then A, B, C.
        orderpapers();
        useconfig(std::string("@ ") + name + " " + dims + "\n");
        orderpapers();
        // The paper just read is now at the end of the list, and the walk relies on the line
        // having added at least one entry.
        papsiz *p = papsizes;
        while (p->next)
            p = p->next;
        return p;
    }
    // Runs the choice on the current options, sizes and papers and returns what it wrote to
    // stderr, so an empty string means that it chose without a warning.
    std::string choose()
    {
        testing::internal::CaptureStderr();
        findpapersize();
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(Paper, DefaultIsLetter)
{
    EXPECT_EQ("", choose());
    EXPECT_EQ(&defpapsiz, finpapsiz);
    EXPECT_EQ(40258437, hpapersize);
    EXPECT_EQ(52099154, vpapersize);
    EXPECT_EQ(0, landscape);
}

TEST_F(Paper, ExchangedSizeMeansLandscape)
{
    papsiz *a4 = addpaper("a4", "210mm,297mm");
    papsiz *letter = addpaper("letter", "8.5in,11in");
    // Neither paper is 11in wide and 8.5in high, but letter fits once its sides are exchanged,
    // which is what sets landscape.
    handlepapersize("11in,8.5in", &hpapersize, &vpapersize);
    EXPECT_EQ("", choose());
    EXPECT_EQ(letter, finpapsiz);
    EXPECT_EQ(1, landscape);
    // Portrait beats landscape when both fit.
    SetUp();
    a4 = addpaper("a4", "210mm,297mm");
    addpaper("letter", "8.5in,11in");
    handlepapersize("210mm,297mm", &hpapersize, &vpapersize);
    choose();
    EXPECT_EQ(a4, finpapsiz);
    EXPECT_EQ(0, landscape);
}

TEST_F(Paper, QuarterInchTolerance)
{
    // Both sides have to be within the tolerance of letter. 8.7in by 11.2in is off by 0.2in each
    // way and fits; 8.8in is 0.3in too wide and 10.7in is 0.3in too short, though the other side
    // is exact. A4, about 8.27in by 11.69in, is too far off in height for all four.
    struct Case {
        const char *wanted;
        bool matches;
    } cases[] = {
        {"8.7in,11.2in", true}, {"8.3in,10.8in", true},
        {"8.8in,11in", false},  {"8.5in,10.7in", false},
    };
    for (const Case &c : cases) {
        SetUp();
        addpaper("a4", "210mm,297mm");
        papsiz *letter = addpaper("letter", "8.5in,11in");
        handlepapersize(c.wanted, &hpapersize, &vpapersize);
        // Kept from before the choice, because a match within the tolerance must leave the page at
        // the size the document asked for and not snap it to the paper's.
        int32_t h = hpapersize, v = vpapersize;
        std::string err = choose();
        if (c.matches) {
            EXPECT_EQ(letter, finpapsiz) << c.wanted;
            EXPECT_EQ("", err);
        } else {
            // Paper of the wanted size, not a configured one renamed.
            EXPECT_NE(papsizes, finpapsiz) << c.wanted;
            EXPECT_NE(papsizes->next, finpapsiz) << c.wanted;
            EXPECT_EQ(210 * 186468, papsizes->xsize);
            EXPECT_EQ(h, finpapsiz->xsize);
            EXPECT_EQ(v, finpapsiz->ysize);
            EXPECT_STREQ("", finpapsiz->specdat);
            EXPECT_NE(std::string::npos,
                      err.find("note: no configured paper fits the page of"));
        }
        EXPECT_EQ(h, hpapersize);
        EXPECT_EQ(v, vpapersize);
    }
}

TEST_F(Paper, AnySizeEntryTakesTheWantedSize)
{
    addpaper("letter", "8.5in,11in");
    // A paper of zero size fits any page that the papers with real sizes do not, and the entry
    // itself then takes on the wanted size.
    papsiz *any = addpaper("custom", "0sp,0sp");
    handlepapersize("5in,7in", &hpapersize, &vpapersize);
    EXPECT_EQ("", choose());
    EXPECT_EQ(any, finpapsiz);
    EXPECT_EQ(5 * INCH, any->xsize);
    EXPECT_EQ(7 * INCH, any->ysize);
}

TEST_F(Paper, NameMatchIgnoresCaseAndLaterWins)
{
    addpaper("A4", "210mm,297mm");
    // One millimetre larger than the first entry, so that the sizes below show which of the two
    // equal names was used.
    papsiz *later = addpaper("a4", "211mm,298mm");
    addpaper("legal", "8.5in,14in");
    useoptions({"-t", "a4"});
    EXPECT_EQ("", choose());
    EXPECT_EQ(later, finpapsiz);
    // No size was asked for, so the page takes the size of the named paper.
    EXPECT_EQ(later->xsize, hpapersize);
    EXPECT_EQ(later->ysize, vpapersize);
    // Once chosen, the paper stays.
    useoptions({"-t", "legal"});
    choose();
    EXPECT_EQ(later, finpapsiz);
}

TEST_F(Paper, NamedPaperAgainstWantedSize)
{
    // The named paper is kept even when the page does not fit it; only the message changes. 9in is
    // half an inch wider than letter, 8in by 10in is smaller both ways. The "x" is a marker, not a
    // size: that case asks for an unknown name and sets no page size, and the choice falls back to
    // the one configured paper.
    struct Case {
        const char *wanted;
        const char *message;   // or empty
    } cases[] = {
        {"8.6in,11.1in", ""},
        {"9in,11in", "warning: -t selected paper may be too small"},
        {"8in,10in", "note: -t selected paper may be too large"},
        {"x", "no match for papersize"},
    };
    for (const Case &c : cases) {
        SetUp();
        papsiz *letter = addpaper("letter", "8.5in,11in");
        useoptions({"-t", c.wanted[0] == 'x' ? "tabloid" : "Letter"});
        if (c.wanted[0] != 'x')
            handlepapersize(c.wanted, &hpapersize, &vpapersize);
        std::string err = choose();
        if (*c.message)
            EXPECT_NE(std::string::npos, err.find(c.message)) << c.wanted << ": " << err;
        else
            EXPECT_EQ("", err);
        EXPECT_EQ(letter, finpapsiz);
    }
}

TEST_F(Paper, CropMarksWithoutSize)
{
    initialize();               // the string pool keeps header names
    TempDir dir;
    // The crop marks need this header, so a small one is put where the header path will find it.
    writefile(dir / "crop.pro", "%!\n");
    usepath('H', dir.path);
    useoptions({"-k"});
    std::string err = choose();
    EXPECT_NE(std::string::npos,
              err.find("warning: -k crop marks wanted, but no paper size specified; using default"));
    // Crop marks enlarge the page by half an inch, 2368143, in both directions, on top of the
    // default letter size.
    EXPECT_EQ(40258437 + 2368143, hpapersize);
    EXPECT_EQ(52099154 + 2368143, vpapersize);
    bool found = false;
    for (namenode *n = header_head; n; n = n->next)
        found |= std::string(n->name) == "crop.pro";
    EXPECT_TRUE(found);
}

TEST_F(Paper, EpsfKeepsDefault)
{
    addpaper("a4", "210mm,297mm");
    useoptions({"-E"});
    // With -E neither the wanted 5in square nor the configured a4 counts, and the wanted size is
    // overwritten by the default one.
    handlepapersize("5in,5in", &hpapersize, &vpapersize);
    EXPECT_EQ("", choose());
    EXPECT_EQ(&defpapsiz, finpapsiz);
    EXPECT_EQ(40258437, hpapersize);
}

TEST(PaperLines, BangLinesGoToTheHeader)
{
    // With 1 paperspec writes the lines marked "!", without the mark and the blanks after it; with
    // 0 it writes the others. The empty first line yields nothing either way, and the last line
    // gets a line end although the text has none.
    const char *lines = "\n!  %%DocumentPaperSizes: a4\na4\n!x\nsetpagedevice";
    {
        OutCapture out;
        paperspec(lines, 1);
        EXPECT_EQ("%%DocumentPaperSizes: a4\nx\n", out.text());
    }
    {
        OutCapture out;
        paperspec(lines, 0);
        EXPECT_EQ("a4\nsetpagedevice\n", out.text());
    }
}

TEST(PaperLines, DocumentFontsWrap)
{
    initialize();
    std::string names[5];
    for (int i = 0; i < 5; i++) {
        // The comment's keyword takes 16 characters and each name 20 with its blank, so three
        // names reach column 76 and a fourth would reach 96. That is why the line must break after
        // the third.
        names[i] = std::string(19, 'A' + i);
        add_name(names[i].c_str(), &ps_fonts_used);     // as residentfont lists them
    }
    OutCapture out;
    tell_needed_fonts();
    EXPECT_EQ("%%DocumentFonts: " + names[0] + " " + names[1] + " " + names[2] + "\n%%+ " +
                  names[3] + " " + names[4] + "\n",
              out.text());
    initialize();                       // no printer fonts
    OutCapture none;
    tell_needed_fonts();
    EXPECT_EQ("", none.text());
}

// Whole runs with the shipped configuration (letter, a4, legal, a3): the
// header comments, the size given to @start and the paper Ghostscript
// prints on describe one page, and the page's origin lies an inch from
// the top-left corner of that paper.
TEST(PaperRun, CommentsStartAndPrinterAgree)
{
    struct Case {
        const char *what;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
        const char *special;            // papersize special, or ""
        const char *ini;                // ~/trovix.ini, or ""
        const char *papersizefile;      // $PAPERCONF, or ""
        const char *box, *papername;    // papername "" when none
        // In scaled points, and in the page's own orientation: A4 is 210 * 186468 = 39158280 by
        // 297 * 186468 = 55380996, and a landscape page has the larger number first. The bounding
        // box stays upright and rounds up, so 595.3 points become 596 there while Ghostscript's
        // page is 595 wide.
        const char *start;              // the two sizes given to @start
        bool landscape;
        const char *gssize;             // at 72 dpi
        const char *message;            // "" when none
    } cases[] = {
        {"-t a4, Letter special", {"-t", "a4"}, {}, "papersize=8.5in,11in", "", "",
         "0 0 596 842", "a4", "39158280 55380996", false, "595x842",
         "warning: -t selected paper may be too small"},
        {"-t a4, Letter landscape special", {"-t", "a4"}, {}, "papersize=11in,8.5in", "", "",
         "0 0 596 842", "a4", "55380996 39158280", true, "595x842",
         "warning: -t selected paper may be too small"},
        {"t a4 in the configuration", {}, {}, "papersize=8.5in,11in", "t a4\n", "",
         "0 0 596 842", "a4", "39158280 55380996", false, "595x842",
         "warning: -t selected paper may be too small"},
        {"beamer page", {}, {}, "papersize=364pt,273pt", "", "",
         "0 0 272 363", "", "23855104 17891328", true, "272x363",
         "note: no configured paper fits the page of 363x272 bp; using paper of its size"},
        {"PAPERSIZE", {}, {{"PAPERSIZE", "A4"}}, "", "", "",
         "0 0 596 842", "a4", "39158280 55380996", false, "595x842", ""},
        {"papersize file", {}, {}, "", "", "# the paper\n\n  a4  \n",
         "0 0 596 842", "a4", "39158280 55380996", false, "595x842", ""},
        {"PAPERSIZE before the file", {}, {{"PAPERSIZE", "legal"}}, "", "", "a4\n",
         "0 0 612 1008", "Legal", "40258431 66308004", false, "612x1008", ""},
        {"-t before PAPERSIZE", {"-t", "legal"}, {{"PAPERSIZE", "a4"}}, "", "", "",
         "0 0 612 1008", "Legal", "40258431 66308004", false, "612x1008", ""},
        {"the document's size before PAPERSIZE", {}, {{"PAPERSIZE", "a4"}},
         "papersize=8.5in,11in", "", "", "0 0 612 792", "Letter", "40258431 52099146", false,
         "612x792", ""},
        {"an unknown system paper", {}, {{"PAPERSIZE", "a5"}}, "", "", "",
         "0 0 612 792", "Letter", "40258431 52099146", false, "612x792",
         "paper a5 of PAPERSIZE is not in the configuration; using letter"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        DviWriter d;
        d.pre().bop(1);
        if (*c.special)
            d.special(c.special);
        // A rule's reference point is its lower left corner. Moving down 10pt before drawing a
        // rule 10pt high puts its upper left corner exactly on the page's origin, which the pixel
        // search below then finds.
        d.push().down(dvi_pt(10)).rule(dvi_pt(10), dvi_pt(10)).pop().eop().post();
        d.save(t / "doc.dvi");
        if (*c.ini)
            writefile(t / "trovix.ini", c.ini);
        if (*c.papersizefile)
            writefile(t / "papersize", c.papersizefile);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-q", "doc.dvi"});
        RunResult r = runtrovix(args, t.path, c.env);
        ASSERT_EQ(r.status, 0) << r.err;
        // The whole of stderr is compared, so any extra message fails the case; -q does not
        // silence these warnings.
        EXPECT_EQ(r.err, *c.message ? std::string("trovix: ") + c.message + "\n" : "");
        std::string ps = readfile(t / "doc.ps");
        EXPECT_NE(ps.find(std::string("\n%%BoundingBox: ") + c.box + "\n"), std::string::npos) << ps.substr(0, 400);
        if (*c.papername)
            EXPECT_NE(ps.find(std::string("\n%%DocumentPaperSizes: ") + c.papername + "\n"), std::string::npos);
        else
            EXPECT_EQ(ps.find("%%DocumentPaperSizes"), std::string::npos);
        std::smatch m;
        // Picks the first two of the five numbers that stand before the string and @start.
        ASSERT_TRUE(std::regex_search(ps, m, std::regex("(\\d+ \\d+) \\d+ \\d+ \\d+ \\([^)]*\\)\\s*@start")));
        EXPECT_EQ(m[1].str(), c.start);
        EXPECT_EQ(ps.find("%%Orientation: Landscape") != std::string::npos, c.landscape);
        // The search begins at the setup section, so that a mention of @landscape in the header
        // code before it does not count.
        EXPECT_EQ(ps.find("@landscape", ps.find("%%BeginSetup")) != std::string::npos, c.landscape);
        std::vector<Pbm> pages = renderps(t / "doc.ps", 72);
        ASSERT_EQ(pages.size(), 1u);
        // Three quarter turns to the left make one to the right, which brings a landscape page
        // upright so that its origin is again near the top left.
        Pbm page = c.landscape ? rotateleft(rotateleft(rotateleft(pages[0]))) : pages[0];
        EXPECT_EQ(std::to_string(pages[0].width) + "x" + std::to_string(pages[0].height), c.gssize);
        // The first row with ink gives the top and its leftmost pixel the left edge. A blank page
        // leaves both at -1 and fails the checks.
        int top = -1, left = -1;
        for (int y = 0; y < page.height && top < 0; y++)
            for (int x = 0; x < page.width; x++)
                if (page.at(x, y)) {
                    top = y;
                    left = x;
                    break;
                }
        // At 72 dpi one inch is 72 pixels.
        EXPECT_EQ(top, 72);
        EXPECT_EQ(left, 72);
    }
}

}  // namespace

// em: points, lines, widths and messages: the page code and the reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dvi/dopage.h"
#include "output/output.h"
#include "run/trovix.h"
#include "specials/dospecial.h"
#include "specials/emspecial.h"
#include "support/dviwriter.h"
#include "support/outcapture.h"
#include "support/runner.h"

namespace {

// One special and where it stands on the page: h and v are pixels at 300 dpi, and the text keeps
// its "em:" prefix because it is handed over whole.
struct At {
    int32_t h, v;
    std::string special;
};

// The page code that was written and the standard error of the same run, kept apart so that a test
// can demand that one of them is empty.
struct Written {
    std::string code, err;
};

// Runs the specials at their positions (300 dpi), as the renderer hands
// them over; the PostScript current point starts at the first position.
// Line ends become blanks (the layout is the primitives' concern).  With
// lastalone, only what the last special writes is returned, as written
// from the start of a line with the current point already in place.
Written em(const std::vector<At> &specials, bool lastalone = false)
{
    initialize();                       // 300 dpi
    emclear();
    Written w;
    ::testing::internal::CaptureStderr();
    {
        // The inner block ends this capture before the standard error is collected below.
        OutCapture out;
        // An empty list has no first element to read, so it starts at the origin.
        assumeplaced(specials.empty() ? 0 : specials[0].h, specials.empty() ? 0 : specials[0].v,
                     lastfont, d);
        for (size_t i = 0; i < specials.size(); i++) {
            setpagepos(specials[i].h, specials[i].v);
            // emspecial takes a writable char pointer while the list is const, so each call gets
            // its own copy.
            std::string s = specials[i].special;
            if (lastalone && i + 1 == specials.size()) {
                w.code = out.text();
                OutCapture alone;
                assumeplaced(hh, vv, lastfont, d);
                emspecial(&s[0]);
                w.code = alone.text();
                break;
            }
            emspecial(&s[0]);
        }
        if (!lastalone) {
            w.code = out.text();
            std::replace(w.code.begin(), w.code.end(), '\n', ' ');
        }
    }
    w.err = ::testing::internal::GetCapturedStderr();
    return w;
}

// Both points lie on one baseline and the line is asked for back at the first, so the walk itself
// writes "300 w -300 w" before any line is drawn.
std::vector<At> points12(const std::string &line)
{
    return {{100, 200, "em:point 1"}, {400, 200, "em:point 2"}, {100, 200, line}};
}

}  // namespace

// Widths are pixels at 300 dpi to one decimal: 0.4pt is 0.4 * 300 / 72.27 = 1.66, written 1.7, and
// 1pt is 4.15, written 4.2. In the slot cases 1614 is 1 + 1613 and 1612 is -1 + 1613, so each pair
// meets in a table of 1613 places; 65535 cut to 16 signed bits is -1 and so finds the point set as
// -1.
TEST(Emspecial, LinesAndWidths)
{
    const std::string joined = "300 w -300 w np 100 200 a 400 200 li st";
    // The old width stays on the PostScript stack from currentlinewidth until the last
    // setlinewidth takes it back, so a width given to one line does not reach the next.
    const std::string wide = "300 w -300 w np currentlinewidth 4.2 setlinewidth 100 200 a 400 200 li st setlinewidth";
    struct Case {
        const char *what;
        std::vector<At> specials;
        std::string code;
    } cases[] = {
        {"line with a width", points12("em:line 1,2,0.4pt"),
         "300 w -300 w np currentlinewidth 1.7 setlinewidth 100 200 a 400 200 li st setlinewidth"},
        {"line without a width", points12("em:line 1,2"), joined},
        {"letters after the numbers", points12("em:line 1h,2v,1pt"), wide},
        {"blanks around the commas", points12("em:line 1 , 2 , 1pt"), wide},
        {"width of unknown unit: none", points12("em:line 1,2,3xy"), joined},
        {"a point set twice takes the second place",
         {{0, 0, "em:point 1"}, {100, 200, "em:point 1"}, {400, 200, "em:point 2"}, {0, 0, "em:line 1,2"}},
         "100 200 a 300 w 0 0 a np 100 200 a 400 200 li st"},
        {"points sharing a home slot",
         {{100, 200, "em:point 1"}, {400, 200, "em:point 1614"}, {100, 200, "em:line 1,1614"}}, joined},
        {"negative numbers, and numbers cut to 16 bits",
         {{100, 200, "em:point -1"}, {400, 200, "em:point 1612"}, {100, 200, "em:line 65535,1612"}},
         joined},
        {"width in inches", {{0, 0, "em:linewidth 1in"}}, "300.0 setlinewidth"},
        {"width in big points", {{0, 0, "em:linewidth 2.4 bp"}}, "10.0 setlinewidth"},
        {"moveto, then lineto", {{100, 200, "em:moveto"}, {400, 200, "em:lineto"}, {400, 500, "em:lineto"}},
         "300 w np 100 200 a 400 200 li st 300 x np 400 200 a 400 500 li st"},
    };
    for (const Case &c : cases) {
        Written w = em(c.specials);
        EXPECT_EQ(c.code, w.code) << c.what;
        EXPECT_EQ("", w.err) << c.what;
    }
    // The line break before the last setlinewidth survives here, since blanks replace line ends
    // only when the output of all the specials is returned.
    EXPECT_EQ("np currentlinewidth 1.7 setlinewidth 100 200 a 400 200 li st\nsetlinewidth",
              em(points12("em:line 1,2,0.4pt"), true).code);
}

// The texts are compared whole, so an additional report fails a case as surely as a missing one,
// and none of these specials may write page code.
TEST(Emspecial, ReportsAndMessages)
{
    struct Case {
        const char *special;
        std::string err;
    } cases[] = {
        {"em:linewidth 3", "trovix: Unknown em: special width\n"},
        {"em:linewidth 3 furlongs", "trovix: Unknown em: special width\n"},
        {"em:foo 1,2", "trovix: Unknown em: command (em:foo 1,2) in \\special will be ignored\n"},
        {"em:message Hello", "em message:  Hello\n"},
        {"em:graph ,1in", "em graph: no file given\n"},
    };
    for (const Case &c : cases) {
        Written w = em({{0, 0, c.special}});
        EXPECT_EQ("", w.code) << c.special;
        EXPECT_EQ(c.err, w.err) << c.special;
    }
}

// The result is in pixels, so the resolution must be set first. -1 marks a failure: a unit in
// capitals, a number without a unit, or 1e39, which is beyond the largest float (about 3.4e38).
TEST(Emspecial, Units)
{
    initialize();                       // 300 dpi
    EXPECT_NEAR(300 * 0.4 / 72.27, emunits(0.4f, "pt"), 1e-4);
    EXPECT_FLOAT_EQ(300.0f / 2.54f, emunits(1, "cm"));
    EXPECT_FLOAT_EQ(300.0f * 12 / 5.62846f, emunits(12, "cc"));
    EXPECT_EQ(-1.0f, emunits(1, "PT"));
    EXPECT_EQ(-1.0f, emlength("1"));
    EXPECT_EQ(-1.0f, emlength("1e39pt"));
}

// What ends the run.  Each child writes its page code nowhere.
namespace {

// Runs in the child process of a death test. Each string is one page of specials separated by
// semicolons, and emclear before each page drops the points of the one before. If nothing ends the
// run the function returns, and the EXPECT_EXIT around it fails.
void emfatalrun(const std::vector<std::string> &pages)
{
    initialize();
    useoutput(fopen("/dev/null", "w"));
    for (const std::string &page : pages) {
        emclear();
        size_t at = 0;
        while (at < page.size()) {
            size_t end = page.find(';', at);
            std::string s = page.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (s.compare(0, 3, "em:") == 0) {
                // Only the line command writes, after its points are found.
                emspecial(&s[0]);
            }
            // Adding 1 to npos would wrap to 0 and start the page again without end, so the last
            // piece moves to the end of the string instead.
            at = end == std::string::npos ? page.size() : end + 1;
        }
    }
}

}  // namespace

TEST(EmspecialDeath, PointsThatAreNotThere)
{
    // Point 5 was set, but on the page before.
    EXPECT_EXIT(emfatalrun({"em:point 5;em:point 6", "em:line 5,6"}), ::testing::ExitedWithCode(1),
                "!em: point 5 not defined");
    // Point 0 is reported missing even though it has just been set.
    EXPECT_EXIT(emfatalrun({"em:point 0;em:point 1;em:line 0,1"}), ::testing::ExitedWithCode(1),
                "!em: point 0 not defined");
    // The numbers 7, 14, up to 11291 are distinct and fit in 16 bits, so they fill all 1613
    // places; 1 is not among them and needs one more.
    std::string full;
    for (int i = 1; i <= 1613; i++)
        full += "em:point " + std::to_string(i * 7) + ";";
    EXPECT_EXIT(emfatalrun({full + "em:point 1"}), ::testing::ExitedWithCode(1),
                "!Too many em: special points");
}

// With the special error budget spent, a missing point still ends the
// run, and says why.
TEST(EmspecialDeath, StopsWhenTheBudgetIsSpent)
{
    // The reports are made inside the lambda so that they are counted in the child only, and the
    // other tests keep their full budget.
    auto spent = [] {
        for (int i = 0; i < 25; i++)
            specerror("Unknown em: special width");
        emfatalrun({"em:point 1;em:line 1,2"});
    };
    EXPECT_EXIT(spent(), ::testing::ExitedWithCode(1),
                "more errors in special, being ignored . . .(.|\n)*!em: point 2 not defined");
}

// On paper: a line between two points with a width of its own, then one
// with the width set before, which the first has not changed.
TEST(EmspecialPixels, LinesBetweenPoints)
{
    TempDir t;
    DviWriter dvi;
    dvi.pre().bop(1).special("em:linewidth 1pt").special("em:point 1");
    dvi.right(dvi_in(1)).special("em:point 2").down(dvi_in(0.5)).special("em:point 3");
    dvi.special("em:line 1,2,4bp").special("em:line 2,3").eop().post();
    dvi.save(t / "em.dvi");
    RunResult r = runtrovix({"-o", t / "out.ps", t / "em.dvi"}, t.path);
    ASSERT_EQ(0, r.status) << r.err;
    std::string gserr;
    std::vector<Pbm> pages = renderps(t / "out.ps", 300, 0, &gserr);
    EXPECT_EQ(std::string::npos, gserr.find("Error")) << gserr;
    ASSERT_EQ(1u, pages.size());
    const Pbm &p = pages[0];
    // Points 1, 2, 3 stand at (300, 300), (600, 300), (600, 450) on paper.
    // The first line is 4bp = 16.7 pixels thick, the second 1pt = 4.2.
    long wrong = 0, ink = 0;
    // The window leaves 50 pixels or nearly that around both lines.
    for (int y = 250; y < 500; y++)
        for (int x = 250; x < 650; x++) {
            // The half moves from a pixel's edge to its centre, so rows 299 and 300 are equally
            // far from the line at 300.
            double across1 = std::abs(y - 300 + 0.5), across2 = std::abs(x - 600 + 0.5);
            // A pixel must be black when it is more than one pixel inside the edge and white when
            // more than one outside; those between may be either, as rounding decides them. For
            // the first line that is below 7.35 and above 9.35 from its middle.
            bool on1 = x >= 300 && x < 600 && across1 < 16.7 / 2 - 1;
            bool on2 = y >= 300 && y < 450 && across2 < 4.2 / 2 - 1;
            bool off = (x < 299 || x > 601 || across1 > 16.7 / 2 + 1) &&
                       (y < 299 || y > 451 || across2 > 4.2 / 2 + 1);
            ink += p.at(x, y);
            wrong += ((on1 || on2) && !p.at(x, y)) || (off && p.at(x, y));
        }
    // The first line alone must blacken rows 293 to 306, which is 14 rows of 300 pixels.
    EXPECT_GT(ink, 300 * 14);
    EXPECT_EQ(0, wrong);
    EXPECT_EQ(ink, p.count()) << "ink away from the lines";
}

// Documents rearranged by the usual page tools (psnup, psbook, pstops):
// each page must build on the coordinate system the tool sets up for it,
// so pages come out where the tool puts them, scaled and turned.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include "support/dviwriter.h"
#include "support/runner.h"

namespace {

const int dpi = 100;            // rendering resolution of the checks

// Two pages whose ink lies in different places: text and a block at the
// top left on the first, text and a tall bar at the bottom right on the
// second.
void writepages(const std::string &path)
{
    DviWriter d;
    d.pre().bop(1).fontdef(0, "cmr10").font(0);
    d.push().down(dvi_in(0.5)).text("One").pop();
    d.push().down(dvi_in(2)).rule(dvi_in(1), dvi_in(2)).pop();
    d.eop().bop(2).font(0);
    d.push().right(dvi_in(3)).down(dvi_in(8)).text("Two").pop();
    d.push().right(dvi_in(4)).down(dvi_in(5)).rule(dvi_in(3), dvi_in(1)).pop();
    d.eop().post();
    d.save(path);
}

struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;      // inclusive
    void add(int x, int y)
    {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    bool near(const Box &b, int tol) const
    {
        return std::abs(x0 - b.x0) <= tol && std::abs(y0 - b.y0) <= tol &&
               std::abs(x1 - b.x1) <= tol && std::abs(y1 - b.y1) <= tol;
    }
};

std::string show(const Box &b)
{
    return "(" + std::to_string(b.x0) + "," + std::to_string(b.y0) + ")-(" + std::to_string(b.x1) +
           "," + std::to_string(b.y1) + ")";
}

Box inkbox(const Pbm &p)
{
    Box b;
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++)
            if (p.at(x, y))
                b.add(x, y);
    return b;
}

bool inknear(const Pbm &p, int x, int y, int r)
{
    for (int j = y - r; j <= y + r; j++)
        for (int i = x - r; i <= x + r; i++)
            if (i >= 0 && j >= 0 && i < p.width && j < p.height && p.at(i, j))
                return true;
    return false;
}

struct Placement {
    double tx, ty, scale;       // translate, 90 rotate, scale
};

class Rearranged : public testing::Test {
protected:
    TempDir t;
    std::vector<Pbm> pages;     // the document as printed without the tool

    void SetUp() override
    {
        // The tools and the interpreter take their default paper from
        // here; the tools turn off the document's own paper request.
        setenv("PAPERSIZE", "letter", 1);
        writepages(t / "two.dvi");
        RunResult r = runtrovix({"-q", "-o", t / "two.ps", t / "two.dvi"}, t.path);
        ASSERT_EQ(r.status, 0) << r.err;
        pages = renderps(t / "two.ps", dpi);
        ASSERT_EQ(pages.size(), 2u);
    }

    std::vector<Pbm> tool(const std::string &cmd, std::string *out = nullptr)
    {
        RunResult r = runcommand(cmd + " '" + t / "two.ps" + "' '" + t / "tool.ps" + "' 2>&1");
        EXPECT_EQ(r.status, 0) << r.out;
        if (out)
            *out = readfile(t / "tool.ps");
        std::string gserr;
        std::vector<Pbm> sheets = renderps(t / "tool.ps", dpi, 0, &gserr);
        EXPECT_EQ(gserr, "");
        return sheets;
    }
};

}  // namespace

// psnup -2: both pages on one sheet, each turned a quarter and scaled
// into its half.  Every black pixel of the sheet, taken back through the
// placement psnup wrote for its page, falls on ink of that page, and the
// ink of each half spans what its page spans.
TEST_F(Rearranged, TwoUpPutsEachPageInItsHalf)
{
    std::string ps;
    std::vector<Pbm> sheets = tool("psnup -q -2", &ps);
    ASSERT_EQ(sheets.size(), 1u);
    const Pbm &sheet = sheets[0];
    ASSERT_EQ(sheet.height, 11 * dpi);

    std::regex place("\n([0-9.]+) ([0-9.]+) translate\n90 rotate\n([0-9.]+) dup scale\n");
    std::vector<Placement> at;
    for (std::sregex_iterator m(ps.begin(), ps.end(), place), end; m != end; ++m)
        at.push_back({std::stod((*m)[1]), std::stod((*m)[2]), std::stod((*m)[3])});
    ASSERT_EQ(at.size(), 2u) << "psnup placed the pages differently";

    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE("page " + std::to_string(k + 1));
        const Placement &p = at[k];
        // The sheet's half (in points from the bottom) that holds the page.
        double lo = p.ty, hi = p.ty + 396;
        Box mapped;
        long ink = 0, strays = 0;
        for (int Y = 0; Y < sheet.height; Y++)
            for (int X = 0; X < sheet.width; X++) {
                if (!sheet.at(X, Y))
                    continue;
                double u = (X + 0.5) * 72 / dpi, v = 792 - (Y + 0.5) * 72 / dpi;
                if (v < lo || v >= hi)
                    continue;
                // Back from the sheet: u = tx - s y, v = ty + s x.
                double x = (v - p.ty) / p.scale, y = (p.tx - u) / p.scale;
                int px = (int)std::floor(x * dpi / 72), py = (int)std::floor((792 - y) * dpi / 72);
                ink++;
                mapped.add(px, py);
                strays += !inknear(pages[k], px, py, 2);
            }
        EXPECT_GT(ink, pages[k].count() / 5) << "the half holds too little ink";
        EXPECT_EQ(strays, 0) << "of " << ink << " black pixels";
        Box want = inkbox(pages[k]);
        EXPECT_TRUE(mapped.near(want, 3)) << show(mapped) << " against " << show(want);
    }
}

// psbook and pstops only reorder (and pad) the pages: every page prints
// with exactly its own pixels.
TEST_F(Rearranged, BookletAndReorderKeepEveryPage)
{
    struct Case {
        const char *cmd;
        std::vector<int> order;     // page printed on each sheet, -1 blank
    } cases[] = {
        {"psbook -q", {-1, 0, 1, -1}},
        {"pstops -q 2:1,0", {1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cmd);
        std::vector<Pbm> sheets = tool(c.cmd);
        ASSERT_EQ(sheets.size(), c.order.size());
        for (size_t i = 0; i < sheets.size(); i++) {
            if (c.order[i] < 0)
                EXPECT_EQ(sheets[i].count(), 0) << "sheet " << i + 1;
            else
                EXPECT_EQ(pbmdiff(sheets[i], pages[c.order[i]]), "") << "sheet " << i + 1;
        }
    }
}

// Requests to the device (paper, copies, manual feed) reset the graphics
// state, so they must all be made before the first page opens: a tool
// that sets up each page's placement would lose it otherwise.  A trap
// put around the document reports any request made once a page has
// begun, and the requests still reach the device.
TEST(DeviceRequests, ComeBeforeTheFirstPage)
{
    const std::string trap =
        "%!\n/inpage false def\n"
        "/setpagedevice {inpage {(device request inside a page) = flush} if\n"
        " systemdict /setpagedevice get exec} bind def\n";
    const std::string pagewatch =
        "TeXDict begin /realbop /bop load def\n"
        "/bop {userdict /inpage true put realbop} def end\n";
    struct Case {
        std::vector<std::string> args;
        size_t sheets;
        int width, height;
    } cases[] = {
        {{"-T", "5in,7in"}, 2, 500, 700},
        {{"-t", "landscape"}, 2, 850, 1100},
        {{"-c", "2"}, 4, 850, 1100},
        {{"-m", "-T", "5in,7in"}, 2, 500, 700},
        {{"-S", "1", "-t", "landscape", "-T", "7in,5in"}, 2, 500, 700},
    };
    TempDir t;
    writepages(t / "two.dvi");
    for (const Case &c : cases) {
        std::string label;
        for (const std::string &a : c.args)
            label += a + " ";
        SCOPED_TRACE(label);
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), {"-q", "-o", t / "doc.ps"});
        args.push_back(t / "two.dvi");
        RunResult r = runtrovix(args, t.path);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string ps = readfile(t / "doc.ps");
        size_t prolog = ps.find("%%EndProlog\n");
        ASSERT_NE(prolog, std::string::npos);
        ps.insert(prolog + 12, pagewatch);
        writefile(t / "trapped.ps", trap + ps);
        std::string gserr;
        std::vector<Pbm> sheets = renderps(t / "trapped.ps", dpi, 0, &gserr);
        EXPECT_EQ(gserr, "");
        ASSERT_EQ(sheets.size(), c.sheets);
        EXPECT_EQ(sheets[0].width, c.width);
        EXPECT_EQ(sheets[0].height, c.height);
        EXPECT_GT(sheets[0].count(), 0);
    }
}

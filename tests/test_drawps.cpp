// Graphics specials: the page code each command writes, its reports, and
// what Ghostscript draws from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dvi/dopage.h"
#include "dvi/prescan.h"
#include "output/output.h"
#include "run/trovix.h"
#include "specials/drawps.h"
#include "support/dviwriter.h"
#include "support/outcapture.h"
#include "support/refrender.h"
#include "support/runner.h"
#include "support/settings.h"

namespace {

struct Drawn {
    std::string code, err;
};

// Runs the specials one after the other, each as the dispatcher hands it
// over, at 300 dpi with the current point at (100, 200).  Line ends in
// the code are turned into blanks: the layout is the primitives' concern.
Drawn draw(const std::vector<std::string> &specials, bool layout = false)
{
    initialize();                               // 300 dpi
    setunits(25400000, 473628672, 1000);
    setpagepos(100, 200);
    OutCapture out;
    ::testing::internal::CaptureStderr();
    for (std::string s : specials) {
        std::string cmd = s.substr(0, 2), rest = s.size() > 2 ? s.substr(3) : "";
        char *p = &rest[0];
        if (cmd == "pn") setPenSize(p);
        else if (cmd == "pa") addPath(p);
        else if (s == "fp") flushPath(0);
        else if (s == "ip") flushPath(1);
        else if (cmd == "da") flushDashed(p, 0);
        else if (cmd == "dt") flushDashed(p, 1);
        else if (cmd == "sp") flushSpline(p);
        else if (cmd == "ar") arc(p, 0);
        else if (cmd == "ia") arc(p, 1);
        else if (cmd == "sh") shadeLast(p);
        else if (s == "wh") whitenLast();
        else if (s == "bk") blackenLast();
        else if (cmd == "tx") SetShade(p);
        else ADD_FAILURE() << "no such command: " << s;
    }
    Drawn d;
    d.err = ::testing::internal::GetCapturedStderr();
    d.code = out.text();
    if (!layout)
        std::replace(d.code.begin(), d.code.end(), '\n', ' ');
    return d;
}

const std::vector<std::string> square = {"pa 0 0", "pa 1000 0", "pa 1000 1000", "pa 0 1000",
                                         "pa 0 0"};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<std::string> tokens(const std::string &s)
{
    std::vector<std::string> t;
    size_t at = 0;
    while ((at = s.find_first_not_of(" \n", at)) != std::string::npos) {
        size_t end = s.find_first_of(" \n", at);
        t.push_back(s.substr(at, end - at));
        at = end;
    }
    return t;
}

size_t count(const std::string &s, const std::string &what)
{
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
        n++;
    return n;
}

}  // namespace

TEST(Drawps, PageCodeOfEachCommand)
{
    const std::string sq = "np 100 200 a 400 200 li 400 500 li 100 500 li closepath";
    struct Case {
        const char *what;
        std::vector<std::string> specials;
        std::string code;
    } cases[] = {
        {"pen width truncates", {"pn 8"}, "2 setlinewidth"},
        {"closed polyline", with(square, {"fp"}), sq + " rs"},
        {"shaded: filled, then stroked", with({"sh 0.5"}, with(square, {"fp"})),
         "0.500 setgray " + sq + " fil 0 setgray " + sq + " rs"},
        {"shaded and invisible: only filled", with({"bk"}, with(square, {"ip"})),
         "0 setgray " + sq + " fil 0 setgray"},
        {"invisible without shading", with(square, {"ip"}), ""},
        {"open polyline", {"pa 0 0", "pa 1000 0", "pa 1000 1000", "fp"},
         "np 100 200 a 400 200 li 400 500 li rs"},
        {"a dash fitted to a 100-pixel segment", {"pa 0 0", "pa 334 0", "da 0.034"},
         "np [ 9.09 ] 0 setdash 100 200 a 200 200 li rs [] 0 setdash [] 0 setdash"},
        {"dots of the pen's size", {"pn 10", "pa 0 0", "pa 1000 0", "dt 0.1"},
         "3 setlinewidth np [ 0 30.00 ] 0 setdash 100 200 a 400 200 li rs [] 0 setdash [] 0 setdash"},
        {"spline of two points", {"pa 0 0", "pa 1000 500", "sp"},
         "np 100 200 a 150 75 rl 400 350 li rs"},
        {"spline pieces", {"pa 0 0", "pa 1000 0", "pa 1000 1000", "sp"},
         "np 100 200 a 150 0 rl 100 0 150 50 150 150 rc 400 500 li rs"},
        {"dashed spline", {"pa 0 0", "pa 1000 0", "sp 0.1"},
         "[ 30 ] 0 setdash np 100 200 a 150 0 rl 400 200 li rs [] 0 setdash"},
        {"full circle", {"ar 0 0 500 500 0 6.28318530716"}, "np 100 200 150 0.00 360.00 arc rs"},
        {"invisible circle", {"ia 0 0 500 500 0 6.28318530716"}, ""},
        {"filled ellipse", {"sh", "ia 1000 0 500 250 0 3.14159265358"},
         "0.500 setgray np 400 200 150 75 0.00 180.00 ellipse fil 0 setgray"},
        {"no sweep: a one-pixel dot", {"ar 0 0 1000 1000 0 0"}, "np 400 200 a 401 201 li rs"},
        {"shade levels", {"sh 1", "sh 0", "sh", "wh"},
         "0.000 setgray 1.000 setgray 1.000 setgray 1 setgray"},
        {"texture: half the bits set", {"tx 0F", "sh"}, "0.500 setgray"},
        {"texture: a quarter set", {"tx 8 1", "sh"}, "0.750 setgray"},
        {"texture without digits keeps the level", {"sh 0.25", "tx ", "sh"}, "0.750 setgray 0.750 setgray"},
        {"a path of no length: a dot of the round pen", {"pa 0 0", "pa 0 0", "fp"},
         "np 100 200 a closepath rs"},
        // Values that would stop the printer come out in its range.
        {"arc swept more than a turn: one turn", {"ar 0 0 500 500 0 1e8"},
         "np 100 200 150 0.00 360.00 arc rs"},
        {"arc angle beyond single precision's degrees", {"ar 0 0 500 500 0 1e38"},
         "np 100 200 150 0.00 360.00 arc rs"},
        {"arc starting two turns on", {"ar 0 0 500 500 12.5663706144 14.1371669412"},
         "np 100 200 150 0.00 90.00 arc rs"},
        {"spline dash below a pixel", {"pa 0 0", "pa 1000 0", "sp 0.003"},
         "[ 1 ] 0 setdash np 100 200 a 150 0 rl 400 200 li rs [] 0 setdash"},
        {"spline dots closer than a pixel", {"pa 0 0", "pa 1000 0", "sp -0.003"},
         "[ 0 1 ] 0 setdash np 100 200 a 150 0 rl 400 200 li rs [] 0 setdash"},
        {"negative pen: none, and dots of no length", {"pn -10", "pa 0 0", "pa 1000 0", "dt 0.1"},
         "0 setlinewidth np [ 0 30.00 ] 0 setdash 100 200 a 400 200 li rs [] 0 setdash [] 0 setdash"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.code, draw(c.specials).code) << c.what;
    EXPECT_EQ(sq + " rs", draw(with(square, {"fp"}), true).code);
}

TEST(Drawps, ReportsAndWhatTheyLeave)
{
    struct Case {
        const char *what;
        std::vector<std::string> specials;
        std::string code, report;
        size_t times;
    } cases[] = {
        {"bad pen", {"pn x", "pa 0 0", "pa 1000 0", "fp"}, "np 100 200 a 400 200 li rs",
         "Illegal .ps command format", 1},
        {"one point: reported by the fill pass and the dashing", {"pa 0 0", "da 0.1"},
         "", "Path less than 2 points - ignored", 2},
        {"dash length not a number: path kept", {"pa 0 0", "pa 1000 0", "da x", "fp"},
         "np 100 200 a 400 200 li rs", "Illegal format for dotted/dashed line", 1},
        {"dash length zero: path kept", {"pa 0 0", "pa 1000 0", "dt 0", "fp"},
         "np 100 200 a 400 200 li rs", "Length of dash/dot cannot be negative", 1},
        {"spline format: path kept", {"pa 0 0", "pa 1000 0", "sp x", "fp"},
         "np 100 200 a 400 200 li rs", "Illegal format for dotted/dashed spline", 1},
        {"spline of one point: path kept", {"pa 0 0", "sp", "pa 1000 0", "fp"},
         "np 100 200 a 400 200 li rs", "Spline less than two points - ignored", 1},
        {"arc with five numbers", {"ar 0 0 500 500 0"}, "", "Illegal arc parameters", 1},
        {"arc angle not finite", {"ar 0 0 500 500 0 inf"}, "", "Illegal arc parameters", 1},
        {"shade level out of range keeps the last", {"sh 0.25", "sh 2"},
         "0.750 setgray 0.750 setgray", "Invalid shade level", 1},
        {"shade level not a number", {"sh x"}, "0.500 setgray", "Illegal format for shade level", 1},
        {"texture character", {"tx 0Fg", "sh"}, "0.500 setgray", "Invalid character in .tx pattern", 1},
        {"non-closed fill is closed",
         {"sh 1", "pa 0 0", "pa 1000 0", "pa 1000 1000", "ip"},
         "0.000 setgray np 100 200 a 400 200 li 400 500 li closepath fil 0 setgray",
         "Attempt to fill a non-closed path", 1},
    };
    for (const Case &c : cases) {
        Drawn drawn = draw(c.specials);
        EXPECT_EQ(c.code, drawn.code) << c.what;
        EXPECT_EQ(c.times, count(drawn.err, c.report)) << c.what << "\n" << drawn.err;
    }
    Drawn open = draw({"sh 1", "pa 0 0", "pa 1000 0", "pa 1000 1000", "ip"});
    EXPECT_NE(open.err.find("\tfirst point: x=0, y=0; last point: x=1000, y=1000\n"), std::string::npos);
}

// With a vertical resolution of its own the vertical radius is taken in
// vertical pixels, and a circle stays round on paper.
TEST(Drawps, CircleOnAnUnevenDevice)
{
    initialize();
    useoptions({"-Y600"});
    setunits(25400000, 473628672, 1000);
    setpagepos(100, 200);
    OutCapture out;
    std::string s = " 0 1000 500 500 0 6.28318530716";
    arc(&s[0], 0);
    EXPECT_EQ("np 100 800 150 300 0.00 360.00 ellipse rs", out.text());
    useoptions({"-Y300"});
}

// Numbers far beyond any page are held a million pixels out.
TEST(Drawps, HugeNumbersAreHeld)
{
    Drawn drawn = draw({"pa 99999999999 -99999999999", "pa 0 0", "fp", "pn 99999999999999",
                    "ar 0 0 99999999999 99999999999 0 1"});
    EXPECT_EQ("np 1000000 -999800 a 100 200 li rs 1000000 setlinewidth np 100 200 1000000 0.00 57.30 arc rs",
              drawn.code);
}

// A fatal report closes the document; here there is none to close.
void drawfatal(const std::vector<std::string> &specials)
{
    useoutput(nullptr);
    resetdrawps();
    for (std::string s : specials)
        addPath(&s[2]);
}

TEST(DrawpsDeath, PathLimits)
{
    std::vector<std::string> full;
    for (int i = 0; i < 599; i++)
        full.push_back("pa " + std::to_string(i) + " 0");
    std::vector<std::string> t = tokens(draw(with(full, {"fp"})).code);
    EXPECT_EQ(598, std::count(t.begin(), t.end(), "li"));
    EXPECT_EXIT(drawfatal(with(full, {"pa 0 0"})), ::testing::ExitedWithCode(1), "! Too many points");
    EXPECT_EXIT(drawfatal({"pa 10"}), ::testing::ExitedWithCode(1), "! Malformed path expression");
}

// --- On paper ------------------------------------------------------------------

namespace {

const std::string fontdir = std::string(TROVIX_DATA_ROOT) + "/pixel.lj/f.p";

struct Paper {
    Pbm page, text;                 // as printed, and the text alone
    std::vector<RefSpecial> specials;
};

// Converts and prints a one-page DVI file at 300 dpi; the reference
// renderer gives the text's pixels and where each special stands.
Paper print(const std::string &dvi, const std::string &pkdir, const std::vector<std::string> &args = {})
{
    Paper p;
    TempDir t;
    std::vector<std::string> a = {"-o", t / "out.ps"};
    a.insert(a.end(), args.begin(), args.end());
    a.push_back(dvi);
    RunResult r = runtrovix(a, t.path);
    EXPECT_EQ(writtenstatus(r.err), r.status) << r.err;
    std::string gserr;
    std::vector<Pbm> pages = renderps(t / "out.ps", 300, 0, &gserr);
    EXPECT_EQ(std::string::npos, gserr.find("Error")) << gserr;
    RefOptions o;
    o.pkdir = pkdir;
    o.specials = &p.specials;
    if (args.size() == 2 && args[1] == "a4")
        o.paperw = 39158280, o.paperh = 55380996;
    std::vector<Pbm> want = refrender(dvi, o);
    EXPECT_EQ(1u, pages.size());
    EXPECT_EQ(1u, want.size());
    if (!pages.empty() && !want.empty()) {
        p.page = pages[0];
        p.text = want[0];
    }
    return p;
}

struct Box {
    int x0, y0, x1, y1;             // inclusive, paper pixels
    bool has(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    Box grown(int n) const { return {x0 - n, y0 - n, x1 + n, y1 + n}; }
};

bool ink(const Pbm &p, int x, int y)
{
    return x >= 0 && y >= 0 && x < p.width && y < p.height && p.at(x, y);
}

// Within the box, every pixel whose centre lies at most `in` from the
// shape (dist <= 0 on it) must be black, and every one at `out` or more
// white.
void expectshape(const Pbm &p, const Box &b, double (*dist)(double, double, const double *),
                 const double *shape, double in, double out, const char *what)
{
    int wrong = 0;
    std::string first;
    for (int y = b.y0; y <= b.y1; y++)
        for (int x = b.x0; x <= b.x1; x++) {
            double d = dist(x + 0.5, y + 0.5, shape);
            if ((d <= in && !ink(p, x, y)) || (d >= out && ink(p, x, y))) {
                if (!wrong++)
                    first = std::to_string(x) + "," + std::to_string(y);
                }
        }
    EXPECT_EQ(0, wrong) << what << ": first wrong pixel at " << first;
}

// Distance from the outline of the rectangle s = {x0, y0, x1, y1}, less
// half the pen s[4].
double outline(double x, double y, const double *s)
{
    double dx = std::max({s[0] - x, x - s[2], 0.0}), dy = std::max({s[1] - y, y - s[3], 0.0});
    double outside = std::hypot(dx, dy);
    double inside = std::min({x - s[0], s[2] - x, y - s[1], s[3] - y});
    return (outside > 0 ? outside : inside) - s[4] / 2;
}

// Distance from a disc s = {cx, cy, r}: negative inside.
double disc(double x, double y, const double *s)
{
    return std::hypot(x - s[0], y - s[1]) - s[2];
}

// Text pixels stay where the reference puts them outside the boxes.
void expecttext(const Paper &p, const std::vector<Box> &shapes)
{
    ASSERT_EQ(p.page.width, p.text.width);
    ASSERT_EQ(p.page.height, p.text.height);
    long wrong = 0, text = 0;
    for (int y = 0; y < p.page.height; y++)
        for (int x = 0; x < p.page.width; x++) {
            bool inshape = false;
            for (const Box &b : shapes)
                inshape |= b.has(x, y);
            if (inshape)
                continue;
            text += p.text.at(x, y);
            wrong += p.page.at(x, y) != p.text.at(x, y);
        }
    EXPECT_GT(text, 0);
    EXPECT_EQ(0, wrong);
}

}  // namespace

// Shapes drawn between two characters land on their pixels, and the
// characters after them stay where they belong: drawing leaves the
// current point of the text alone.
TEST(DrawpsPixels, ShapesOnTheirPixels)
{
    TempDir t;
    DviWriter dvi;
    dvi.pre().bop(1).fontdef(0, "cmr10").font(0).text("A");
    for (const char *s : {"pn 10", "pa 0 1000", "pa 1000 1000", "pa 1000 2000", "pa 0 2000", "pa 0 1000",
                          "fp", "sh 1", "ia 2000 1500 300 300 0 6.28319",
                          "ar 3500 1500 500 250 0 6.28319", "pa 0 2500", "pa 1000 2500", "da 0.1"})
        dvi.special(s);
    dvi.text("B").down(dvi_in(3)).text("C").eop().post();
    dvi.save(t / "shapes.dvi");
    Paper p = print(t / "shapes.dvi", fontdir);
    ASSERT_EQ(13u, p.specials.size());
    int ox = 300 + p.specials[0].hh, oy = 300 + p.specials[0].vv;

    double square[] = {(double)ox, oy + 300.0, ox + 300.0, oy + 600.0, 3};
    Box sqbox{ox - 6, oy + 294, ox + 306, oy + 606};
    expectshape(p.page, sqbox, outline, square, -0.6, 1.0, "square");

    double round[] = {ox + 600.0, oy + 450.0, 90};
    Box discbox{ox + 505, oy + 355, ox + 695, oy + 545};
    expectshape(p.page, discbox, disc, round, -1.0, 1.0, "disc");

    // The ellipse: ink on it all round, none well inside or outside.
    double cx = ox + 1050.0, cy = oy + 450.0;
    Box ellbox{ox + 895, oy + 370, ox + 1205, oy + 530};
    for (int k = 0; k < 64; k++) {
        double a = k * M_PI / 32;
        int x = (int)std::floor(cx + 150 * std::cos(a)), y = (int)std::floor(cy + 75 * std::sin(a));
        EXPECT_TRUE(ink(p.page, x, y) || ink(p.page, x - 1, y) || ink(p.page, x, y - 1) ||
                    ink(p.page, x - 1, y - 1)) << "ellipse at " << x << "," << y;
    }
    for (int y = ellbox.y0; y <= ellbox.y1; y++)
        for (int x = ellbox.x0; x <= ellbox.x1; x++) {
            double f = std::hypot((x + 0.5 - cx) / 150, (y + 0.5 - cy) / 75);
            if (f < 0.9 || f > 1.1) {
                EXPECT_FALSE(ink(p.page, x, y)) << "ellipse ink off the curve at " << x << "," << y;
            }
        }

    // 300 pixels dashed at 30: 11 dashes of 300/11 pixels, the first
    // and the last at the ends; the round pen's caps lengthen each dash
    // by half the pen (1.5 pixels) at both ends.
    int dy = oy + 750;
    Box dashbox{ox - 5, dy - 4, ox + 305, dy + 4};
    double period = 600.0 / 11, cap = 1.5;
    for (int x = ox; x < ox + 300; x++) {
        double phase = std::fmod(x + 0.5 - ox, period);
        if (phase > 1 && phase < period / 2 - 1) {
            EXPECT_TRUE(ink(p.page, x, dy)) << "dash missing at " << x;
        } else if (phase > period / 2 + cap + 1 && phase < period - cap - 1) {
            EXPECT_FALSE(ink(p.page, x, dy)) << "gap inked at " << x;
        }
    }
    expecttext(p, {sqbox, discbox, ellbox, dashbox});
}

// The pen is round: a path of no length, as pic draws its dots, prints a
// disc of the pen's size, and a dotted line is a row of such discs.
// Values that no printer takes (huge angles, dashes below a pixel, a
// negative pen) print without a PostScript error.
TEST(DrawpsPixels, RoundPenDots)
{
    TempDir t;
    DviWriter dvi;
    dvi.pre().bop(1).fontdef(0, "cmr10").font(0).text("A");
    for (const char *s : {"pn 30", "pa 0 1000", "pa 0 1000", "fp", "pa 1000 1000", "pa 1000 1000", "fp",
                          "pa 0 2000", "pa 1000 2000", "dt 0.2", "ar 0 0 100 100 0 1e38",
                          "ar 0 0 100 100 1e38 0", "pa 0 0", "pa 100 0", "sp 0.001", "sp -0.001",
                          "pn -10", "pa 0 0", "pa 100 0", "dt 0.01"})
        dvi.special(s);
    dvi.eop().post();
    dvi.save(t / "dots.dvi");
    Paper p = print(t / "dots.dvi", fontdir);
    ASSERT_EQ(20u, p.specials.size());
    int ox = 300 + p.specials[0].hh, oy = 300 + p.specials[0].vv;
    // A pen of 9 pixels: discs of radius 4.5 on the points.
    for (int k = 0; k < 2; k++) {
        double dot[] = {ox + 300.0 * k, oy + 300.0, 4.5};
        Box b{ox + 300 * k - 8, oy + 292, ox + 300 * k + 8, oy + 308};
        expectshape(p.page, b, disc, dot, -0.8, 0.8, k ? "second dot" : "first dot");
    }
    // 300 pixels dotted at 60: six discs, at both ends and every 60.
    for (int k = 0; k <= 5; k++) {
        double dot[] = {ox + 60.0 * k, oy + 600.0, 4.5};
        Box b{ox + 60 * k - 8, oy + 592, ox + 60 * k + 8, oy + 608};
        expectshape(p.page, b, disc, dot, -0.8, 0.8, ("dot " + std::to_string(k)).c_str());
    }
    EXPECT_FALSE(ink(p.page, ox + 30, oy + 600)) << "between two dots";
}

namespace {

// A shape that a drawing special makes, found by following the specials
// as a reader of them would: its box on paper and what it is.
struct Shape {
    Box box;
    std::string kind;               // "path", "circle", "ellipse"
    int level = -1;                 // fill: percent of black, -1 none
    double cx = 0, cy = 0, r = 0;   // circles
    bool full = false;              // the whole way round
};

std::vector<Shape> shapesof(const std::vector<RefSpecial> &specials)
{
    std::vector<Shape> shapes;
    std::vector<std::pair<long, long>> path;
    int pen = 2, fill = -1;
    auto px = [](long milli) { return (int)(milli * 300 / 1000); };
    for (const RefSpecial &s : specials) {
        const std::string &t = s.text;
        int ox = 300 + s.hh, oy = 300 + s.vv;
        long a = 0, b = 0, c = 0, d = 0;
        double level = 0.5, a0 = 0, a1 = 0;
        if (sscanf(t.c_str(), "pn %ld", &a) == 1) {
            pen = px(a);
        } else if (sscanf(t.c_str(), "pa %ld %ld", &a, &b) == 2) {
            path.push_back({a, b});
        } else if (t == "sh" || sscanf(t.c_str(), "sh %lf", &level) == 1) {
            fill = (int)(level * 100 + 0.5);
        } else if (t == "fp" || t == "ip" || t == "sp" || t.compare(0, 3, "da ") == 0) {
            Shape sh;
            sh.kind = "path";
            sh.box = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
            for (auto &p : path) {
                int x = ox + px(p.first), y = oy + px(p.second);
                sh.box = {std::min(sh.box.x0, x), std::min(sh.box.y0, y), std::max(sh.box.x1, x),
                          std::max(sh.box.y1, y)};
            }
            sh.box = sh.box.grown(pen / 2 + 2);
            sh.level = fill;
            fill = -1;
            path.clear();
            shapes.push_back(sh);
        } else if (sscanf(t.c_str(), "%*2s %ld %ld %ld %ld %lf %lf", &a, &b, &c, &d, &a0, &a1) == 6 &&
                   (t[0] == 'a' || t[0] == 'i')) {
            Shape sh;
            sh.full = a1 - a0 > 6.28;
            sh.kind = c == d ? "circle" : "ellipse";
            sh.cx = ox + px(a);
            sh.cy = oy + px(b);
            sh.r = px(c);
            sh.box = Box{(int)sh.cx - px(c), (int)sh.cy - px(d), (int)sh.cx + px(c), (int)sh.cy + px(d)}
                         .grown(pen / 2 + 2);
            sh.level = fill;
            fill = -1;
            shapes.push_back(sh);
        }
    }
    return shapes;
}

}  // namespace

// A page made by troff: lines, circles, an ellipse, an arc, a spline and
// shaded fills, among text.  All ink is text or inside a shape's box,
// every shape inks its box, circles are inked at their radius, and
// black fills are black throughout.
TEST(DrawpsPixels, TroffDrawingPage)
{
    // The title's font size has no bitmaps; its widths come from the same
    // font at the size there is.
    TempDir fonts;
    for (const char *f : {"cmr10", "cmti10", "cmbx10", "cmtt10", "cmmi10"})
        copyfile_to(fontdir + "/" + f + ".300pk", fonts / (std::string(f) + ".300pk"));
    copyfile_to(fontdir + "/cmbx10.300pk", fonts / "cmbx10.360pk");
    Paper p = print(testdata("dvi/drawing.dvi"), fonts.path, {"-t", "a4"});
    std::vector<Shape> shapes = shapesof(p.specials);
    ASSERT_EQ(11u, shapes.size());
    std::vector<Box> boxes;
    for (const Shape &s : shapes)
        boxes.push_back(s.box);
    ASSERT_EQ(p.page.width, p.text.width);
    ASSERT_EQ(p.page.height, p.text.height);

    long stray = 0;
    std::vector<long> inked(shapes.size());
    for (int y = 0; y < p.page.height; y++)
        for (int x = 0; x < p.page.width; x++) {
            if (!p.page.at(x, y) || p.text.at(x, y))
                continue;
            bool in = false;
            for (size_t i = 0; i < shapes.size(); i++)
                if (shapes[i].box.has(x, y)) {
                    inked[i]++;
                    in = true;
                }
            stray += !in;
        }
    EXPECT_EQ(0, stray) << "ink outside the text and the shapes";
    int circles = 0, blackfills = 0;
    for (size_t i = 0; i < shapes.size(); i++) {
        const Shape &s = shapes[i];
        SCOPED_TRACE("shape " + std::to_string(i) + " " + s.kind);
        const Box &b = s.box;
        long area = (long)(b.x1 - b.x0 + 1) * (b.y1 - b.y0 + 1);
        EXPECT_GT(inked[i], 0);
        if (s.kind == "circle" && s.level < 0) {
            circles++;
            int onring = 0;
            for (int k = 0; k < 32; k++) {
                double a = k * M_PI / 16;
                int x = (int)std::floor(s.cx + s.r * std::cos(a));
                int y = (int)std::floor(s.cy + s.r * std::sin(a));
                bool found = false;
                for (int dy = -2; dy <= 2; dy++)
                    for (int dx = -2; dx <= 2; dx++)
                        found |= ink(p.page, x + dx, y + dy);
                onring += found;
            }
            // A full circle is inked all round, with nothing inside; the
            // quarter arc on its quarter.
            EXPECT_GE(onring, s.full ? 32 : 8);
            for (int y = b.y0; s.full && y <= b.y1; y++)
                for (int x = b.x0; x <= b.x1; x++)
                    if (std::hypot(x + 0.5 - s.cx, y + 0.5 - s.cy) < s.r - 6 && !p.text.at(x, y)) {
                        EXPECT_FALSE(p.page.at(x, y)) << "inside the circle at " << x << "," << y;
                    }
        }
        if (s.level == 100) {
            blackfills++;
            Box in = b.grown(-(b.x1 - b.x0) / 5);
            for (int y = in.y0; y <= in.y1; y++)
                for (int x = in.x0; x <= in.x1; x++)
                    EXPECT_TRUE(p.page.at(x, y)) << "fill missing at " << x << "," << y;
        } else if (s.level > 0) {
            EXPECT_GT(inked[i] * 2, area) << "a dark fill is mostly ink";
        }
    }
    EXPECT_EQ(2, circles);
    EXPECT_EQ(3, blackfills);
}

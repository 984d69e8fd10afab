// Figures and colour on the printed page: where figure specials put their
// figures and at what size, figures as real producers write them, and
// real documents with graphics and colour, all printed by Ghostscript.
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/dviwriter.h"
#include "support/inkbox.h"
#include "support/runner.h"

namespace {

bool black(const Pbm &p, int x, int y) { return p.at(x, y); }

std::string str(const Box &b)
{
    return std::to_string(b.x0) + "," + std::to_string(b.y0) + " - " + std::to_string(b.x1) +
           "," + std::to_string(b.y1);
}

// Within two pixels of the wanted corners (last pixel inclusive).
void expectbox(const Box &got, int x0, int y0, int x1, int y1)
{
    EXPECT_TRUE(std::abs(got.x0 - x0) <= 2 && std::abs(got.y0 - y0) <= 2 &&
                std::abs(got.x1 - x1) <= 2 && std::abs(got.y1 - y1) <= 2)
        << "ink " << str(got) << ", wanted " << x0 << "," << y0 << " - " << x1 << "," << y1;
}

// A one-page document: the specials at one inch right and down from the
// origin (pixel 600, 600 of the paper at 300 dpi), then a rule 1/10 inch
// square at 5 inches down from the origin, as a mark that the page went on.
std::string onepage(TempDir &t, const std::vector<std::string> &specials)
{
    DviWriter d;
    d.pre().bop(1).push().right(dvi_in(1)).down(dvi_in(1));
    for (const std::string &s : specials)
        d.special(s);
    d.pop().down(dvi_in(5)).rule(dvi_in(0.1), dvi_in(0.1)).eop().post();
    d.save(t / "doc.dvi");
    return t / "doc.dvi";
}

struct Printed {
    RunResult run;
    std::string ps, gserr;
    std::vector<Pbm> pages;
};

// With seconds, a run that takes longer is stopped (exit status 124).
Printed print(TempDir &t, const std::string &dvi, std::vector<std::string> args = {},
              int seconds = 0, const std::string &dir = "")
{
    args.insert(args.begin(), {"-q", "-o", t / "out.ps"});
    args.push_back(dvi);
    Printed p;
    if (seconds)
        args.insert(args.begin(), {std::to_string(seconds), TROVIX_BINARY});
    p.run = runprogram(seconds ? "/usr/bin/timeout" : TROVIX_BINARY, args,
                       dir.empty() ? t.path : dir);
    if (access((t / "out.ps").c_str(), F_OK) == 0) {
        p.ps = readfile(t / "out.ps");
        p.pages = renderps(t / "out.ps", 300, 0, &p.gserr);
    }
    return p;
}

// The mark rule: 31 pixels square with its lower-left corner at (0, 1500)
// of the page, (300, 1800) of the paper.
void expectmark(const Printed &p)
{
    ASSERT_EQ(p.pages.size(), 1u) << p.gserr;
    expectbox(inkof(p.pages[0], black, 0, 1700), 300, 1770, 330, 1800);
}

const char box[] = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 36\n0 0 72 36 rectfill\n";
const char bigbox[] = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 36\n0 0 144 72 rectfill\n";

}  // namespace

// The figure's bounding box lands with its lower-left corner at the
// special's position, at the size, angle and offset the keywords ask.
TEST(Figures, PlacementAndSize)
{
    const std::string bb = "psfile=box.eps llx=0 lly=0 urx=72 ury=36";
    const std::string idiom = "ps: currentpoint currentpoint translate 0.5 0.5 scale neg exch "
                              "neg exch translate";
    struct Case {
        std::vector<std::string> specials;
        std::vector<std::string> args;
        int x0, y0, x1, y1;
    } cases[] = {
        {{bb}, {}, 600, 450, 899, 599},
        {{bb + " rwi=1440"}, {}, 600, 300, 1199, 599},
        {{bb + " rhi=720"}, {}, 600, 300, 1199, 599},
        {{bb + " rwi=720 rhi=720"}, {}, 600, 300, 899, 599},
        {{"PSfile=box.eps LLX=0 lly=0 Urx=72 URY=36 RWi=1440"}, {}, 600, 300, 1199, 599},
        {{"psfile=box.eps hscale=200 vscale=50"}, {}, 600, 525, 1199, 599},
        {{"box.eps hoffset=72 voffset=-36"}, {}, 900, 600, 1199, 749},
        {{bb + " angle=90"}, {}, 450, 300, 599, 599},
        {{"psfile=bigbox.eps llx=0 lly=0 urx=72 ury=36 clip"}, {}, 600, 450, 899, 599},
        {{"psfile=bigbox.eps llx=0 lly=0 urx=72 ury=36"}, {}, 600, 300, 1199, 599},
        {{"\" 0 0 72 36 rectfill"}, {}, 600, 450, 899, 599},
        {{idiom, bb}, {}, 600, 525, 749, 599},
        // Magnified, the position and the figure double.
        {{bb}, {"-x", "2000"}, 900, 600, 1499, 899},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.specials.back() + (c.args.empty() ? "" : " " + c.args[0]));
        TempDir t;
        writefile(t / "box.eps", box);
        writefile(t / "bigbox.eps", bigbox);
        Printed p = print(t, onepage(t, c.specials), c.args);
        ASSERT_EQ(p.run.status, 0) << p.run.err;
        ASSERT_EQ(p.pages.size(), 1u) << p.gserr;
        EXPECT_EQ(p.gserr, "");
        expectbox(inkof(p.pages[0], black, 0, 0, -1, 1000), c.x0, c.y0, c.x1, c.y1);
    }
}

// Figures as producers write them: they may lack a last line end, end
// lines with carriage returns, hold an end-of-file comment, a showpage or
// control-D of their own, ask for a page size, leave operands and
// dictionaries behind, or even take dictionaries of the page off the
// stack.  The page goes on intact.
TEST(Figures, UnrulyFiguresLeaveThePageIntact)
{
    const std::string head = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 36\n";
    struct Case {
        const char *what;
        std::string body;
    } cases[] = {
        {"no last line end", head + "0 0 72 36 rectfill % the end"},
        {"carriage returns", "%!PS-Adobe-3.0 EPSF-3.0\r%%BoundingBox: 0 0 72 36\r"
                             "0 0 72 36 rectfill\r% end\r"},
        {"its own end", head + "0 0 72 36 rectfill showpage\n%%EOF\n\x04"},
        {"leftovers", head + "/Helvetica findfont 1 (two) [3] 10 dict begin userdict begin\n"
                             "0 0 72 36 rectfill\n"},
        {"too many ends", head + "0 0 72 36 rectfill end end\n"},
        {"its own save", head + "save 0 0 72 36 rectfill\n"},
        {"its own page size", head + "<< /PageSize [100 100] >> setpagedevice\n"
                                     "0 0 72 36 rectfill\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        writefile(t / "fig.eps", c.body);
        Printed p = print(t, onepage(t, {"psfile=fig.eps llx=0 lly=0 urx=72 ury=36",
                                         "ps: 0 0 moveto"}));
        ASSERT_EQ(p.run.status, 0) << p.run.err;
        EXPECT_EQ(p.gserr, "");
        expectmark(p);
        expectbox(inkof(p.pages[0], black, 0, 0, -1, 1000), 600, 450, 899, 599);
    }
}

// The little-endian 32-bit numbers of a DOS EPS header.
std::string le32(uint32_t v)
{
    return std::string{(char)(v & 255), (char)((v >> 8) & 255), (char)((v >> 16) & 255),
                       (char)(v >> 24)};
}

// A DOS EPS file is copied as its PostScript section only, for figures and
// for header files alike; a header that points outside the file leaves the
// figure out with a report.
TEST(Figures, DosEpsHeader)
{
    const std::string ps = std::string(box) + "% last line\n";
    std::string preview = std::string("\0\x80\xff\r\n%!PS fake", 13) + std::string(200, '\x01');
    std::string dos = "\xC5\xD0\xD3\xC6" + le32(30) + le32((uint32_t)ps.size()) + le32(0) +
                      le32(0) + le32(30 + (uint32_t)ps.size()) + le32((uint32_t)preview.size()) +
                      "\xff\xff" + ps + preview;
    TempDir t;
    writefile(t / "dos.eps", dos);
    Printed p = print(t, onepage(t, {"psfile=dos.eps llx=0 lly=0 urx=72 ury=36"}),
                      {"-h", "dos.eps"});
    ASSERT_EQ(p.run.status, 0) << p.run.err;
    EXPECT_NE(p.ps.find("%%BeginDocument: dos.eps\n" + ps + "%%EndDocument\n"), std::string::npos);
    EXPECT_NE(p.ps.find("%%BeginProcSet: dos.eps\n" + ps + "%%EndProcSet\n"), std::string::npos);
    EXPECT_EQ(p.ps.find("fake"), std::string::npos);
    EXPECT_EQ(p.gserr.find("Error"), std::string::npos) << p.gserr;
    ASSERT_FALSE(p.pages.empty());
    expectbox(inkof(p.pages[0], black, 0, 0, -1, 1000), 600, 450, 899, 599);

    TempDir t2;
    writefile(t2 / "bad.eps", "\xC5\xD0\xD3\xC6" + le32(5000) + le32(10) + std::string(22, '\0'));
    p = print(t2, onepage(t2, {"psfile=bad.eps"}));
    ASSERT_EQ(p.run.status, 0) << p.run.err;
    EXPECT_NE(p.run.err.find("DOS EPS header of bad.eps points outside the file; left out"),
              std::string::npos);
    EXPECT_EQ(p.ps.find("%%BeginDocument"), std::string::npos);
    expectmark(p);
}

// Pictures and documents named as figures are reported and left out.
TEST(Figures, FilesThatAreNotPostScript)
{
    struct Case {
        const char *name;
        std::string data;
        const char *kind;
    } cases[] = {
        {"pic.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "a PNG picture"},
        {"doc.pdf", "%PDF-1.4\n1 0 obj\n<<>>\nendobj\n", "a PDF document"},
        {"pic.jpg", "\xFF\xD8\xFF\xE0\0\x10JFIF", "a JPEG picture"},
        {"data.bin", std::string("abc\0\x01\x02\x03 binary", 14), "binary data"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        writefile(t / c.name, c.data);
        Printed p = print(t, onepage(t, {std::string("psfile=") + c.name}));
        ASSERT_EQ(p.run.status, 0) << p.run.err;
        EXPECT_NE(p.run.err.find(std::string("Figure file ") + c.name + " is " + c.kind +
                                 ", not PostScript; left out"),
                  std::string::npos)
            << p.run.err;
        EXPECT_EQ(p.ps.find("%%BeginDocument"), std::string::npos);
        EXPECT_EQ(p.gserr, "");
        expectmark(p);
    }
    // A fragment without a header is PostScript all the same.
    TempDir t;
    writefile(t / "frag.ps", "0 0 72 36 rectfill\n");
    Printed p = print(t, onepage(t, {"psfile=frag.ps"}));
    EXPECT_NE(p.ps.find("%%BeginDocument: frag.ps\n0 0 72 36 rectfill\n"), std::string::npos);
}

// Binary sections are copied byte for byte, whatever carriage returns,
// control-D or comment-like lines they hold, also with -K; the text around
// them is converted as usual.
TEST(Figures, BinarySectionsAreCopiedUntouched)
{
    // A count covers the code that reads the data and the data.
    const std::string data("\r\n\r%x\n%%EOF\x04\0\xff\r", 15);
    const std::string section = "currentfile s readstring\r" + data;
    const std::string fig = "%!PS-Adobe-3.0 EPSF-3.0\r\n% comment\r\n/s 15 string def\r\n"
                            "%%BeginBinary: 40\r\n" + section + "\r\n%%EndBinary\r\npop pop\r\n"
                            "%%BeginData: 40 Binary Bytes\r\n" + section + "\n%%EndData\npop pop\n"
                            "%%BeginData: 1 Hex Lines\r\n% hex\r\n%%EndData\r\n"
                            "0 0 72 36 rectfill\r\n";
    for (bool dropcomments : {false, true}) {
        SCOPED_TRACE(dropcomments ? "-K" : "");
        TempDir t;
        writefile(t / "bin.eps", fig);
        std::vector<std::string> args;
        if (dropcomments)
            args.push_back("-K");
        Printed p = print(t, onepage(t, {"psfile=bin.eps llx=0 lly=0 urx=72 ury=36"}), args);
        ASSERT_EQ(p.run.status, 0) << p.run.err;
        std::string want = dropcomments
            ? "/s 15 string def\n" + section + "\npop pop\n" + section + "\npop pop\n"
                  "0 0 72 36 rectfill\n"
            : "% comment\n/s 15 string def\n%%BeginBinary: 40\n" + section +
                  "\n%%EndBinary\npop pop\n%%BeginData: 40 Binary Bytes\n" + section +
                  "\n%%EndData\npop pop\n%%BeginData: 1 Hex Lines\n% hex\n%%EndData\n"
                  "0 0 72 36 rectfill\n";
        EXPECT_NE(p.ps.find(want), std::string::npos);
        EXPECT_EQ(p.gserr, "");
        expectmark(p);
        expectbox(inkof(p.pages[0], black, 0, 0, -1, 1000), 600, 450, 899, 599);
    }
}

// Headers, figures and pictures that are not regular files would never
// end (/dev/zero) or never start (a pipe without a writer): each is left
// out with a message, and the page goes on.
TEST(Figures, FilesThatAreNotRegularAreLeftOut)
{
    TempDir t;
    writefile(t / "box.eps", box);
    ASSERT_EQ(mkfifo((t / "pipe.eps").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((t / "pipe.pcx").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((t / "folder.eps").c_str(), 0700), 0);
    const std::pair<const char *, const char *> cases[] = {
        {"header=/dev/zero", "Header file /dev/zero is not a regular file; left out"},
        {"psfile=pipe.eps", "Figure file ./pipe.eps is not a regular file; left out"},
        {"psfile=folder.eps", "Figure file ./folder.eps is not a regular file; left out"},
        {"ps: plotfile /dev/zero", "Figure file /dev/zero is not a regular file; left out"},
        {"em:graph pipe.pcx", "em graph: ./pipe.pcx is not a regular file"},
        {"em:graph pipe", "em graph: ./pipe.pcx is not a regular file"},
    };
    std::vector<std::string> specials;
    for (auto &c : cases)
        specials.push_back(c.first);
    specials.push_back("psfile=box.eps llx=0 lly=0 urx=72 ury=36");
    Printed p = print(t, onepage(t, specials), {}, 60);
    ASSERT_EQ(p.run.status, 0) << p.run.err;
    for (auto &c : cases)
        EXPECT_NE(p.run.err.find(c.second), std::string::npos) << c.first << "\n" << p.run.err;
    EXPECT_EQ(p.gserr, "");
    expectmark(p);
    expectbox(inkof(p.pages[0], black, 0, 0, -1, 1000), 600, 450, 899, 599);
}

// A document's figure name longer than any path, and a figure that names
// a font in a folder without its metrics: each is reported, the document
// is written, the figure printed without that font.
TEST(Figures, FigureNamesThatCannotBeMetAreReported)
{
    TempDir t;
    runcommand("mkdir " + t / "fonts");
    writefile(t / "named.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 36\n"
                               "%*Font: fonts/cmr10 10 10 41:C8\n%%EndComments\n"
                               "0 0 72 36 rectfill\n");
    std::string longname(4100, 'x');
    Printed p = print(t, onepage(t, {"psfile=" + longname + ".eps",
                                     "psfile=named.eps llx=0 lly=0 urx=72 ury=36"}));
    ASSERT_EQ(p.run.status, 0) << p.run.err;
    EXPECT_NE(p.run.err.find("Couldn't find figure file " + longname + ".eps; continuing"),
              std::string::npos);
    EXPECT_NE(p.run.err.find("Can't open font metric file fonts/cmr10.tfm; included font left out"),
              std::string::npos) << p.run.err;
    EXPECT_EQ(p.gserr, "");
    expectmark(p);
    expectbox(inkof(p.pages[0], black, 0, 0, -1, 1000), 600, 450, 899, 599);
}

// In secure mode the names a document gives stay inside the search
// folders: absolute names and names that climb out are refused, as are
// commands and converters; everything else prints.
TEST(Figures, SecureModeRefusesNamesOutsideTheSearchFolders)
{
    TempDir t;
    std::string run = t / "run";
    runcommand("mkdir " + run);
    writefile(t / "x.eps", bigbox);                 // what ../x.eps would show
    writefile(run + "/box.eps", box);
    const std::pair<std::string, std::string> cases[] = {
        {"psfile=/etc/passwd", "secure mode: figure name outside the search folders refused: /etc/passwd"},
        {"/etc/passwd", "secure mode: figure name outside the search folders refused: /etc/passwd"},
        {"psfile=../x.eps", "secure mode: figure name outside the search folders refused: ../x.eps"},
        {"ps: plotfile sub/../../x.eps",
         "secure mode: figure name outside the search folders refused: sub/../../x.eps"},
        {"header=/dev/zero", "secure mode: header name outside the search folders refused: /dev/zero"},
        {"header=../x.eps", "secure mode: header name outside the search folders refused: ../x.eps"},
        {"psfile=\"`touch ran\"", "secure mode: figure command not run: touch ran"},
        {"ifffile=box.eps", "secure mode: figure converter not run: iff2ps box.eps"},
        {"em:graph /dev/zero", "em graph: secure mode: picture name outside the search folders "
                               "refused: /dev/zero"},
    };
    std::vector<std::string> specials;
    for (auto &c : cases)
        specials.push_back(c.first);
    specials.push_back("psfile=box.eps llx=0 lly=0 urx=72 ury=36");
    Printed p = print(t, onepage(t, specials), {"-R"}, 60, run);
    ASSERT_EQ(p.run.status, 0) << p.run.err;
    for (auto &c : cases)
        EXPECT_NE(p.run.err.find(c.second), std::string::npos) << c.first << "\n" << p.run.err;
    EXPECT_EQ(p.ps.find("root:"), std::string::npos);
    EXPECT_EQ(access((run + "/ran").c_str(), F_OK), -1);
    EXPECT_EQ(p.gserr, "");
    expectmark(p);
    expectbox(inkof(p.pages[0], black, 0, 0, -1, 1000), 600, 450, 899, 599);
}

namespace {

struct Colour {
    const char *name;
    std::function<bool(const unsigned char *)> is;
};

const Colour red{"red", [](const unsigned char *c) { return c[0] > 180 && c[1] < 90 && c[2] < 90; }};
const Colour green{"green", [](const unsigned char *c) { return c[1] > 100 && c[0] < 60 && c[2] < 60; }};
const Colour blue{"blue", [](const unsigned char *c) { return c[2] > 180 && c[0] < 80 && c[1] < 80; }};
const Colour yellow{"yellow", [](const unsigned char *c) { return c[0] > 220 && c[1] > 220 && c[2] < 60; }};
const Colour cyan{"cyan", [](const unsigned char *c) { return c[0] < 60 && c[1] > 140 && c[2] > 200; }};
const Colour magenta{"magenta", [](const unsigned char *c) { return c[0] > 180 && c[1] < 60 && c[2] > 100; }};
const Colour grey{"grey", [](const unsigned char *c) {
    return std::abs(c[0] - c[1]) < 12 && std::abs(c[1] - c[2]) < 12 && c[0] > 90 && c[0] < 170;
}};
const Colour dark{"dark", [](const unsigned char *c) { return c[0] + c[1] + c[2] < 200; }};
const Colour orange{"orange", [](const unsigned char *c) {
    return c[0] > 200 && c[1] > 50 && c[1] < 120 && c[2] < 60;
}};

Box colourink(const Ppm &p, const Colour &c, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1)
{
    return inkof(p, [&](const Ppm &q, int x, int y) { return c.is(q.at(x, y)); }, x0, y0, x1, y1);
}

struct ColourPrint {
    RunResult run;
    std::string ps, gserr;
    std::vector<Ppm> pages;
};

ColourPrint printcolour(TempDir &t, const std::string &dvi, int dpi)
{
    ColourPrint p;
    p.run = runtrovix({"-q", "-o", t / "out.ps", dvi}, t.path);
    if (access((t / "out.ps").c_str(), F_OK) == 0) {
        p.ps = readfile(t / "out.ps");
        p.pages = renderppm(t / "out.ps", dpi, &p.gserr);
    }
    return p;
}

}  // namespace

// A LaTeX document with the graphics and colour packages: the gnuplot plot
// fills the three-inch box its rwi asks for at the place of the special,
// the rotated figure is turned 30 degrees counterclockwise about its
// lower-left corner, and the words print in their colours, the yellow box
// under its text.
TEST(Corpus, GraphicsDocument)
{
    TempDir t;
    copyfile_to(testdata("dvi/graphics.dvi"), t / "graphics.dvi");
    copyfile_to(testdata("specials/plot.eps"), t / "plot.eps");
    copyfile_to(testdata("specials/triangle.eps"), t / "triangle.eps");
    ColourPrint p = printcolour(t, t / "graphics.dvi", 300);
    ASSERT_EQ(p.run.status, 0) << p.run.err;
    EXPECT_EQ(p.run.err, "");
    EXPECT_EQ(p.gserr, "");
    ASSERT_EQ(p.pages.size(), 3u);
    const Ppm &page = p.pages[0];

    // The plot special stands at pixel (0, 671) of the page, (300, 971)
    // of the paper; 3 by 2.1 inches are 900 by 630 pixels.
    EXPECT_NE(p.ps.find("0 671 y @beginspecial 50 @llx 50\n@lly 410 @urx 302 @ury 2160 @rwi "
                        "@setspecial"),
              std::string::npos);
    Box plot = colourink(page, dark, 250, 345, 1300, 990);
    EXPECT_GE(plot.x0, 298);
    EXPECT_LE(plot.x1, 1202);
    EXPECT_GE(plot.y0, 339);
    EXPECT_LE(plot.y1, 973);
    EXPECT_GT(plot.x1 - plot.x0, 810) << str(plot);
    EXPECT_GT(plot.y1 - plot.y0, 560) << str(plot);

    // The triangle's left edge runs from its lower-left corner to its apex;
    // turned 30 degrees counterclockwise it stands upright, with the third
    // corner to the right at half its height.
    Box tri = colourink(page, orange, 250, 1650, 700, 2000);
    ASSERT_GT(tri.n, 1000) << str(tri);
    int h = tri.y1 - tri.y0;
    Box top = colourink(page, orange, 250, tri.y0, 700, tri.y0 + h / 5);
    Box bottom = colourink(page, orange, 250, tri.y1 - h / 5, 700, tri.y1 + 1);
    EXPECT_LE(std::abs(top.x0 - bottom.x0), 4) << str(top) << " / " << str(bottom);
    Box right = colourink(page, orange, tri.x1, 1650, tri.x1 + 1, 2000);
    EXPECT_LE(std::abs((right.y0 + right.y1) / 2 - (tri.y0 + tri.y1) / 2), h / 10);

    // The colour line: red, blue, green inside blue, the yellow box with
    // black text on it, cmyk red and grey.
    const int y0 = 2000, y1 = 2070;
    Box ybox = colourink(page, yellow, 0, y0, -1, y1);
    ASSERT_GT(ybox.n, 5000);
    EXPECT_GT(colourink(page, dark, ybox.x0, ybox.y0, ybox.x1, ybox.y1).n, 300);
    EXPECT_GT(colourink(page, red, 0, y0, ybox.x0, y1).n, 300);        // "red"
    EXPECT_GT(colourink(page, red, ybox.x1, y0, -1, y1).n, 300);       // "cmyk"
    EXPECT_GT(colourink(page, blue, 0, y0, ybox.x0, y1).n, 1000);
    EXPECT_GT(colourink(page, green, 0, y0, ybox.x0, y1).n, 1000);
    EXPECT_GT(colourink(page, grey, ybox.x1, y0, -1, y1).n, 200);
}

// Test files of other projects: nested named, rgb, cmyk and grey colours;
// a landscape page with a red rule; a page on a coloured background.
TEST(Corpus, ColoursLandscapeBackground)
{
    {
        TempDir t;
        ColourPrint p = printcolour(t, testdata("dvi/colors.dvi"), 100);
        ASSERT_EQ(p.run.status, writtenstatus(p.run.err)) << p.run.err;
        EXPECT_EQ(p.gserr, "");
        ASSERT_EQ(p.pages.size(), 2u);
        for (const Colour *c : {&red, &green, &blue, &cyan, &magenta, &yellow, &grey})
            EXPECT_GT(colourink(p.pages[0], *c).n, 20) << c->name;
        EXPECT_GT(colourink(p.pages[1], red).n, 20);
    }
    {
        TempDir t;
        ColourPrint p = printcolour(t, testdata("dvi/landscape.dvi"), 100);
        ASSERT_EQ(p.run.status, writtenstatus(p.run.err)) << p.run.err;
        EXPECT_EQ(p.gserr, "");
        EXPECT_NE(p.ps.find("%%Orientation: Landscape"), std::string::npos);
        ASSERT_EQ(p.pages.size(), 1u);
        // The page lies on portrait paper: its horizontal rule runs down.
        Box rule = colourink(p.pages[0], red);
        EXPECT_LT(p.pages[0].width, p.pages[0].height);
        EXPECT_GT(rule.y1 - rule.y0, 5 * (rule.x1 - rule.x0)) << str(rule);
    }
    {
        TempDir t;
        ColourPrint p = printcolour(t, testdata("dvi/background.dvi"), 50);
        ASSERT_EQ(p.run.status, writtenstatus(p.run.err)) << p.run.err;
        EXPECT_EQ(p.gserr, "");
        ASSERT_EQ(p.pages.size(), 1u);
        const Ppm &page = p.pages[0];
        for (int x : {0, page.width - 1})
            for (int y : {0, page.height - 1}) {
                const unsigned char *c = page.at(x, y);     // cmyk .183 .054 0 0
                EXPECT_TRUE(c[2] > 230 && c[0] < 225 && c[0] > 170 && c[1] > c[0])
                    << (int)c[0] << " " << (int)c[1] << " " << (int)c[2];
            }
    }
}

// Every named colour of the colour prologue prints as its CMYK values do:
// a rule in each is compared with a page that Ghostscript fills with the
// values straight.
TEST(Colour, NamedColours)
{
    std::vector<std::pair<std::string, std::string>> colours;     // name, "c m y k"
    std::string list = readfile(testdata("specials/named-colours.txt"));
    for (size_t p = 0, e; p < list.size(); p = e + 1) {
        e = list.find('\n', p);
        if (e == std::string::npos)
            e = list.size();
        std::string line = list.substr(p, e - p);
        if (line.empty() || line[0] == '#')
            continue;
        size_t blank = line.find(' ');
        colours.push_back({line.substr(0, blank), line.substr(blank + 1)});
    }
    ASSERT_EQ(colours.size(), 68u);

    TempDir t;
    DviWriter d;
    d.pre().bop(1);
    std::string reference = "%!\n";
    for (size_t i = 0; i < colours.size(); i++) {
        d.push().right(dvi_in(0.8 * (i % 8))).down(dvi_in(0.8 * (i / 8 + 1)));
        d.special("color push " + colours[i].first).rule(dvi_in(0.4), dvi_in(0.4));
        d.special("color pop").pop();
        reference += colours[i].second + " setcmykcolor clippath fill showpage\n";
    }
    d.eop().post();
    d.save(t / "named.dvi");
    writefile(t / "reference.ps", reference);
    ColourPrint p = printcolour(t, t / "named.dvi", 100);
    ASSERT_EQ(p.run.status, 0) << p.run.err;
    EXPECT_EQ(p.gserr, "");
    ASSERT_EQ(p.pages.size(), 1u);
    std::vector<Ppm> want = renderppm(t / "reference.ps", 10);
    ASSERT_EQ(want.size(), colours.size());
    for (size_t i = 0; i < colours.size(); i++) {
        const unsigned char *got = p.pages[0].at(100 + 80 * (int)(i % 8) + 20,
                                                 100 + 80 * (int)(i / 8 + 1) - 20);
        const unsigned char *w = want[i].at(want[i].width / 2, want[i].height / 2);
        EXPECT_TRUE(got[0] == w[0] && got[1] == w[1] && got[2] == w[2])
            << colours[i].first << ": " << (int)got[0] << " " << (int)got[1] << " "
            << (int)got[2] << ", wanted " << (int)w[0] << " " << (int)w[1] << " " << (int)w[2];
    }
}

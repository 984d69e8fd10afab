// em:graph pictures: real PCX and BMP files and MSP files of our own,
// printed by Ghostscript pixel for pixel; pictures that cannot be printed
// are refused before anything is written, so the document stays valid.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dvi/dopage.h"
#include "output/output.h"
#include "run/resident.h"
#include "run/trovix.h"
#include "specials/emgraph.h"
#include "support/dviwriter.h"
#include "support/outcapture.h"
#include "support/picwriter.h"
#include "support/runner.h"
#include "support/settings.h"

namespace {

std::string picture(const std::string &name)
{
    return readfile(testdata("pictures/" + name));
}

struct Printed {
    RunResult run;
    std::string ps, gserr;
    std::vector<Pbm> pages;
};

// One page with the special at the DVI origin, converted in dir (the
// figure path starts there) and printed at dpi.
Printed print(const TempDir &dir, const std::string &special, int dpi,
              const std::vector<std::string> &options = {})
{
    DviWriter d;
    d.pre().bop(1).special(special).eop().post();
    d.save(dir / "pic.dvi");
    std::vector<std::string> args = {"-D", std::to_string(dpi), "-o", dir / "out.ps"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(dir / "pic.dvi");
    Printed p;
    p.run = runtrovix(args, dir.path);
    p.ps = readfile(dir / "out.ps");
    p.pages = renderps(dir / "out.ps", dpi, 0, &p.gserr);
    return p;
}

// The page carries the picture, each of its pixels a square of k device
// pixels, with its top left corner one inch from the paper's corner, and
// nothing else.
void expectpicture(const Printed &p, const Pbm &want, int dpi, int k)
{
    ASSERT_EQ(0, p.run.status) << p.run.err;
    EXPECT_EQ(std::string::npos, p.gserr.find("Error")) << p.gserr;
    ASSERT_EQ(1u, p.pages.size());
    const Pbm &page = p.pages[0];
    long wrong = 0, ink = 0;
    std::string first;
    for (int y = 0; y < page.height; y++)
        for (int x = 0; x < page.width; x++) {
            int px = (x - dpi) / k, py = (y - dpi) / k;
            bool inside = x >= dpi && y >= dpi && px < want.width && py < want.height;
            bool black = inside && want.at(px, py);
            ink += black;
            if (page.at(x, y) != black && !wrong++)
                first = std::to_string(x) + "," + std::to_string(y);
        }
    EXPECT_GT(ink, 0);
    EXPECT_EQ(0, wrong) << "first wrong pixel at " << first;
}

Pbm truth(const std::string &name)
{
    Pbm p;
    EXPECT_TRUE(readpbm(testdata("pictures/" + name), p)) << name;
    return p;
}

const std::vector<std::string> art = {
    "####......##########....",
    "#..#.#.#.#.#.#.#.#.#.#.#",
    "........................",
    "########################",
    "#......................#",
    "...#####.......#####....",
};

}  // namespace

// Every pure white pixel white and every other black, at the picture's
// own size (one pixel a device pixel at 72 dpi).  The truth is what
// ImageMagick decodes from the same files.
TEST(Emgraph, PicturesPrintPixelForPixel)
{
    struct Case {
        const char *file, *truth;
    } cases[] = {
        {"mono.pcx", "mono-pcx.pbm"},       {"planes4.pcx", "planes4-pcx.pbm"},
        {"pal256.pcx", "pal256-pcx.pbm"},   {"mono.bmp", "mono-bmp.pbm"},
        {"pal16.bmp", "pal16-bmp.pbm"},     {"true24.bmp", "true24-bmp.pbm"},
        {"v5pal16.bmp", "pal16-bmp.pbm"},   // a longer information header
        {"pal256u.bmp", "pal256u-bmp.pbm"}, // 8 bits, not compressed
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        TempDir t;
        writefile(t / c.file, picture(c.file));
        expectpicture(print(t, std::string("em:graph ") + c.file, 72), truth(c.truth), 72, 1);
    }
}

TEST(Emgraph, OurOwnPictures)
{
    Pbm want = artpbm(art);
    struct Case {
        const char *file;
        std::string data;
    } cases[] = {
        {"art.msp", mspfile(art, 1)},
        {"art2.msp", mspfile(art, 2)},
        {"art.pcx", pcxfile(art)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        TempDir t;
        writefile(t / c.file, c.data);
        expectpicture(print(t, std::string("em:graph ") + c.file, 72), want, 72, 1);
    }
}

// The colours of a PCX file by its version: version 3 of one plane is
// black and white whatever the header says, the others take the header's
// colours (here white first, then black).
TEST(Emgraph, PcxColoursByVersion)
{
    std::vector<std::string> inverse = art;
    for (std::string &line : inverse)
        for (char &c : line)
            c = c == '#' ? '.' : '#';
    std::string swapped = pcxfile(art);
    for (int i = 0; i < 6; i++)
        swapped[16 + i] = (char)(i < 3 ? 255 : 0);
    struct Case {
        int version;
        const std::vector<std::string> &looks;
    } cases[] = {{2, inverse}, {3, art}, {5, inverse}};
    for (const Case &c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version));
        TempDir t;
        std::string pcx = swapped;
        pcx[1] = (char)c.version;
        writefile(t / "v.pcx", pcx);
        expectpicture(print(t, "em:graph v.pcx", 72), artpbm(c.looks), 72, 1);
    }
}

// The size asked for: 128 by 80 big points at 144 dpi make each pixel of
// a 64 by 40 picture four device pixels wide and high.
TEST(Emgraph, SizeAskedFor)
{
    TempDir t;
    writefile(t / "mono.bmp", picture("mono.bmp"));
    Printed p = print(t, "em:graph mono.bmp, 128bp, 80bp", 144);
    expectpicture(p, truth("mono-bmp.pbm"), 144, 4);
    EXPECT_NE(std::string::npos, p.ps.find("128 80 scale")) << p.ps;

    // Sizes beyond any paper are held where the printer can still draw.
    Printed huge = print(t, "em:graph mono.bmp,1e30in,0.001in", 300);
    EXPECT_EQ(0, huge.run.status) << huge.run.err;
    EXPECT_NE(std::string::npos, huge.ps.find("240000 1 scale"));
    EXPECT_EQ(std::string::npos, huge.gserr.find("Error")) << huge.gserr;
    EXPECT_EQ(1u, huge.pages.size());
}

// Pictures that cannot be printed: the message, no frame, and a document
// that prints (blank).
TEST(Emgraph, RefusedPicturesLeaveTheDocumentValid)
{
    std::string bmp = picture("mono.bmp"), pcx = picture("mono.pcx"), msp1 = mspfile(art, 1),
                msp2 = mspfile(art, 2);
    auto patched = [](std::string s, size_t at, std::initializer_list<int> bytes) {
        for (int b : bytes)
            s[at++] = (char)b;
        return s;
    };
    struct Case {
        const char *what, *file;
        std::string data, message;
    } cases[] = {
        {"4 bits per pixel", "packed.pcx", picture("packed.pcx"), "Unable to Decode this PCX file"},
        {"3 planes of 8 bits", "rgb.pcx", picture("rgb.pcx"), "Unable to Decode this PCX file"},
        {"5 planes", "p5.pcx", patched(pcx, 65, {5}), "Unable to Decode this PCX file"},
        {"lines shorter than the width", "short.pcx", patched(pcx, 66, {4, 0}),
         "Unable to Decode this PCX file"},
        {"run-length BMP", "rle8.bmp", picture("rle8.bmp"), "BMP Compressed Files Not Implemented"},
        {"compressed 8-bit BMP", "pal256.bmp", picture("pal256.bmp"), "BMP Compressed Files Not Implemented"},
        {"bit fields", "bf.bmp", patched(bmp, 30, {3}), "BMP Compressed Files Not Implemented"},
        {"16 bits per pixel", "d16.bmp", patched(bmp, 28, {16}), "Unable to Decode this BMP file"},
        {"more than 256 colours", "c300.bmp", patched(bmp, 46, {44, 1}), "Unable to Decode this BMP file"},
        {"PCX header cut", "cut.pcx", pcx.substr(0, 100), "Unable to Read Valid PCX Header"},
        {"not a PCX file", "no.pcx", patched(pcx, 0, {11}), "Unable to Read Valid PCX Header"},
        {"PCX ending before it starts", "w0.pcx", patched(pcx, 4, {100, 0}), "Unable to Read Valid PCX Header"},
        {"PCX of 65536 rows in 401 bytes", "tall.pcx", patched(pcx, 10, {255, 255}),
         "Unable to Read Valid PCX Data"},
        {"MSP header cut", "cut.msp", msp1.substr(0, 20), "Unable to Read Valid MSP Header"},
        {"MSP key", "key.msp", patched(msp1, 0, {'D', 'a', 'n', 'X'}), "Unknown File Type"},
        {"MSP rows cut", "rows.msp", msp1.substr(0, msp1.size() - 1), "Unable to Read Valid MSP Data"},
        {"MSP row map cut", "map.msp", msp2.substr(0, 40), "Unable to Read Valid MSP Data"},
        {"MSP row longer than the file", "long.msp", patched(msp2, 32, {255, 255}),
         "Unable to Read Valid MSP Data"},
        {"MSP of 65535 rows", "tall.msp", patched(msp1, 6, {255, 255}), "Unable to Read Valid MSP Data"},
        {"BMP file header cut", "cut.bmp", bmp.substr(0, 10), "Unable to Read Valid BMP Header"},
        {"BMP information cut", "info.bmp", bmp.substr(0, 40), "Unable to Read Valid BMP Info"},
        {"not a BMP file", "sig.bmp", patched(bmp, 0, {'B', 'N'}), "Unknown File Type"},
        {"BMP rows cut", "rows.bmp", bmp.substr(0, bmp.size() - 1), "Unable to Read Valid BMP Data"},
        {"BMP of 2^31 - 1 columns", "wide.bmp", patched(bmp, 18, {255, 255, 255, 127}),
         "Unable to Read Valid BMP Data"},
        {"BMP information header past the end", "hdr.bmp", patched(bmp, 14, {0, 0, 0, 64}),
         "Unable to Read Valid BMP Data"},
        {"BMP of no width", "w0.bmp", patched(bmp, 18, {0, 0, 0, 0}), "Unable to Read Valid BMP Info"},
        {"missing file", "gone.pcx", "", "Unable to Open File gone.pcx"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        if (!c.data.empty())
            writefile(t / c.file, c.data);
        Printed p = print(t, std::string("em:graph ") + c.file, 72);
        EXPECT_EQ(0, p.run.status);
        EXPECT_NE(std::string::npos, p.run.err.find("em graph: " + c.message + "\n")) << p.run.err;
        EXPECT_EQ(std::string::npos, p.ps.find("picstr"));
        EXPECT_EQ(std::string::npos, p.gserr.find("Error")) << p.gserr;
        ASSERT_EQ(1u, p.pages.size());
        EXPECT_EQ(0, p.pages[0].count());
    }
}

namespace {

struct Framed {
    std::string code, err;
};

// Calls emgraph in a document of its own, the figure path being dir.
Framed frame(const TempDir &dir, const char *name, float w = -1, float h = -1, bool comments = true)
{
    initialize();                       // 300 dpi
    useoptions({"-q", comments ? "-N0" : "-N"});
    useconfig("S " + dir.path + "\n");
    setpagepos(0, 0);
    Framed f;
    OutCapture out;
    assumeplaced(0, 0, lastfont, d);
    ::testing::internal::CaptureStderr();
    emgraph(name, w, h);
    f.err = ::testing::internal::GetCapturedStderr();
    f.code = out.text();
    return f;
}

}  // namespace

// The frame in full for a BMP 10 pixels wide: rows of 2 bytes whose last
// 6 bits are white, the bottom row first in the file.
TEST(Emgraph, FrameAndImage)
{
    TempDir t;
    std::string bmp = "BM";
    auto le32 = [&](uint32_t v) { for (int i = 0; i < 4; i++) bmp += (char)(v >> 8 * i & 255); };
    le32(70); le32(0); le32(62);
    le32(40); le32(10); le32(2); bmp += std::string("\1\0\1\0", 4);
    le32(0); le32(8); le32(0); le32(0); le32(2); le32(0);
    bmp += std::string("\0\0\0\0\377\377\377\0", 8);
    bmp += std::string("\x55\x40\0\0\xff\xc0\0\0", 8);     // bottom row, top row
    writefile(t / "ten.bmp", bmp);
    Framed f = frame(t, "ten.bmp");
    EXPECT_EQ("@beginspecial @setspecial\n"
              "%%BeginDocument: ten.bmp_via_em:graph\n"
              "gsave 2 1 scale /picstr  2 string def 10 2 1 [ 10 0 0 2 0 2\n"
              "] {currentfile picstr readhexstring pop}  image 557FFFFF grestore\n"
              "%%EndDocument\n"
              "@endspecial",
              f.code);
    EXPECT_EQ("", f.err);

    // Without structured comments the rest of the frame stays.
    Framed bare = frame(t, "ten.bmp", 300, 600, false);
    EXPECT_EQ(std::string::npos, bare.code.find("%%")) << bare.code;
    EXPECT_NE(std::string::npos, bare.code.find("@setspecial\ngsave 72 144 scale")) << bare.code;
    EXPECT_NE(std::string::npos, bare.code.find("grestore\n@endspecial")) << bare.code;
}

// Scales in whole points, truncated: a 640 by 480 picture at 300 dpi, and
// one asked to be 1.5in by 2in.
TEST(Emgraph, ScaleInPoints)
{
    TempDir t;
    std::vector<std::string> big(480, std::string(640, '.'));
    writefile(t / "big.pcx", pcxfile(big));
    EXPECT_NE(std::string::npos, frame(t, "big.pcx").code.find("gsave 153 115 scale"));
    EXPECT_NE(std::string::npos, frame(t, "big.pcx", 450, 600).code.find("gsave 108 144 scale"));
}

// Without an ending the endings are tried in turn along the figure path;
// an ending is only known in lower case.
TEST(Emgraph, FindingTheFile)
{
    TempDir t;
    writefile(t / "pic.msp", mspfile(art, 1));
    writefile(t / "pic.bmp", picture("mono.bmp"));
    writefile(t / "PIC.PCX", pcxfile(art));
    EXPECT_NE(std::string::npos, frame(t, "pic").code.find("%%BeginDocument: pic.msp_via_em:graph"));
    Framed upper = frame(t, "PIC.PCX");
    EXPECT_EQ("", upper.code);
    EXPECT_EQ("trovix: em graph: PIC.PCX: File not found\n", upper.err);
    writefile(t / "PIC.PCX.bmp", picture("mono.bmp"));
    EXPECT_NE(std::string::npos, frame(t, "PIC.PCX").code.find("PIC.PCX.bmp_via_em:graph"));
    Framed longname = frame(t, std::string(300, 'x').c_str());
    EXPECT_EQ("", longname.code);
    EXPECT_NE(std::string::npos, longname.err.find("File name too long")) << longname.err;
}

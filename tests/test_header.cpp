// Header files: the list, their memory cost, and copying files (text and
// segmented binary fonts) into the document.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dvi/prescan.h"
#include "dvi/scanpage.h"
#include "output/header.h"
#include "output/output.h"
#include "run/resident.h"
#include "run/trovix.h"
#include "support/runner.h"
#include "support/settings.h"

namespace {

// Runs each test on a fresh temporary tree, with `hdrdir` as the header path, `figdir` as the
// figure path and an in-memory stream as the program's output. Tests write input files, call the
// header code, then read back through `output()` what it sent. `outbuf` and `outlen` belong to
// that stream, so they hold current data only after a flush or close. Tables that need an empty
// stream for each row call `TearDown()` themselves and open a new one, which leaves the last
// stream for the framework's own `TearDown()`.
struct HeaderTest : ::testing::Test {
    TempDir dir;
    std::string hdrdir, figdir;
    char *outbuf = nullptr;
    size_t outlen = 0;

    void SetUp() override
    {
        initialize();
        hdrdir = dir / "ps";
        figdir = dir / "fig";
        mkdir(hdrdir);
        mkdir(figdir);
        usepath('H', hdrdir);
        usepath('S', figdir);
        useoptions({"-q", "-d0"});
        useoutput(open_memstream(&outbuf, &outlen));
    }

    void TearDown() override
    {
        // The order matters: the stream is detached before it is closed, and `outbuf` is freed
        // last because `fclose` still writes to it and may move it.
        FILE *f = outstream();
        useoutput(nullptr);
        fclose(f);
        free(outbuf);
    }

    static void mkdir(const std::string &d) { std::filesystem::create_directories(d); }

    void header(const std::string &name, const std::string &data)
    {
        writefile(hdrdir + "/" + name, data);
    }

    // Returns everything since the stream was opened, not just what is new, so tests that copy
    // several files compare against an earlier size or search the text.
    std::string output()
    {
        fflush(outstream());
        return std::string(outbuf, outlen);
    }

    // Copies one file and returns what went between its frame lines.
    std::string copied(const std::string &name, const std::string &data)
    {
        header(name, data);
        copyfile(name.c_str());
        // The begin line must be at offset 0, so the stream has to be empty before the call.
        std::string out = output();
        std::string begin = "%%BeginProcSet: " + name + "\n";
        EXPECT_EQ(out.compare(0, begin.size(), begin), 0) << out;
        const std::string end = "%%EndProcSet\n";
        EXPECT_GE(out.size(), begin.size() + end.size());
        EXPECT_EQ(out.substr(out.size() - end.size()), end) << out;
        return out.substr(begin.size(), out.size() - begin.size() - end.size());
    }
};

// The search resumes one character after each match, so overlapping matches count too.
int occurrences(const std::string &s, const std::string &what)
{
    int n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1))
        n++;
    return n;
}

TEST_F(HeaderTest, EachFileOnceAtItsFirstPlace)
{
    header("special.pro", "%special\n");
    header("color.pro", "%color\n");
    EXPECT_EQ(add_header("special.pro"), 1);
    EXPECT_EQ(add_header("color.pro"), 1);
    EXPECT_EQ(add_header("special.pro"), 0);
    send_headers();
    std::string out = output();
    EXPECT_EQ(occurrences(out, "%special\n"), 1);
    EXPECT_EQ(out,
              "%%BeginProcSet: special.pro\n%special\n%%EndProcSet\n"
              "%%BeginProcSet: color.pro\n%color\n%%EndProcSet\n");

    // `get_name` advances the pointer it is given, so the walk uses a copy and `header_head` keeps
    // its place.
    namenode *cursor = header_head;
    EXPECT_STREQ(get_name(&cursor), "special.pro");
    EXPECT_STREQ(get_name(&cursor), "color.pro");
    EXPECT_EQ(get_name(&cursor), nullptr);
}

TEST_F(HeaderTest, MemoryCost)
{
    std::string pad(100, 'x');
    // With a usable comment the cost is its second number, otherwise the file's size: `late.pro`
    // is 100 bytes of padding plus a 15-byte line, 115, and `deep.pro` is 1030 + 15 + 100 = 1145.
    // A negative second number gives 35000, not the size.
    struct { const char *name; std::string data; int32_t cost; } cases[] = {
        {"vm.pro", "%!\n%%VMusage: 1000 2500\n" + pad, 2500},
        {"big.pro", std::string(70000, 'a'), 70000},
        // Within the last 20 bytes of the first block: not seen.
        {"late.pro", pad + "%%VMusage: 1 2\n", 115},
        {"onenumber.pro", "%%VMusage: 7 x" + pad, 114},
        {"negative.pro", "%%VMusage: 1 -5\n" + pad, 35000},
        // The comment counts only in the first kilobyte.
        {"deep.pro", std::string(1030, ' ') + "%%VMusage: 1 2\n" + pad, 1145},
    };
    // Each row starts again from `fontmem` 0, so the cost reads back as its negative. The names
    // differ because a name already in the list is not added again.
    for (auto &c : cases) {
        header(c.name, c.data);
        opensectionmemory(0);
        add_header(c.name);
        EXPECT_EQ(fontmem, -c.cost) << c.name;
    }
    EXPECT_EQ(swmem, 180000);           // fontmem never went above 0

    // While fontmem stays positive the cost comes off swmem too, and
    // debug bit 16 reports it.
    header("charged.pro", "%%VMusage: 10 400\n" + pad);
    // Starting at 1000, the 400 leaves 600 in `fontmem`, and `swmem` drops by the same 400.
    opensectionmemory(1000);
    usedebug(D_HEADER);
    ::testing::internal::CaptureStderr();
    add_header("charged.pro");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(fontmem, 600);
    EXPECT_EQ(swmem, 180000 - 400);
    EXPECT_EQ(err, "Adding header file \"charged.pro\" 400\n");
}

TEST_F(HeaderTest, MissingHeaderIsFatal)
{
    // The exit happens in a child process, so the test goes on afterwards with its own list
    // unchanged.
    EXPECT_EXIT(add_header("nowhere.pro"), ::testing::ExitedWithCode(1),
                "! Couldn't find header file nowhere.pro");
    // `add_name` lists the file without looking for it, so the failure comes only when the headers
    // are sent.
    add_name("gone.pro", &header_head);
    EXPECT_EXIT(send_headers(), ::testing::ExitedWithCode(1),
                "! Couldn't find header file gone.pro");
}

TEST_F(HeaderTest, TextIsCopiedWithLineEnds)
{
    // With `k` set, lines that start with a percent sign are dropped, but one later in a line
    // stays, even after a single space as in " %d".
    struct { bool k; std::string in, out; } cases[] = {
        {false, "a\rb\r", "a\nb\n"},                    // lone carriage returns
        {false, "a\r\nb\r\n", "a\nb\n"},
        {false, "a\nb", "a\nb\n"},                      // last line ended
        {false, "\x04%!PS\nx\x04y\n", "%!PS\nxy\n"},    // control-D dropped
        {false, "", ""},
        {true, "%!PS-Adobe-2.0\n%%BoundingBox: 0 0 1 1\nnewpath % kept\n%%EOF",
         "newpath % kept\n"},
        {true, "%c\rx\r %d\r", "x\n %d\n"},
    };
    int i = 0;
    for (auto &c : cases) {
        // Closes the stream of `SetUp()` or of the previous row, since `copied()` needs empty
        // output.
        TearDown();
        useoutput(open_memstream(&outbuf, &outlen));
        useoptions({c.k ? "-K" : "-K0"});
        std::string name = "t" + std::to_string(i++) + ".ps";
        EXPECT_EQ(copied(name, c.in), c.out) << name;
        EXPECT_EQ(linepos, 0);
    }
}

TEST_F(HeaderTest, FiguresAndTheirFrames)
{
    writefile(figdir + "/fig.ps", "%!\n1 0 0 setrgbcolor");
    cmdout("open");                     // a page line is open
    figcopyfile("fig.ps", 0);
    EXPECT_EQ(output(), "open\n%%BeginDocument: fig.ps\n%!\n1 0 0 setrgbcolor\n%%EndDocument\n");
    EXPECT_EQ(infigure, 0);
    EXPECT_EQ(linepos, 0);

    // A figure named as a command comes from the header path.
    header("cmd.ps", "gsave\n");
    figcopyfile("cmd.ps", 1);
    EXPECT_NE(output().find("%%BeginDocument: cmd.ps\ngsave\n%%EndDocument\n"), std::string::npos);

    // A missing figure is left out with a warning.
    size_t before = output().size();
    ::testing::internal::CaptureStderr();
    // The file exists, but only on the header path; the 0 searches the figure path, so it counts
    // as missing.
    figcopyfile("cmd.ps", 0);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Couldn't find figure file cmd.ps; continuing"), std::string::npos);
    EXPECT_EQ(output().size(), before);

    // -N leaves the frames out.
    useoptions({"-N"});
    // Even without frames the figure's unfinished last line is ended, so the next file starts on
    // its own line.
    figcopyfile("fig.ps", 0);
    copyfile("cmd.ps");
    EXPECT_EQ(output().substr(before), "%!\n1 0 0 setrgbcolor\ngsave\n");
}

TEST_F(HeaderTest, ProgressShowsNames)
{
    header("abcdef.pro", "x\n");
    useoptions({"-q0"});
    // Each name with its brackets takes 12 columns. From column 70 the first would reach 82, so a
    // new line comes first, and two names then end at column 24.
    progresswritten(70);
    ::testing::internal::CaptureStderr();
    copyfile("abcdef.pro");
    copyfile("abcdef.pro");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "\n<abcdef.pro><abcdef.pro>");
    EXPECT_EQ(prettycolumn, 24);
}

// Segmented font files: 128, type, 4-byte little-endian length, data.
std::string segment(int type, const std::string &data)
{
    std::string s = {(char)128, (char)type};
    uint32_t n = (uint32_t)data.size();
    // Low byte first: a length of 300 is written as 2C 01 00 00.
    for (int i = 0; i < 4; i++)
        s += (char)(n >> (8 * i));
    return s + data;
}

std::string hexof(const std::string &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string h;
    // The bytes must be unsigned: 200 gives C and 8, while a negative value would index before
    // `digits`.
    for (unsigned char c : bytes) {
        h += digits[c >> 4];
        h += digits[c & 15];
    }
    return h;
}

TEST_F(HeaderTest, SegmentedFontFile)
{
    std::string binary;
    // The values wrap at 256 (200, 237, 18 and so on) and do not repeat within the 100 bytes, so a
    // lost or swapped byte shows up.
    for (int i = 0; i < 100; i++)
        binary += (char)(i * 37 + 200);
    std::string file = segment(1, "%!FontType1-1.0: Test\rcurrentfile eexec\r") +
                       segment(2, binary) + segment(1, "cleartomark\r") +
                       std::string{(char)128, 3};
    // Binary data becomes hex in rows of 38 bytes, 76 digits, after an extra line end. The 100
    // bytes make rows of 38, 38 and 24, and the next text segment follows the short last row
    // directly.
    std::string want = "%!FontType1-1.0: Test\ncurrentfile eexec\n\n" +
                       hexof(binary.substr(0, 38)) + "\n" + hexof(binary.substr(38, 38)) +
                       "\n" + hexof(binary.substr(76)) + "cleartomark\n\n";
    EXPECT_EQ(copied("font.pfb", file), want);
    EXPECT_EQ(hexof(binary.substr(76)).size(), 48u);
}

TEST_F(HeaderTest, DamagedSegmentedFontFiles)
{
    // An unknown type is skipped as a two-byte marker and copying goes on, while a wrong first
    // byte stops it, so "cd" is lost. The third input keeps the 6-byte segment header and two of
    // its three promised bytes, and those two are still written.
    struct { std::string in, out, warning; } cases[] = {
        {segment(1, "ab") + std::string{(char)128, 5} + segment(1, "cd"), "abcd\n",
         "saw type other than 1, 2, or 3 in MS-DOS font file"},
        {segment(1, "ab") + "X" + segment(1, "cd"), "ab\n",
         "saw non-MSDOS header in MSDOS font file"},
        {segment(2, "\x01\x02\x03").substr(0, 8), "\n0102\n",
         "premature EOF in MS-DOS font file"},
        {segment(1, "z"), "z\n", ""},                   // no end segment
    };
    int i = 0;
    for (auto &c : cases) {
        TearDown();
        useoutput(open_memstream(&outbuf, &outlen));
        std::string name = "bad" + std::to_string(i++) + ".pfb";
        ::testing::internal::CaptureStderr();
        // `copied()` also checks the frame lines, so a damaged font must still get its closing
        // line.
        std::string body = copied(name, c.in);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(body, c.out) << name;
        if (c.warning.empty()) {
            EXPECT_EQ(err, "") << name;
        } else {
            EXPECT_NE(err.find(c.warning), std::string::npos) << name << ": " << err;
        }
    }
}

}  // namespace

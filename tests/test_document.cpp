// The document frame: header comments, setup, page frame and trailer.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include "dvi/dopage.h"
#include "dvi/dviinput.h"
#include "dvi/prescan.h"
#include "output/header.h"
#include "output/output.h"
#include "output/papersiz.h"
#include "run/resident.h"
#include "run/trovix.h"
#include "support/dvistate.h"
#include "support/dviwriter.h"
#include "support/runner.h"
#include "support/settings.h"

namespace {

// The words mix plain ones with a blank, a tab and bytes above ASCII, so that one command line
// shows which words get quoted. The count given to setcommandline in SetUp must stay equal to
// their number, 6.
const char *argvwords[] = {"trovix", "-o", "my file.ps", "tab\there", "caf\xc3\xa9", "paper"};

// The page's first count, read as from its bop.
void count0(int32_t n)
{
    // The bytes go high byte first, as DVI stores its numbers: 7 becomes 0, 0, 0, 7. The casts are
    // needed because braces allow no narrowing from int32_t.
    uint8_t bytes[4] = {(uint8_t)(n >> 24), (uint8_t)(n >> 16), (uint8_t)(n >> 8), (uint8_t)n};
    readfrommemory(bytes, bytes + 4);
    readcount0();
    startwalk();
}

// Tests drive the writer in a fixed order: initprinter, setup, any number of page calls,
// cleanprinter. Only then do they call result, which reads the finished file back from disk.
class Document : public testing::Test {
protected:
    // Must be declared before outname, whose initializer uses it: members are initialized in the
    // order of their declaration.
    TempDir dir;
    std::string outname = dir / "out.ps";

    void SetUp() override
    {
        initialize();
        useoptions({"-q", "-h", "-", "-o", outname, "paper.dvi"});
        // The first argument is what the %%Pages comment reports, whatever number of pages a test
        // then draws. A nonzero second argument, as in SeveralSections, asks for the form with
        // section comments.
        setdocument(1, 0);
        preamble(" TeX output 2026.01.02:0304");
        setcommandline(6, (char **)argvwords);
    }

    // The DVI file's preamble with comment, read as the prescan reads it.
    void preamble(const std::string &comment)
    {
        DviWriter w;
        w.pre(1000, comment);
        opendvi(w, dir);
        readpreamble();
    }

    // One page with one character on it, as the page renderer draws it.
    void page(int32_t number)
    {
        // Static storage zeroes the fields not set here, and the font's address stays valid after
        // the function returns.
        static fontdesc font;
        font.psfontnum = 1;
        font.chars['x'].pixelwidth = 5;
        count0(number);
        pageinit();
        setcurfont(&font);
        assumeplaced(rhh, rvv, 1, d);   // keeps the font name out of the text
        // This position comes out as the "10 20 a" before each page's string in the expected
        // texts.
        setpagepos(10, 20);
        drawchar(&font.chars['x'], 'x');
        pageend();
    }

    // The whole file, with the date line checked and replaced.
    std::string result()
    {
        // A date line of another form is left as it is, so the comparison in the calling test
        // fails and shows it. The day is padded with a blank, not a zero: " 2" matches and "02"
        // does not.
        std::string s = readfile(outname);
        std::regex date("%%CreationDate: [A-Z][a-z]{2} [A-Z][a-z]{2} [ 123][0-9] "
                        "[0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\n");
        std::smatch m;
        if (std::regex_search(s, m, date))
            s.replace(m.position(0), m.length(0), "%%CreationDate: DATE\n");
        return s;
    }

    std::string creator() { return std::string("%%Creator: ") + (banner + 8); }
};

// Words with a blank, a tab or a byte above ASCII stand in double quotes and the others stand
// bare. The tab and the two bytes of the accented letter are kept raw, not escaped.
const char *commandline =
    "%TROVIXCommandLine: trovix -o \"my file.ps\" \"tab\there\" \"caf\xc3\xa9\" paper\n";

TEST_F(Document, OneSection)
{
    initprinter();
    setup();
    page(1);
    page(2);
    cleanprinter();
    // The stream must be closed and forgotten before result reads the file, or buffered text could
    // be absent from it.
    EXPECT_EQ(nullptr, bitfile);
    // %%Pages says 1 although two pages follow, since the number comes from setdocument. The
    // operands of bop are the page's count and an ordinal from 0, while %%Page gives the ordinal
    // from 1: the second page has "2 2" and "2 1 bop".
    EXPECT_EQ("%!PS-Adobe-2.0\n" + creator() +
                  "%%Title: paper.dvi\n"
                  "%%CreationDate: DATE\n"
                  "%%Pages: 1\n"
                  "%%PageOrder: Ascend\n"
                  "%%BoundingBox: 0 0 612 792\n"
                  "%%EndComments\n" +
                  commandline +
                  "%TROVIXSource:  TeX output 2026.01.02:0304\n"
                  "%%EndProlog\n"
                  "%%BeginSetup\n"
                  "%%Feature: *Resolution 300dpi\n"
                  "TeXDict begin\n"
                  "\n"
                  "%%EndSetup\n"
                  "%%Page: 1 1\n"
                  "1 0 bop 10 20 a(x)p eop\n"
                  "%%Page: 2 2\n"
                  "2 1 bop 10 20 a(x)p eop\n"
                  "userdict /end-hook known{end-hook}if\n"
                  "%%EOF\n",
              result());
}

TEST_F(Document, CommentsDisabled)
{
    // Without structure comments the %%Page, setup and %%EOF lines all go, and the first line no
    // longer claims conformance. The two lines starting with %TROVIX stay.
    useoptions({"-N"});
    initprinter();
    setup();
    page(7);
    cleanprinter();
    EXPECT_EQ(std::string("%!PS (but not EPSF; comments have been disabled)\n") + commandline +
                  "%TROVIXSource:  TeX output 2026.01.02:0304\n"
                  "TeXDict begin\n"
                  "\n"
                  "7 0 bop 10 20 a(x)p eop\n"
                  "userdict /end-hook known{end-hook}if\n",
              result());
}

TEST_F(Document, LandscapeOptionsAndPaperLines)
{
    // A paper line starting with "!" goes among the header comments, while the plain line "letter"
    // goes into the setup code.
    useconfig("@ letter 8.5in 11in\n@+ ! %%DocumentPaperSizes: Letter\n@+ letter\n");
    // The page is wider than high, which is letter paper turned: landscape becomes 1, but the
    // bounding box stays that of the upright sheet, 8.5 * 72 = 612 by 11 * 72 = 792.
    handlepapersize("11in,8.5in", &hpapersize, &vpapersize);
    // Each option leaves its trace below: -m the manual feed lines, -c the 3 before @copies, -s
    // the SafetyEnclosure pair, -F the final byte 4, -r the descending order and -Y the second
    // number of 300x600dpi.
    useoptions({"-m", "-c", "3", "-s", "-F", "-r", "-Y", "600"});
    setdocument(4, 0);
    initprinter();
    setup();
    cleanprinter();
    EXPECT_EQ(1, landscape);
    EXPECT_EQ("%!PS-Adobe-2.0\n" + creator() +
                  "%%Title: paper.dvi\n"
                  "%%CreationDate: DATE\n"
                  "%%Pages: 4\n"
                  "%%PageOrder: Descend\n"
                  "%%Orientation: Landscape\n"
                  "%%BoundingBox: 0 0 612 792\n"
                  "%%DocumentPaperSizes: Letter\n"
                  "%%EndComments\n" +
                  commandline +
                  "%TROVIXSource:  TeX output 2026.01.02:0304\n"
                  "/SafetyEnclosure save def\n"
                  "%%EndProlog\n"
                  "%%BeginSetup\n"
                  "%%Feature: *Resolution 300x600dpi\n"
                  "%%Feature: *ManualFeed True\n"
                  "TeXDict begin\n"
                  "letter\n"
                  " @manualfeed @landscape 3 @copies\n"
                  "%%EndSetup\n"
                  "\n"
                  "userdict /end-hook known{end-hook}if\n"
                  "SafetyEnclosure restore\n"
                  "%%EOF\n"
                  "\x04",
              result());
}

TEST_F(Document, SeveralSections)
{
    useconfig("@ letter 8.5in 11in\n@+ letter\n");
    setdocument(2, 1);
    initprinter();
    setup();
    page(1);
    // The second setup opens another section and repeats the paper line there. The ordinal runs on
    // across sections, so the two pages, both with count 1, give "1 0 bop" and "1 1 bop".
    setup();
    page(1);
    cleanprinter();
    std::string s = result();
    EXPECT_EQ(0u, s.find("%!PS (but not EPSF because of memory limits)\n" + creator()));
    // The comparison starts at the source comment, which leaves out the date and the command line.
    // If that comment were absent, substr would throw and the test would fail.
    std::string body = s.substr(s.find("%TROVIXSource:"));
    EXPECT_EQ("%TROVIXSource:  TeX output 2026.01.02:0304\n"
              "%%EndProlog\n"
              "%%BeginSetup\n"
              "%%Feature: *Resolution 300dpi\n"
              "TeXDict begin\n"
              "letter\n"
              "end\n"
              "%%EndSetup\n"
              "%TROVIXBeginSection\n"
              "TeXDict begin\n"
              "%TROVIXSectionPage: 1\n"
              "1 0 bop 10 20 a(x)p eop\n"
              "%TROVIXBeginSection\n"
              "TeXDict begin\n"
              "letter\n"
              "\n"
              "%TROVIXSectionPage: 1\n"
              "1 1 bop 10 20 a(x)p eop\n"
              "userdict /end-hook known{end-hook}if\n"
              "%%EOF\n",
              body);
}

TEST_F(Document, PageOrdinalsGoOnAcrossFiles)
{
    initprinter();
    setup();
    page(1);
    cleanprinter();
    initprinter();
    setup();
    page(2);
    cleanprinter();
    std::string s = result();
    // Page 2 comes right after the setup, so it is the first page of its own document, yet its
    // ordinal is 2: thispage survives cleanprinter and the next initprinter.
    EXPECT_NE(std::string::npos, s.find("%%EndSetup\n%%Page: 2 2\n2 1 bop"));
    EXPECT_NE(std::string::npos, s.find("%%EndProlog\n"));
    EXPECT_EQ(2, thispage);
}

TEST_F(Document, FontsUsedAreListed)
{
    // The names go in before initprinter because the list belongs to the header comments at the
    // head of the file.
    for (const char *name : {"Helvetica", "Times-Roman"})
        add_name(name, &ps_fonts_used);     // as residentfont lists them
    initprinter();
    cleanprinter();
    EXPECT_NE(std::string::npos,
              result().find("%%BoundingBox: 0 0 612 792\n"
                            "%%DocumentFonts: Helvetica Times-Roman\n"
                            "%%EndComments\n"));
}

// Text from the DVI file and the command line cannot end its comment line
// early and so slip into the PostScript code.
TEST_F(Document, CommentTextStaysInItsLine)
{
    // This replaces the comment read in SetUp. The line feed and the carriage return each turn
    // into one blank, so the whole text stays behind its percent sign.
    preamble("evil\nshowpage\r1");
    const char *words[] = {"trovix", "a\nb"};
    setcommandline(2, (char **)words);
    initprinter();
    cleanprinter();
    std::string s = result();
    EXPECT_NE(std::string::npos, s.find("%TROVIXCommandLine: trovix \"a b\"\n"));
    EXPECT_NE(std::string::npos, s.find("%TROVIXSource: evil showpage 1\n"));
}

TEST_F(Document, FatalErrorClosesTheDocument)
{
    // The statement runs in a child process, so the parent's output state is untouched. The child
    // leaves through exit, which does not destroy the fixture, so its directory and file remain
    // for the parent to read.
    EXPECT_EXIT(
        {
            initprinter();
            setup();
            count0(1);
            pageinit();
            scout('z');
            fatal("! stopped");
        },
        testing::ExitedWithCode(1), "! stopped");
    std::string s = result();
    EXPECT_NE(std::string::npos, s.find("1 0 bop\nuserdict /end-hook known{end-hook}if\n%%EOF\n"));
    // The character given to scout was still waiting in an unfinished string. It is dropped, so
    // the closing code directly follows bop.
    EXPECT_EQ(std::string::npos, s.find("(z)"));
}

TEST_F(Document, OutputFailures)
{
    useoptions({"-o", "|lpr"});
    EXPECT_EXIT(initprinter(), testing::ExitedWithCode(1), "! can't open output pipe");
    useoptions({"-o", "!cat"});
    EXPECT_EXIT(initprinter(), testing::ExitedWithCode(1), "! can't open output pipe");
    useoptions({"-o", dir / "no/such/dir.ps"});
    EXPECT_EXIT(initprinter(), testing::ExitedWithCode(1), "! couldn't open PostScript file");

    // This device opens normally but refuses every write for lack of space. The failure is only
    // reported: cleanprinter returns and bitfile is cleared, where the cases above end the
    // process.
    useoptions({"-o", "/dev/full"});
    testing::internal::CaptureStderr();
    initprinter();
    cleanprinter();
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find(
                                     "Problems with file writing; probably disk full.\n"));
    EXPECT_EQ(nullptr, bitfile);
}

// The escaped form the document's name string must take: the name with
// escapes, cut to 99 characters between escapes.
std::string escapedname(const std::string &name)
{
    std::string out;
    // The character is unsigned so that bytes above 127 count as greater than 126 and print as
    // three octal digits: the accented letter gives \303\251, and a percent sign gives \045.
    for (unsigned char c : name) {
        char e[8];
        if (c < 32 || c > 126 || c == '%')
            snprintf(e, sizeof e, "\\%03o", c);
        else if (c == '(' || c == ')' || c == '\\')
            snprintf(e, sizeof e, "\\%c", c);
        else
            snprintf(e, sizeof e, "%c", c);
        // The test comes before the append, so no escape is ever split. At 98 characters a
        // two-character escape would make 100, and the string ends at 98 even if a shorter piece
        // follows.
        if (out.size() + strlen(e) > 99)
            break;
        out += e;
    }
    return "(" + out + ")";
}

// DVI files whose names hold the characters of PostScript strings and
// comments, and names too long to go in whole: the document names them in
// an escaped, shortened string and in comments that stay comments, and the
// interpreter prints it.
TEST(DocumentNames, OddFileNamesPrint)
{
    TempDir t;
    DviWriter d;
    // A single rule needs no font, yet leaves ink on the page for the last check.
    d.pre().bop(1).rule(dvi_pt(20), dvi_pt(20)).eop().post();
    // The length is 70 or 69, whichever makes its sum with the temporary path even. With two
    // slashes the escapes then start at an even offset and stop at 98 characters; the extra "b" in
    // the next name shifts them so that they fill 99 exactly.
    const std::string longdir = std::string(70 - t.path.size() % 2, 'a');
    const std::string names[] = {
        "x)y.dvi",
        "we(ird/paper.dvi",
        "back\\slash\\.dvi",
        "50% (or so).dvi",
        "line\nbreak\r.dvi",
        "caf\xc3\xa9.dvi",
        longdir + "/\\\\\\\\((((((((((.dvi",             // cut among 2-character escapes
        longdir + "b/\\\\\\\\((((((((((.dvi",            // with the other parity
        longdir + "/%%%%%%%%%%%%%.dvi",                 // among 4-character ones
    };
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        std::string path = t / name;
        size_t slash = name.rfind('/');
        // The quotes keep the shell from reading the parenthesis in the directory name.
        if (slash != std::string::npos)
            runcommand("mkdir -p '" + t / name.substr(0, slash) + "'");
        d.save(path);
        RunResult r = runtrovix({"-q", "-o", t / "out.ps", path}, t.path);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string ps = readfile(t / "out.ps");
        size_t at = ps.find(escapedname(path));
        ASSERT_NE(at, std::string::npos);
        // Only blanks and newlines may stand between the string and @start, which proves that the
        // match is the operand of @start and not the same text elsewhere.
        at = ps.find_first_not_of(" \n", at + escapedname(path).size());
        EXPECT_EQ(ps.compare(at, 6, "@start"), 0);
        std::string title = path;
        // In the title only line ends change, each to a blank. Parentheses, percent signs and high
        // bytes stay raw, and long names are not cut.
        for (char &c : title)
            if (c == '\n' || c == '\r')
                c = ' ';
        EXPECT_NE(ps.find("\n%%Title: " + title + "\n"), std::string::npos);
        std::string gserr;
        std::vector<Pbm> pages = renderps(t / "out.ps", 72, 0, &gserr);
        // A name that broke out of its string or comment would run as PostScript and make the
        // interpreter complain, so its error text must be empty.
        EXPECT_EQ(gserr, "");
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_GT(pages[0].count(), 0);
    }
}

}  // namespace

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
#include "support/dviwriter.h"
#include "support/runner.h"

namespace {

const char *argvwords[] = {"trovix", "-o", "my file.ps", "tab\there", "caf\xc3\xa9", "paper"};

class Document : public testing::Test {
protected:
    TempDir dir;
    std::string outname = dir / "out.ps";
    papsiz letter{nullptr, 40258437, 52099154, (char *)"letter", (char *)""};

    void SetUp() override
    {
        initialize();
        headers_off = 1;
        totalpages = 1;
        iname = (char *)"paper.dvi";
        strcpy(preamblecomment, " TeX output 2026.01.02:0304");
        gargv = (char **)argvwords;
        gargc = 6;
        oname = (char *)outname.c_str();
    }

    // One page with one character on it, as the page renderer draws it.
    void page(int32_t number)
    {
        static fontdesc font;
        font.psfontnum = 1;
        font.chars['x'].pixelwidth = 5;
        pagenum = number;
        pageinit();
        curfnt = &font;
        lastfont = 1;               // keeps the font name out of the text
        hh = 10;
        vv = 20;
        drawchar(&font.chars['x'], 'x');
        pageend();
    }

    // The whole file, with the date line checked and replaced.
    std::string result()
    {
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

const char *commandline =
    "%TROVIXCommandLine: trovix -o \"my file.ps\" \"tab\there\" \"caf\xc3\xa9\" paper\n";

TEST_F(Document, OneSection)
{
    initprinter();
    setup();
    page(1);
    page(2);
    cleanprinter();
    EXPECT_EQ(nullptr, bitfile);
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
    disablecomments = 1;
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
    letter.specdat = (char *)"\n! %%DocumentPaperSizes: Letter\nletter";
    papsizes = &letter;
    handlepapersize("11in,8.5in", &hpapersize, &vpapersize);
    manualfeed = 1;
    numcopies = 3;
    safetyenclose = 1;
    sendcontrolD = 1;
    reverse = 1;
    vactualdpi = 600;
    totalpages = 4;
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
    letter.specdat = (char *)"\nletter";
    papsizes = &letter;
    multiplesects = 1;
    totalpages = 2;
    initprinter();
    setup();
    page(1);
    setup();
    page(1);
    cleanprinter();
    std::string s = result();
    EXPECT_EQ(0u, s.find("%!PS (but not EPSF because of memory limits)\n" + creator()));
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
    EXPECT_NE(std::string::npos, s.find("%%EndSetup\n%%Page: 2 2\n2 1 bop"));
    EXPECT_NE(std::string::npos, s.find("%%EndProlog\n"));
    EXPECT_EQ(2, thispage);
}

TEST_F(Document, FontsUsedAreListed)
{
    char helv[] = "Helvetica", times[] = "Times-Roman";
    namenode second{nullptr, times}, first{&second, helv};
    ps_fonts_used = &first;
    initprinter();
    cleanprinter();
    ps_fonts_used = nullptr;
    EXPECT_NE(std::string::npos,
              result().find("%%BoundingBox: 0 0 612 792\n"
                            "%%DocumentFonts: Helvetica Times-Roman\n"
                            "%%EndComments\n"));
}

// Text from the DVI file and the command line cannot end its comment line
// early and so slip into the PostScript code.
TEST_F(Document, CommentTextStaysInItsLine)
{
    strcpy(preamblecomment, "evil\nshowpage\r1");
    const char *words[] = {"trovix", "a\nb"};
    gargv = (char **)words;
    gargc = 2;
    initprinter();
    cleanprinter();
    std::string s = result();
    EXPECT_NE(std::string::npos, s.find("%TROVIXCommandLine: trovix \"a b\"\n"));
    EXPECT_NE(std::string::npos, s.find("%TROVIXSource: evil showpage 1\n"));
}

TEST_F(Document, FatalErrorClosesTheDocument)
{
    EXPECT_EXIT(
        {
            initprinter();
            setup();
            pagenum = 1;
            pageinit();
            scout('z');
            fatal("! stopped");
        },
        testing::ExitedWithCode(1), "! stopped");
    std::string s = result();
    EXPECT_NE(std::string::npos, s.find("1 0 bop\nuserdict /end-hook known{end-hook}if\n%%EOF\n"));
    EXPECT_EQ(std::string::npos, s.find("(z)"));
}

TEST_F(Document, OutputFailures)
{
    oname = (char *)"|lpr";
    EXPECT_EXIT(initprinter(), testing::ExitedWithCode(1), "! can't open output pipe");
    oname = (char *)"!cat";
    EXPECT_EXIT(initprinter(), testing::ExitedWithCode(1), "! can't open output pipe");
    std::string missing = dir / "no/such/dir.ps";
    oname = (char *)missing.c_str();
    EXPECT_EXIT(initprinter(), testing::ExitedWithCode(1), "! couldn't open PostScript file");

    oname = (char *)"/dev/full";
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
    for (unsigned char c : name) {
        char e[8];
        if (c < 32 || c > 126 || c == '%')
            snprintf(e, sizeof e, "\\%03o", c);
        else if (c == '(' || c == ')' || c == '\\')
            snprintf(e, sizeof e, "\\%c", c);
        else
            snprintf(e, sizeof e, "%c", c);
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
    d.pre().bop(1).rule(dvi_pt(20), dvi_pt(20)).eop().post();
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
        if (slash != std::string::npos)
            runcommand("mkdir -p '" + t / name.substr(0, slash) + "'");
        d.save(path);
        RunResult r = runtrovix({"-q", "-o", t / "out.ps", path}, t.path);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string ps = readfile(t / "out.ps");
        size_t at = ps.find(escapedname(path));
        ASSERT_NE(at, std::string::npos);
        at = ps.find_first_not_of(" \n", at + escapedname(path).size());
        EXPECT_EQ(ps.compare(at, 6, "@start"), 0);
        std::string title = path;
        for (char &c : title)
            if (c == '\n' || c == '\r')
                c = ' ';
        EXPECT_NE(ps.find("\n%%Title: " + title + "\n"), std::string::npos);
        std::string gserr;
        std::vector<Pbm> pages = renderps(t / "out.ps", 72, 0, &gserr);
        EXPECT_EQ(gserr, "");
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_GT(pages[0].count(), 0);
    }
}

}  // namespace

// Loading widths from TeX font metric files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "dvi/fontdef.h"
#include "dvi/prescan.h"
#include "fonts/tfmload.h"
#include "run/resident.h"
#include "run/trovix.h"
#include "support/runner.h"
#include "support/settings.h"
#include "support/tfmwriter.h"

// Strings and fonts that globals point at stay reachable to the end.
static char *keep(const std::string &s)
{
    // A deque leaves its elements in place when one is added at the end, so a pointer returned
    // earlier stays good. A vector would move its strings as it grows, and short ones keep their
    // characters inside the string object.
    static auto *kept = new std::deque<std::string>;   // never destroyed
    return &kept->emplace_back(s)[0];
}

// A font description with a clean character table.
static fontdesc *newfont(const std::string &nm, int32_t scaled = 10 << 16,
                         int32_t design = 10 << 16, const std::string &area = "")
{
    static auto *fonts = new std::deque<fontdesc>;
    fontdesc *f = &fonts->emplace_back();
    f->name = keep(nm);
    f->area = keep(area);
    f->scaledsize = scaled;
    f->designsize = design;
    // These stay 300 even in the test that loads at 600 dpi, and it still gets 600 dpi pixel
    // widths: those come from the conversion that units() sets up, not from the font's own dpi.
    f->dpi = f->loadeddpi = 300;
    return f;
}

// TeX's usual units at magnification 1000 for a printer of dpi.
static void units(int dpi)
{
    // The resolution has to be set first, since setunits() is given only the DVI fractions and the
    // magnification.
    useoptions({"-D" + std::to_string(dpi)});
    setunits(25400000, 473628672, 1000);
}

// Returns what tfmload() prints and, when asked, passes on its result. Loads that are expected to
// exit call tfmload() directly inside EXPECT_EXIT, which reads the child's stderr itself.
static std::string loadcapturing(fontdesc *f, int *count = nullptr)
{
    testing::internal::CaptureStderr();
    int n = tfmload(f);
    if (count)
        *count = n;
    return testing::internal::GetCapturedStderr();
}

// 'A', 'a' and 'm' of cmr10 are 7.50002pt, 5.00002pt and 8.33336pt wide.
TEST(Tfm, RealFontWidthsAndFlags)
{
    units(300);
    usepath('T', testdata("fonts"));
    for (bool resident : {false, true}) {
        fontdesc *f = newfont("cmr10");
        f->checksum = 0x4bf16079;
        // The pointer does not lead to a psfontentry, so this case works only while loading tests
        // it for null and reads nothing through it.
        f->resentry = resident ? (psfontentry *)f : nullptr;   // any non-null entry
        int count;
        EXPECT_EQ(loadcapturing(f, &count), "");
        EXPECT_EQ(count, 128);
        EXPECT_EQ(f->loadstate, LS_REAL);
        EXPECT_EQ(f->chars['A'].tfmwidth, 491521);
        // 7.50002pt * 300 / 72.27 is 31.13 pixels and rounds down; 'a' at 20.76 and 'm' at 34.59
        // round up.
        EXPECT_EQ(f->chars['A'].pixelwidth, 31);
        EXPECT_EQ(f->chars['a'].tfmwidth, 327681);
        EXPECT_EQ(f->chars['a'].pixelwidth, 21);
        EXPECT_EQ(f->chars['m'].tfmwidth, 546135);
        EXPECT_EQ(f->chars['m'].pixelwidth, 35);
        // A width alone does not make a character defined: the flag is set at load time only for a
        // font with a resident entry, and then for codes up to ec.
        EXPECT_EQ(f->chars['A'].flags, resident ? CH_DEFINED : 0);
        EXPECT_EQ(f->chars[127].flags, resident ? CH_DEFINED : 0);
        EXPECT_EQ(f->chars[128].flags, 0);      // beyond ec
        EXPECT_EQ(f->chars[128].tfmwidth, 0);
        EXPECT_EQ(tfmfile, nullptr);
    }
    units(600);
    fontdesc *f = newfont("cmr10", 12 << 16);
    loadcapturing(f);
    EXPECT_EQ(f->chars['A'].tfmwidth, 589825);              // 7.50002pt * 1.2
    EXPECT_EQ(f->chars['A'].pixelwidth, 75);                // 74.72 pixels
}

TEST(Tfm, ChecksumAndDesignSizeMessages)
{
    units(300);
    TempDir dir;
    usepath('T', dir.path);
    struct Case {
        int32_t filesum, fontsum, designoff;
        bool sumwarn, designwarn;
    } cases[] = {
        {0, 5, 0, false, false},
        {5, 0, 0, false, false},
        {5, 5, 0, false, false},
        {5, 6, 0, true, false},
        {0, 0, 66, false, false},       // exactly fsizetol off
        {0, 0, -66, false, false},
        {0, 0, 67, false, true},
        {0, 0, -67, false, true},
    };
    // A zero checksum on either side turns the comparison off, so only the pair 5 and 6 is
    // reported. Each pass overwrites x.tfm and loads it into a new font.
    for (const Case &c : cases) {
        TfmWriter t;
        t.checksum = c.filesum;
        // The file holds the design size with 20 fraction bits and the font with 16, hence the
        // factor 16: 655360 is 10pt, and an offset of 67 is 67 DVI units.
        t.designsize = (655360 + c.designoff) * 16;
        t.character('A', tfm_pt(5));
        t.save(dir / "x.tfm");
        fontdesc *f = newfont("x");
        f->checksum = c.fontsum;
        std::string err = loadcapturing(f);
        std::string want;
        if (c.sumwarn)
            want += "trovix: Checksum mismatch in x.tfm\n";
        if (c.designwarn)
            want += "trovix: Design size mismatch in x.tfm\n";
        EXPECT_EQ(err, want) << c.filesum << " " << c.fontsum << " " << c.designoff;
        // Half of the scaled size of 655360. The width follows the size the font is used at, so a
        // design size that disagrees does not change it.
        EXPECT_EQ(f->chars['A'].tfmwidth, 327680);  // loading goes on
    }
}

// With a scaled size of 2^20 a fix_word width is its own width in DVI
// units, and with conv = 1/16 a width of 120 is 7.5 pixels.
TEST(Tfm, PixelRoundingAndCodesOutsideTheFile)
{
    setconversions(1.0 / 16, vconv, 1.0 / 16, 0x7fffffff);
    TempDir dir;
    usepath('T', dir.path);
    TfmWriter t;
    t.character(10, 120).character(11, -120).character(12, 119).character(13, -119);
    t.charinfo(14, 0);                   // all four bytes zero
    // The second call replaces the character's own width index by 2, the entry made for code 11.
    // One nonzero byte is enough for the character to be counted.
    t.character(15, 8).charinfo(15, 2, 0, 0, 0);  // only a width index
    t.save(dir / "r.tfm");
    fontdesc *f = newfont("r", 1 << 20);
    // Marks are put in before loading so that a write can be told from no write: code 14 lies
    // inside bc..ec and must be cleared, the other three must keep them.
    for (int c : {9, 14, 16, 255}) {
        f->chars[c].tfmwidth = 12345;
        f->chars[c].pixelwidth = 77;
        f->chars[c].flags = CH_LARGE;
    }
    int count;
    loadcapturing(f, &count);
    EXPECT_EQ(count, 5);                // code 14 is not counted
    // Halves round away from zero: 120 / 16 is 7.5 and gives 8, -120 gives -8, while 119 / 16 is
    // 7.44 and gives 7.
    struct Want { int code, pixels; } want[] = {{10, 8}, {11, -8}, {12, 7}, {13, -7}, {14, 0}};
    for (const Want &w : want)
        EXPECT_EQ(f->chars[w.code].pixelwidth, w.pixels) << w.code;
    EXPECT_EQ(f->chars[11].tfmwidth, -120);
    EXPECT_EQ(f->chars[14].tfmwidth, 0);         // width index 0
    EXPECT_EQ(f->chars[14].flags, 0);
    EXPECT_EQ(f->chars[15].tfmwidth, -120);      // entry 2 of the table
    for (int c : {9, 16, 255}) {                 // outside bc..ec: untouched
        EXPECT_EQ(f->chars[c].tfmwidth, 12345);
        EXPECT_EQ(f->chars[c].pixelwidth, 77);
        EXPECT_EQ(f->chars[c].flags, CH_LARGE);
    }
}

TEST(Tfm, MissingFileFallsBackToCmr10)
{
    units(300);
    TempDir fonts, empty;
    copyfile_to(testdata("fonts/cmr10.tfm"), fonts / "cmr10.tfm");
    // This folder holds cmr10.tfm alone, so the first name fails and the substitute is found on
    // the same path.
    usepath('T', fonts.path);
    fontdesc *f = newfont("nosuch");
    EXPECT_EQ(loadcapturing(f), "trovix: Can't open font metric file nosuch.tfm\n"
                                "trovix: I will use cmr10.tfm instead, so expect bad output.\n");
    EXPECT_EQ(f->chars['A'].tfmwidth, 491521);

    // An area is the only place looked at, and the message names it.
    usepath('T', empty.path);
    // The path is now an empty folder, so cmr10.tfm can only come from the area: the substitute is
    // looked for there too. The area carries its own slash because the name is put straight after
    // it.
    f = newfont("nosuch", 10 << 16, 10 << 16, fonts.path + "/");
    EXPECT_EQ(loadcapturing(f), "trovix: Can't open font metric file " + fonts.path
                                    + "/nosuch.tfm\n"
                                    "trovix: I will use cmr10.tfm instead, so expect bad output.\n");
    EXPECT_EQ(f->chars['A'].tfmwidth, 491521);

    // With no area and an empty path the substitute is missing as well, which ends the program.
    // EXPECT_EXIT runs the load in a child process, so the suite goes on.
    f = newfont("nosuch");
    EXPECT_EXIT(tfmload(f), testing::ExitedWithCode(1),
                "I will use cmr10.tfm instead, so expect bad output.\n"
                "trovix: ! I can't find cmr10.tfm; please reinstall me with proper paths");
}

TEST(Tfm, MalformedFilesAreRefused)
{
    units(300);
    TempDir dir;
    usepath('T', dir.path);
    TfmWriter t;
    t.character('A', tfm_pt(5)).character('B', tfm_pt(6));
    const std::vector<uint8_t> good = t.bytes();
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    };
    // Changes one 16-bit length and leaves the rest alone. Most of these changes also spoil the
    // sum of the lengths, so the messages expected below require the check of each single length
    // to come before the check of the sum.
    auto patched = [&](size_t at, int v) {
        std::vector<uint8_t> b = good;
        tfmput16(b, at, v);
        return b;
    };
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
    // The length is counted in 4-byte words. With lf + 1 the file claims a word more than it
    // holds, and still the sum is what gets reported, not a short file.
    int lf = good.size() / 4;
    std::vector<uint8_t> badindex = good;
    badindex[TFM_HEADER + 8] = 3;            // 'A' points past the 3-entry width table
    // The range ends at 'B', and bc = ec + 1 is TFM's way of writing an empty range, so 'B' + 2 is
    // the first start that is wrong.
    Case cases[] = {
        {"file too short", {}},
        {"file too short", cut(23)},
        {"file too short", cut(good.size() - 4)},
        {"negative table length", patched(TFM_NH, 0x8000)},
        {"header too short", patched(TFM_LH, 1)},
        {"bad character range", patched(TFM_BC, 'B' + 2)},
        {"bad character range", patched(TFM_EC, 256)},
        {"bad width table length", patched(TFM_NW, 0)},
        {"bad width table length", patched(TFM_NW, 257)},
        {"table lengths do not add up", patched(TFM_LF, lf + 1)},
        {"table lengths do not add up", patched(TFM_NK, 1)},
        {"width index out of range", badindex},
    };
    for (const Case &c : cases) {
        writefile(dir / "bad.tfm", std::string(c.bytes.begin(), c.bytes.end()));
        fontdesc *f = newfont("bad");
        EXPECT_EXIT(tfmload(f), testing::ExitedWithCode(1),
                    std::string("trovix: ! Bad TFM file bad.tfm: ") + c.what)
            << c.what;
    }
}

// Finding and loading PK bitmap fonts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "dvi/fontdef.h"
#include "dvi/prescan.h"
#include "dvi/scalewidth.h"
#include "fonts/loadfont.h"
#include "fonts/makefont.h"
#include "fonts/tfmload.h"
#include "fonts/unpack.h"
#include "run/resident.h"
#include "run/trovix.h"
#include "support/pkwriter.h"
#include "support/runner.h"
#include "support/settings.h"

// Strings and fonts that globals point at stay reachable to the end.
static char *keep(const std::string &s)
{
    // Callers hold raw pointers into these strings. A deque never moves its elements when it grows
    // at the end, while a vector could move them and leave those pointers dangling, short strings
    // included.
    static auto *kept = new std::deque<std::string>;   // never destroyed
    return &kept->emplace_back(s)[0];
}

// Makes a font descriptor with a design size of 10 << 16, that is 10 pt in units of 1/65536 pt.
// Only scaledsize varies with the scaled argument. loadeddpi starts equal to dpi, so a test can
// tell whether the search for a file changed it.
static fontdesc *newfont(const std::string &nm, int dpi = 300, int32_t scaled = 10 << 16,
                         const std::string &area = "")
{
    static auto *fonts = new std::deque<fontdesc>;
    fontdesc *f = &fonts->emplace_back();
    f->name = keep(nm);
    f->area = keep(area);
    f->scaledsize = scaled;
    f->designsize = 10 << 16;
    f->dpi = f->loadeddpi = (uint16_t)dpi;
    return f;
}

// The settings a test relies on: TeX's usual units for a 300 dpi printer,
// fonts looked for in dir only, nothing optional switched on.
static void setup(const TempDir &dir)
{
    // initialize() comes first so that the units, paths and options set below are laid over its
    // defaults.
    initialize();
    setunits(25400000, 473628672, 1000);
    usepath('P', dir.path);
    usepath('T', dir.path);
    // A missing font is recorded, silently, in a job file of the test's.
    useoptions({"-q", "-pj=" + dir / "fonts.job"});
    usedebug(0);
}

// Works only for loads that return. The fatal errors in MalformedFilesAreRefused end the process,
// so that test calls loadfont inside EXPECT_EXIT instead.
static std::string loadcapturing(fontdesc *f)
{
    testing::internal::CaptureStderr();
    loadfont(f);
    return testing::internal::GetCapturedStderr();
}

// Number of header bytes that follow the flag byte in a stored packet. The low three bits of the
// flag select the form: 0 to 3 is short with one-byte fields, 4 to 6 is extended with two-byte
// fields, and 7 is long with four-byte fields. Four fields each time give 4, 8 or 16 bytes.
static int headerlength(const uint8_t *g)
{
    int form = g[0] & 7;
    return form < 4 ? 4 : form < 7 ? 8 : 16;
}

// Decodes a stored packet with the sizes of its header.
static std::vector<uint8_t> decode(const uint8_t *g)
{
    // The header holds four fields of equal size, so n is the size of one. Width and height are
    // the first two, high byte first: in the extended form, the bytes 1 and 44 make 1 * 256 + 44 =
    // 300.
    int hl = headerlength(g), n = hl / 4;
    int32_t w = 0, h = 0;
    for (int i = 0; i < n; i++) {
        w = w << 8 | g[1 + i];
        h = h << 8 | g[1 + n + i];
    }
    // Rows are padded to whole 16-bit words. An image 17 pixels wide and 3 high needs 2 words, or
    // 4 bytes, per row and 12 bytes in all.
    std::vector<uint8_t> out(2 * ((w + 15) / 16) * h);
    // The raster starts behind the flag byte and the header, hence 1 + hl.
    unpack(g + 1 + hl, (uint16_t *)out.data(), w, h, g[0], nullptr);
    return out;
}

static void writeglyphs(const std::string &path, const std::vector<PkGlyph> &glyphs)
{
    PkWriter pk;
    pk.pre();
    for (const PkGlyph &g : glyphs)
        pk.glyph(g);
    pk.post().save(path);
}

// Widths differ from code to code, so a width stored under the wrong character shows up. The
// nonzero dx keeps these characters out of the repair that ZeroEscapementsAreRepaired tests.
static PkGlyph glyph(int code, PkRows rows, int form = PK_AUTO, int dynf = -1)
{
    PkGlyph g;
    g.code = code;
    g.rows = rows;
    g.form = form;
    g.dynf = dynf;
    g.tfm = 100000 + code;
    g.dx = 3;
    return g;
}

// The exact size wins, then the nearest neighbour, and at equal distance the higher one: 301
// before 299, 999 before 1003, 1003 before 997. The permitted distance grows with the resolution.
// At 300 dpi a file 2 dpi away is already refused, while at 1000 dpi 3 is accepted and 4 is not.
TEST(PkOpen, NearbyResolutionsInOrder)
{
    TempDir dir;
    setup(dir);
    struct Case {
        int dpi;
        std::vector<int> present;
        int found;                          // 0: not found
    } cases[] = {
        {300, {300, 301}, 300},  {300, {301, 299}, 301}, {300, {299}, 299},
        {300, {302, 298}, 0},    {329, {330}, 330},      {1000, {999, 1003}, 999},
        {1000, {1003, 997}, 1003}, {1000, {997}, 997},   {1000, {996, 1004}, 0},
    };
    for (const Case &c : cases) {
        TempDir fonts;
        usepath('P', fonts.path);
        // One byte is enough content, because pkopen has to find and open the file but not to
        // parse it.
        for (int d : c.present)
            writefile(fonts / ("cmr10." + std::to_string(d) + "pk"), "x");
        fontdesc *f = newfont("cmr10", c.dpi);
        testing::internal::CaptureStderr();
        int ok = pkopen(f);
        std::string err = testing::internal::GetCapturedStderr();
        if (c.found) {
            EXPECT_EQ(ok, 1);
            EXPECT_STREQ(name, ("cmr10." + std::to_string(c.found) + "pk").c_str());
            EXPECT_EQ(err, "");
            // After a successful pkopen the file is left open in the global pkfile, and closing it
            // falls to the caller.
            fclose(pkfile);
        } else {
            EXPECT_EQ(ok, 0);
            EXPECT_EQ(err, "trovix: Font cmr10." + std::to_string(c.dpi)
                               + "pk not found, characters will be left blank.\n");
        }
        // A file from a neighbouring resolution counts as the requested size, so loadeddpi stays
        // put. Only the last-resort sizes of the next but one test change it.
        EXPECT_EQ(f->loadeddpi, c.dpi);
    }
}

// The font first lies in its area while the search path points elsewhere, then the other way
// round. The second lookup must fail although the path would find the file, and the message then
// names the area too.
TEST(PkOpen, AreaIsTheOnlyPlace)
{
    TempDir dir, fonts;
    setup(dir);
    writefile(fonts / "cmr10.300pk", "x");
    fontdesc *f = newfont("cmr10", 300, 10 << 16, fonts.path + "/");
    EXPECT_EQ(pkopen(f), 1);
    fclose(pkfile);

    usepath('P', fonts.path);
    f = newfont("cmr10", 300, 10 << 16, dir.path + "/");
    testing::internal::CaptureStderr();
    EXPECT_EQ(pkopen(f), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "trovix: Font " + dir.path + "/cmr10.300pk not found, characters will be left blank.\n");
}

// The R line lists the sizes to fall back on when nothing near the request exists. For 400 dpi,
// 300 is preferred to 200 and 600, 200 is preferred to 600 although both are 200 away, and 600
// serves when it is alone. A request for 30000 dpi is not met from 300.
TEST(PkOpen, LastResortSizes)
{
    TempDir dir;
    setup(dir);
    useconfig("R 200 300 600\n");
    struct Case {
        int dpi;
        std::vector<int> present;
        int found;
    } cases[] = {
        {400, {200, 300, 600}, 300}, {400, {200, 600}, 200}, {400, {600}, 600},
        {30000, {300}, 0},
    };
    bool first = true;
    for (const Case &c : cases) {
        TempDir fonts;
        usepath('P', fonts.path);
        for (int d : c.present)
            writefile(fonts / ("cmr10." + std::to_string(d) + "pk"), "x");
        fontdesc *f = newfont("cmr10", c.dpi);
        // Set beforehand so that the check below can see pkopen clear it when it settles for
        // another size.
        f->widthsrescaled = 1;
        testing::internal::CaptureStderr();
        int ok = pkopen(f);
        std::string err = testing::internal::GetCapturedStderr();
        if (!c.found) {
            EXPECT_EQ(ok, 0);
            EXPECT_EQ(f->loadeddpi, c.dpi);
            continue;
        }
        fclose(pkfile);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(f->loadeddpi, c.found);
        EXPECT_EQ(f->widthsrescaled, 0);
        std::string want = "trovix: Font cmr10." + std::to_string(c.found) + "pk at "
                           + std::to_string(c.dpi) + " not found; scaling "
                           + std::to_string(c.found) + " instead.\n";
        // The second warning line appears for the first scaled font only, so the result depends on
        // the order of the cases and on no earlier scaling in the same process.
        if (first)
            want += "trovix: Such scaling will generate extremely poor output.\n";
        EXPECT_EQ(err, want);
        first = false;
    }

    // Characters of a font scaled from another resolution are large.
    TempDir fonts;
    usepath('P', fonts.path);
    writeglyphs(fonts / "cmr10.300pk", {glyph('A', {"#."})});
    // The R list from above is still in force, so this request for 400 dpi loads the 300 dpi file.
    // The character is only two pixels wide, so its size alone would not make it large.
    fontdesc *f = newfont("cmr10", 400);
    loadcapturing(f);
    EXPECT_EQ(f->chars['A'].flags, CH_LARGE);
}

// Short, extended and long packets, between specials and no-ops, each
// stored as it was in the file and decoding to its image.
TEST(PkLoad, ThreePacketForms)
{
    TempDir dir;
    setup(dir);
    PkGlyph a = glyph('A', {"..##..", ".#..#.", "######", "#....#", "#....#"});
    PkGlyph b = glyph('B', {"#################", "#...............#", "#################"},
                      PK_EXTENDED, 14);
    PkGlyph c = glyph('C', {"...####...", "..#....#..", "..#....#..", "...####..."}, PK_LONG, 3);
    // The offsets are chosen to need the field size of each form: -2 fits one byte, 300 needs two
    // and 70000 needs more than two. In c the escapement is 5 + 0x8000 / 65536 = 5.5 pixels, which
    // is expected to load as 6.
    a.hoff = -2, a.voff = 5, a.dx = 7;
    b.hoff = 300, b.voff = -300, b.dx = 1000;
    c.hoff = -70000, c.voff = 70000, c.dx = 5, c.dxfrac = 0x8000;
    PkWriter pk;
    pk.pre().special("hello").glyph(a).special(std::string(300, 'x'), 2).numspecial(-1).noop();
    pk.special("abc", 3).special("four", 4).glyph(b).glyph(c).post();
    pk.save(dir / "t.300pk");
    fontdesc *f = newfont("t", 300, 1 << 20);
    f->chars['A'].flags = CH_DEFINED | CH_SECTION;     // stale: cleared
    EXPECT_EQ(loadcapturing(f), "");
    EXPECT_EQ(f->loadstate, LS_REAL);
    // charslots is one more than the highest code that has a raster, here 67 + 1 = 68.
    EXPECT_EQ(f->charslots, 'C' + 1);
    struct Want {
        const PkGlyph *g;
        int pixels;
        uint8_t flags;
    } want[] = {{&a, 7, 0}, {&b, 1000, CH_LARGE}, {&c, 6, CH_LARGE}};
    for (const Want &w : want) {
        const chardesc &cd = f->chars[w.g->code];
        EXPECT_EQ(cd.tfmwidth, w.g->tfm);       // scaled size 2^20 keeps the fix_word
        EXPECT_EQ(cd.pixelwidth, w.pixels);
        EXPECT_EQ(cd.flags, w.flags);
        std::vector<uint8_t> stored = pkstored(*w.g);
        ASSERT_NE(cd.glyphdata, nullptr);
        // Compares the bytes before decoding them, so a changed header is noticed even when the
        // image still comes out right.
        EXPECT_EQ(std::vector<uint8_t>(cd.glyphdata, cd.glyphdata + stored.size()), stored);
        EXPECT_EQ(decode(cd.glyphdata), pkdecoded(w.g->rows));
    }
    EXPECT_EQ(f->chars['D'].glyphdata, nullptr);
}

// The corpus fonts carry the TFM widths and escapements that are the
// rounded pixel widths, so loading them must agree with the metrics.
TEST(PkLoad, RealFontsAgreeWithTheirMetrics)
{
    TempDir dir;
    setup(dir);
    usepath('P', testdata("fonts"));
    usepath('T', testdata("fonts"));
    for (int dpi : {300, 600}) {
        useoptions({"-D" + std::to_string(dpi)});
        // The units are set again because the conversion to pixels depends on the resolution that
        // -D has just changed.
        setunits(25400000, 473628672, 1000);
        usedebug(D_FONTS);
        fontdesc *f = newfont("cmr10", dpi);
        // With a nonzero checksum on the font, a differing nonzero one in the file would produce
        // the mismatch message that is looked for below.
        f->checksum = 0x4bf16079;
        std::string err = loadcapturing(f);
        usedebug(0);
        EXPECT_NE(err.find("Loading pk font cmr10." + std::to_string(dpi) + "pk at 10.0pt\n"),
                  std::string::npos);
        EXPECT_EQ(err.find("mismatch"), std::string::npos);
        EXPECT_EQ(f->charslots, 128);
        // A second descriptor, filled from the TFM file alone, gives widths that owe nothing to
        // the PK loader.
        fontdesc *m = newfont("cmr10", dpi);
        testing::internal::CaptureStderr();
        tfmload(m);
        testing::internal::GetCapturedStderr();
        for (int c = 0; c < 128; c++) {
            EXPECT_EQ(f->chars[c].tfmwidth, m->chars[c].tfmwidth) << c;
            EXPECT_EQ(f->chars[c].pixelwidth, m->chars[c].pixelwidth) << c;
            ASSERT_NE(f->chars[c].glyphdata, nullptr) << c;
        }
        std::vector<uint8_t> bits = decode(f->chars['A'].glyphdata);
        long black = 0;
        for (uint8_t b : bits)
            black += __builtin_popcount(b);
        // Doubling the resolution gives about four times as many pixels for the same shape, hence
        // 100 and 400.
        EXPECT_GT(black, dpi == 300 ? 100 : 400);
    }
}

TEST(PkLoad, MissingFontKeepsItsMetrics)
{
    TempDir dir;
    setup(dir);
    copyfile_to(testdata("fonts/cmr10.tfm"), dir / "cmr10.tfm");
    fontdesc *f = newfont("cmr10");
    // A bogus pointer and stale marks: a load that finds no raster must clear both, or later code
    // would take the pointer for glyph data.
    f->chars['A'].glyphdata = (uint8_t *)f;
    f->chars['A'].flags = CH_DEFINED | CH_SECTION;
    EXPECT_EQ(loadcapturing(f),
              "trovix: Font cmr10.300pk not found, characters will be left blank.\n");
    EXPECT_EQ(f->loadstate, LS_REAL);
    // Without a PK file the font is filled from its metrics and all 256 slots count, unlike the
    // 128 of the loaded cmr10 above.
    EXPECT_EQ(f->charslots, 256);
    // 491521 / 65536 is about 7.5, the width of the letter in points at 10 pt.
    EXPECT_EQ(f->chars['A'].tfmwidth, 491521);
    EXPECT_EQ(f->chars['A'].glyphdata, nullptr);
    EXPECT_EQ(f->chars['A'].flags, 0);
}

// A checksum of 0 on either side switches the comparison off. Design sizes may differ by up to 66
// units of 1/65536 pt without a message, and 67 is reported.
TEST(PkLoad, PreambleMessages)
{
    TempDir dir;
    setup(dir);
    struct Case {
        int32_t filesum, fontsum, designoff;
        const char *want;
    } cases[] = {
        {7, 7, 0, ""},
        {0, 7, 66, ""},
        {7, 0, -66, ""},
        {7, 8, 0, "trovix: Checksum mismatch in font p.300pk\n"},
        {0, 0, 67, "trovix: Design size mismatch in font p.300pk\n"},
    };
    for (const Case &c : cases) {
        PkWriter pk;
        // The file states the design size in units of 2^-20 pt, 16 times finer than the
        // descriptor's, hence the factor 16.
        pk.pre((655360 + c.designoff) * 16, c.filesum).post().save(dir / "p.300pk");
        fontdesc *f = newfont("p");
        f->checksum = c.fontsum;
        EXPECT_EQ(loadcapturing(f), c.want);
        EXPECT_EQ(f->charslots, 1);         // no raster stored
    }
}

TEST(PkLoad, ZeroEscapementsAreRepaired)
{
    TempDir dir;
    setup(dir);
    // One width unit becomes 1/16 pixel, and the other conversions are passed back unchanged. So
    // 120 gives 7.5 and rounds to 8, 4 gives 0.25 and rounds to 0, and -200 gives -12.5 and rounds
    // to -13: halves go away from zero. Only a and c are counted as repaired.
    setconversions(1.0 / 16, vconv, alpha, fsizetol);
    PkGlyph a = glyph('a', {"#"}), b = glyph('b', {"#"}), c = glyph('c', {"#"});
    a.dx = 0, a.tfm = 120;              // 7.5 pixels
    b.dx = 0, b.tfm = 4;                // a quarter pixel rounds to 0: not repaired
    c.dx = 0, c.tfm = -200;
    writeglyphs(dir / "zero.300pk", {a, b, c});
    fontdesc *f = newfont("zero", 300, 1 << 20);
    EXPECT_EQ(loadcapturing(f),
              "trovix: Font zero at 300 dpi has most likely been made improperly;\n"
              "trovix: 2 characters have 0 escapements but non-trivial TFM widths.\n"
              "trovix: I'm stumbling along as best I can, but I recommend regenerating\n"
              "trovix: these fonts; the problem is probably that they are non-CM fonts\n"
              "trovix: (such as circle10 or line10) created with a MF with the CM base\n"
              "trovix: preloaded .\n");
    EXPECT_EQ(f->chars['a'].pixelwidth, 8);
    EXPECT_EQ(f->chars['b'].pixelwidth, 0);
    EXPECT_EQ(f->chars['c'].pixelwidth, -13);
    // The explanation is given once a run.
    f = newfont("zero", 300, 1 << 20);
    EXPECT_EQ(loadcapturing(f), "trovix: Font zero at 300 dpi has most likely been made improperly;\n");
}

// A packet of exactly n bytes in short form: a plain bitmap of n - 5 bytes.
static PkGlyph packetof(int code, int n)
{
    int bits = (n - 5) * 8, w = 8;
    // Finds the first width from 8 up that divides the bits evenly, keeps the height within one
    // byte and makes the image less than twice as high as wide. For n = 20 there are 120 bits, and
    // 8 by 15 fits at once. For n = 241 there are 1888 bits, and the search passes 8 and 16 before
    // it stops at 32 by 59.
    while (bits % w || bits / w > 255 || w * 2 <= bits / w)
        w++;
    PkRows rows(bits / w, std::string(w, '.'));
    // One black pixel in each row, shifted by 7 columns per row, makes a misplaced row visible in
    // the decoded image.
    for (size_t r = 0; r < rows.size(); r++)
        rows[r][(r * 7) % w] = '#';
    return glyph(code, rows, PK_SHORT, 14);
}

// With compression on, a packet of 241 bytes gets memory of its own, while one of 240 still goes
// into the shared raster block. With compression off, 241 goes into the block as well. The small
// packets a and d around it show whether the block was left undisturbed.
TEST(PkLoad, LargePacketsAndCompression)
{
    TempDir dir;
    setup(dir);
    struct Case {
        int big;
        int comp;
        bool own;
    } cases[] = {{241, 1, true}, {241, 0, false}, {240, 1, false}};
    for (const Case &c : cases) {
        PkGlyph a = packetof('a', 20), b = packetof('b', c.big);
        PkGlyph d = packetof('d', 30);
        ASSERT_EQ(pkstored(b).size(), (size_t)c.big);
        writeglyphs(dir / "big.300pk", {a, b, d});
        useoptions({c.comp ? "-Z" : "-Z0"});
        // Ends the current raster block so that each case starts a new one. Without this the sums
        // on bytesleft below would depend on what was loaded before.
        endrasterblock();
        fontdesc *f = newfont("big");
        loadcapturing(f);
        uint8_t *ga = f->chars['a'].glyphdata, *gb = f->chars['b'].glyphdata,
                *gd = f->chars['d'].glyphdata;
        if (c.own) {
            EXPECT_EQ(gd, ga + 20);     // the block stayed current
            EXPECT_TRUE(gb < ga || gb >= ga + RASTERCHUNK);
        } else {
            EXPECT_EQ(gb, ga + 20);
            EXPECT_EQ(gd, gb + c.big);
        }
        // The small packets take 20 + 30 = 50 bytes of the block, and b adds its own size only
        // when it was stored there.
        EXPECT_EQ(bytesleft, RASTERCHUNK - 50 - (c.own ? 0 : c.big));
        EXPECT_EQ(decode(gb), pkdecoded(b.rows));
    }
    useoptions({"-Z0"});
}

TEST(PkLoad, PrePassKeepsOnlyUsedRasters)
{
    TempDir dir;
    setup(dir);
    writeglyphs(dir / "pp.300pk", {glyph('A', {"#"}), glyph('B', {"##"}), glyph('C', {"#"})});
    useoptions({"-a"});
    fontdesc *f = newfont("pp");
    // LS_MARKED makes the loader heed the marks. B carries CH_DEFINED and keeps its raster, while
    // C has only CH_SECTION and loses it, as A does without marks.
    f->loadstate = LS_MARKED;
    f->chars['B'].flags = CH_DEFINED | CH_SECTION;
    f->chars['C'].flags = CH_SECTION;
    loadcapturing(f);
    useoptions({"-a0"});
    EXPECT_EQ(f->chars['A'].glyphdata, nullptr);
    EXPECT_NE(f->chars['B'].glyphdata, nullptr);
    EXPECT_EQ(f->chars['C'].glyphdata, nullptr);
    // The marks are spent: defined-in-printer is the download's to set.
    EXPECT_EQ(f->chars['B'].flags, 0);
    EXPECT_EQ(f->chars['C'].flags, 0);
    // The width is recorded even for a character whose raster is dropped, but charslots below
    // counts only up to B, the last raster kept.
    EXPECT_EQ(f->chars['C'].tfmwidth, scalewidth(100000 + 'C', 10 << 16));
    EXPECT_EQ(f->charslots, 'B' + 1);
}

// A font the pre-pass never selected (one named only by a figure) carries
// no marks: it keeps every raster, so its characters still print.
TEST(PkLoad, FontUnseenByThePrePassKeepsAllRasters)
{
    TempDir dir;
    setup(dir);
    writeglyphs(dir / "fig.300pk", {glyph('A', {"#"}), glyph('B', {"##"})});
    useoptions({"-a"});
    // Unlike in the test above, loadstate is not set to LS_MARKED here, and that is the difference
    // under test.
    fontdesc *f = newfont("fig");
    loadcapturing(f);
    useoptions({"-a0"});
    EXPECT_NE(f->chars['A'].glyphdata, nullptr);
    EXPECT_NE(f->chars['B'].glyphdata, nullptr);
}

TEST(PkLoad, MalformedFilesAreRefused)
{
    TempDir dir;
    setup(dir);
    auto file = [](std::initializer_list<PkGlyph> gs) {
        PkWriter pk;
        pk.pre();
        for (const PkGlyph &g : gs)
            pk.glyph(g);
        return pk.post().bytes;
    };
    PkGlyph ok = glyph('A', {"#..#", "####"});
    // Returns a changed copy, so ok itself stays intact for the cases that follow.
    auto with = [&](auto change) {
        PkGlyph g = ok;
        change(g);
        return g;
    };
    // Dropping two bytes cuts into the character's raster, while nopost loses only the closing
    // command. The end of file is thus met once inside a packet and once where a command is due.
    std::vector<uint8_t> truncated = file({ok});
    truncated.resize(truncated.size() - 2);
    std::vector<uint8_t> nopost = file({ok});
    nopost.pop_back();
    PkWriter pre;
    pre.pre();
    // plendelta falsifies the packet length written to the file, and sizegiven puts w and h in the
    // header in place of the size of the rows. The two packets with a raster too short are
    // followed by a good character, so the error must come from the stated length and not from the
    // end of the file.
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"! Bad PK file bad.300pk: unexpected eof", {}},
        {"! Bad PK file bad.300pk: expected pre", {246, 89}},
        {"! Bad PK file bad.300pk: wrong id byte", {247, 88}},
        {"! Bad PK file bad.300pk: ! unexpected command", PkWriter(pre).u8(248).bytes},
        {"! Bad PK file bad.300pk: unexpected eof", nopost},
        {"! Bad PK file bad.300pk: unexpected eof", truncated},
        {"! Bad PK file bad.300pk: packet length too small",
         file({with([](PkGlyph &g) { g.plendelta = -9; })})},
        {"! Bad PK file bad.300pk: packet length too small",      // header cut short
         file({with([](PkGlyph &g) { g.plendelta = -4; })})},
        {"! Bad PK file bad.300pk: packet length too small",
         file({with([](PkGlyph &g) { g.form = PK_LONG, g.plendelta = -40; })})},
        {"! Bad PK file bad.300pk: character code out of range",
         file({with([](PkGlyph &g) { g.form = PK_LONG, g.code = 256; })})},
        {"! Bad PK file bad.300pk: character code out of range",
         file({with([](PkGlyph &g) { g.form = PK_LONG, g.code = -1; })})},
        {"! Bad PK file bad.300pk: negative character size",
         file({with([](PkGlyph &g) { g.form = PK_LONG, g.sizegiven = true, g.w = -4, g.h = 2; })})},
        {"! Bad PK file bad.300pk: character too large",
         file({with([](PkGlyph &g) { g.form = PK_LONG, g.sizegiven = true, g.w = 70000, g.h = 1; })})},
        {"! Bad PK file bad.300pk: character too large",
         file({with([](PkGlyph &g) { g.form = PK_EXTENDED, g.sizegiven = true, g.w = 65535,
                                     g.h = 65535; })})},
        // The packet says it ends before its raster does.
        {"! error while unpacking; packed raster too short",
         file({with([](PkGlyph &g) { g.dynf = 14, g.plendelta = -1; }), ok})},
        {"! error while unpacking; packed raster too short",
         file({with([](PkGlyph &g) { g.dynf = 2, g.plendelta = -1; }), ok})},
        // And one whose raster holds more than its image.
        {"! error while unpacking; more bits than required",
         file({with([](PkGlyph &g) { g.sizegiven = true, g.w = 4, g.h = 1, g.dynf = 2; })})},
    };
    for (const Case &c : cases) {
        writefile(dir / "bad.300pk", std::string(c.bytes.begin(), c.bytes.end()));
        fontdesc *f = newfont("bad");
        // loadfont exits with status 1, so each case runs in a child process and the test goes on.
        // The expected text is matched as a regular expression, so characters special to one would
        // need escaping in a new case.
        EXPECT_EXIT(loadfont(f), testing::ExitedWithCode(1), std::string("trovix: ") + c.what)
            << c.what;
    }
}

// The prescan: page selection, memory charging and the cutting of the
// selected pages into sections.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "dvi/dviinput.h"
#include "dvi/fontdef.h"
#include "dvi/prescan.h"
#include "dvi/scanpage.h"
#include "run/resident.h"
#include "run/trovix.h"
#include "support/dvistate.h"
#include "support/settings.h"

using ::testing::ExitedWithCode;

// A document of pages, each typesetting 'A' in font 0, whose page numbers
// are given; pos receives the position after each bop.
static DviWriter pages(const std::vector<int32_t> &numbers, std::vector<int32_t> *pos = nullptr)
{
    DviWriter w;
    w.pre();
    for (size_t i = 0; i < numbers.size(); i++) {
        // The position is noted before bop() writes anything, so adding 1 steps over the opcode
        // byte to where the page's counts begin. Sections record their startpos in the same way,
        // which lets the tests compare the two directly.
        if (pos)
            pos->push_back((int32_t)w.bytes.size() + 1);
        w.bop(numbers[i]);
        if (i == 0)
            w.fontdef(0, "cmr10");
        w.font(0).set('A').eop();
    }
    return w.post();
}

// A hand-made font with a raster for 'A' only. An 8 by 8 raster takes one byte a row, so the
// character costs 15 + 8 = 23 units of font memory on top of the charge for the font itself.
static fontdesc *cmr10()
{
    fontdesc *f = handfont("cmr10");
    f->chars['A'].glyphdata = bitmaprecord(8, 8);
    return f;
}

// Copies the linked list into a vector, keeping the list's order, so that tests can check its
// length before they index into it.
static std::vector<sectionrec *> sectionlist()
{
    std::vector<sectionrec *> v;
    for (sectionrec *s = sections; s; s = s->next)
        v.push_back(s);
    return v;
}

// The set of used characters is held in 16-bit words with the lowest code in the highest bit. 'A'
// is 65, so it sits in word 65 >> 4 = 4 under the mask 0x8000 >> 1 = 0x4000.
static bool charused(const sectionfont &sf, int c)
{
    return sf.usedchars[c >> 4] & (0x8000 >> (c & 15));
}

TEST(Prescan, SectionsOfAtMostMaxsecsizePages)
{
    TempDir dir;
    for (int rev = 0; rev <= 1; rev++) {
        // Sections, fonts and options are globals, so each direction starts from a reset state and
        // makes its font again before opening the document.
        resetdvistate();
        cmr10();
        useoptions({"-S2", rev ? "-r" : "-r0"});
        std::vector<int32_t> pos;
        opendvi(pages({1, 2, 3, 4, 5}, &pos), dir);
        prescanpages();

        auto s = sectionlist();
        ASSERT_EQ(s.size(), 3u);
        // Written order: forwards each section starts at its first page;
        // reversed, the last section comes first and starts at its last page.
        std::vector<int> npages = rev ? std::vector<int>{1, 2, 2} : std::vector<int>{2, 2, 1};
        // Sections are cut from the front of the document in both directions: pages 1-2, 3-4 and
        // 5. Reversing changes only their order and the end they start from, so page 5 comes
        // first, then 4-3 from page 4, then 2-1 from page 2.
        std::vector<int32_t> starts = rev ? std::vector<int32_t>{pos[4], pos[3], pos[1]}
                                          : std::vector<int32_t>{pos[0], pos[2], pos[4]};
        for (size_t i = 0; i < s.size(); i++) {
            EXPECT_EQ(s[i]->npages, npages[i]) << "reverse " << rev << " section " << i;
            EXPECT_EQ(s[i]->startpos, starts[i]) << "reverse " << rev << " section " << i;
            ASSERT_NE(s[i]->fontuse[0].font, nullptr);
            EXPECT_TRUE(charused(s[i]->fontuse[0], 'A'));
            // An entry with a null font ends the fontuse array.
            EXPECT_EQ(s[i]->fontuse[1].font, nullptr);
        }
        EXPECT_EQ(selectedpages(), 5);
        // In a DVI file the bop opcode is followed by ten 4-byte counts and a 4-byte back pointer,
        // 44 bytes in all. The value is the same in both directions because it belongs to the
        // first page of the document, not to the first section written.
        EXPECT_EQ(firstboploc, pos[0] + 44) << "first command of the first page";
    }
}

TEST(Prescan, PageSelection)
{
    TempDir dir;
    const std::vector<int32_t> numbers = {1, 5, 2, 5, 3, 3, 7};
    // A plain number is matched against the page numbers, and .1 picks the second page that
    // carries it: "5.1" passes over index 1 and starts at index 3, leaving 4 pages. With = the
    // number is a place in the document, so "=3" starts at index 2 whatever that page is called.
    struct {
        std::vector<std::string> options;
        int firstindex, count;          // count 0: no section at all
    } cases[] = {
        {{}, 0, 7},
        {{"-p", "5"}, 1, 6},
        {{"-p", "5.1"}, 3, 4},
        {{"-l", "3"}, 0, 5},
        {{"-l", "3.1"}, 0, 6},
        {{"-l", "9"}, 0, 7},            // never comes
        {{"-p", "5", "-l", "5"}, 1, 1},
        {{"-p", "5", "-l", "5.1"}, 1, 3},
        {{"-p", "=3"}, 2, 5},
        {{"-p", "=2", "-l", "=4"}, 1, 3},
        {{"-p", "2", "-n", "2"}, 2, 2},
        {{"-n", "0"}, 0, 0},
    };
    for (auto &c : cases) {
        resetdvistate();
        cmr10();
        useoptions(c.options);
        std::string what;
        for (const std::string &o : c.options)
            what += o + " ";
        std::vector<int32_t> pos;
        // The font is defined on the first page only: skipped pages must
        // still read their definitions.
        opendvi(pages(numbers, &pos), dir);
        prescanpages();
        auto s = sectionlist();
        // With no page selected the section list must stay empty; there is no section of zero
        // pages.
        if (c.count == 0) {
            EXPECT_TRUE(s.empty()) << what;
            EXPECT_EQ(selectedpages(), 0) << what;
            continue;
        }
        // Without -S, all the selected pages fit into a single section, so its start and page
        // count describe the whole selection.
        ASSERT_EQ(s.size(), 1u) << what;
        EXPECT_EQ(s[0]->startpos, pos[c.firstindex]) << what;
        EXPECT_EQ(s[0]->npages, c.count) << what;
        EXPECT_EQ(selectedpages(), c.count) << what;
    }
}

// Font memory: fontmem after one page tells exactly what was charged.
TEST(Prescan, FontAndCharacterCosts)
{
    TempDir dir;
    resetdvistate();
    useconfig("m 100000\n");
    fontdesc *bitmap = handfont("bm", 10 << 16, LS_REAL, 10);
    bitmap->loadeddpi = 329;                // scaled from another resolution
    bitmap->chars['a'].glyphdata = bitmaprecord(9, 3);     // 15 + 3 * 2
    bitmap->chars['b'].glyphdata = bitmaprecord(16, 2);    // 15 + 43 + 2 * 2
    bitmap->chars['b'].flags = CH_LARGE | CH_DEFINED;
    fontdesc *resident = handfont("ptmr", 10 << 16, LS_REAL, 256);
    psfontentry entry = {};
    // This pointer is what makes the font a resident one. None of its characters has a raster, yet
    // 'x' must still be marked as used below, unlike 'c' of the bitmap font.
    resident->resentry = &entry;
    fontdesc *unused = handfont("unused");

    DviWriter w;
    w.pre().bop(1).fontdef(1, "bm").fontdef(2, "ptmr").fontdef(3, "unused");
    // 'a' and 'b' are each typeset twice, 'b' the second time by put, but a character is paid for
    // only once in a section.
    w.font(1).text("aabc").put('b').font(2).text("xx").eop().post();
    opendvi(w, dir);
    prescanpages();

    // The bracket is the bitmap font: 298, its 10 characters, and 48 because it is scaled. Then
    // come 'a' at 15 + 6 = 21 and 'b' at 15 + 43 + 4 = 62, where 43 is the extra for CH_LARGE.
    int32_t charged = (298 + 10 + 48) + 21 + 62 + 1100 + 20;
    // Of the configured memory 30000 is held back, so fonts start with 70000 here.
    EXPECT_EQ(fontmem, 100000 - 30000 - charged);
    ASSERT_NE(sections, nullptr);
    sectionfont *fu = sections->fontuse;
    // In fonthead order: newest first.
    ASSERT_EQ(fu[0].font, resident);
    ASSERT_EQ(fu[1].font, bitmap);
    EXPECT_EQ(fu[2].font, nullptr) << "a font defined but never selected is not listed";
    EXPECT_TRUE(charused(fu[0], 'x'));
    EXPECT_TRUE(charused(fu[1], 'a'));
    EXPECT_TRUE(charused(fu[1], 'b'));
    EXPECT_FALSE(charused(fu[1], 'c')) << "a character without raster is never marked";
    // Closing the section leaves CH_SECTION on a used character and no CH_PAGE, while the flags it
    // had before are kept.
    EXPECT_EQ(bitmap->chars['b'].flags, CH_LARGE | CH_DEFINED | CH_SECTION);
    EXPECT_EQ(unused->psfontnum, 0);
}

// A run of characters across the end of the file's buffer (2^18 bytes)
// is counted and charged in full, up to its last character.
TEST(Prescan, RunAcrossTheBufferEnd)
{
    TempDir dir;
    resetdvistate();
    useconfig("m 100000\n");
    fontdesc *f = handfont("bm");
    f->chars['a'].glyphdata = bitmaprecord(8, 8);
    f->chars['b'].glyphdata = bitmaprecord(8, 8);
    DviWriter w;
    w.pre().bop(1).fontdef(1, "bm").font(1);
    // The padding stops at byte 261944, 200 short of the boundary at 262144, so the run of 400
    // one-byte characters is split in the middle.
    while (w.bytes.size() < (1 << 18) - 200)
        w.nop();
    std::string run(399, 'a');
    // 'b' appears only as the very last character. If the scan dropped the part of the run after
    // the boundary, 'b' would stay unmarked and the count would fall short of 400.
    w.text(run + "b").eop().post();
    opendvi(w, dir);
    prescanpages();
    EXPECT_EQ(pagecost, 400);
    ASSERT_NE(sections, nullptr);
    EXPECT_TRUE(charused(sections->fontuse[0], 'a'));
    EXPECT_TRUE(charused(sections->fontuse[0], 'b'));
}

TEST(Prescan, RasterSizeFromEveryRecordForm)
{
    // An uncompressed raster costs 15 plus its rows times the bytes in a row. A compressed one
    // costs 15 plus the length stored in its record, whatever its dimensions. CH_LARGE adds 43 in
    // either case.
    struct {
        const char *what;
        std::vector<uint8_t> record;
        int flags, compress;
        int32_t cost;
    } cases[] = {
        {"short", {0x00, 17, 4, 0, 0}, 0, 0, 15 + 4 * 3},
        {"extended", {0x04, 0x01, 0x01, 0x00, 0x02, 0, 0, 0, 0}, CH_LARGE, 0, 15 + 43 + 2 * 33},
        {"long", {0x07, 0, 0, 0, 17, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0}, CH_LARGE, 0,
         15 + 43 + 5 * 3},
        {"compressed short", {0x00, 200, 200, 0, 0, 0, 0, 0, 77}, CH_REPACKED, 1, 15 + 77},
        {"compressed long", {0x07, 0, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0xE8},
         CH_REPACKED | CH_LARGE, 1, 15 + 43 + 1000},
    };
    for (auto &c : cases) {
        resetdvistate();
        useoptions({c.compress ? "-Z" : "-Z0"});
        setcurfont(handfont("f"));
        chardesc cd = {};
        // The descriptor only points at these bytes, so the vector has to outlive both calls to
        // prescanchar.
        std::vector<uint8_t> rec = c.record;
        cd.glyphdata = rec.data();
        cd.flags = (uint8_t)c.flags;
        // Opens the pool directly with a known amount, bypassing the configuration and its
        // reserve, so that fontmem drops by the character's cost alone. The font's own charge is
        // not made by prescanchar.
        opensectionmemory(50000);
        EXPECT_EQ(prescanchar(curfnt, &cd), 1) << c.what;
        EXPECT_EQ(fontmem, 50000 - c.cost) << c.what;
        EXPECT_TRUE(cd.flags & CH_PAGE) << c.what;
        // Paid for: a second use costs nothing.
        EXPECT_EQ(prescanchar(curfnt, &cd), 1);
        EXPECT_EQ(fontmem, 50000 - c.cost) << c.what;
    }
}

// A page that cannot fit even alone forms a section of its own, with a
// warning.  Its big character comes through a virtual font, so the scan
// that finds the first section full stops inside a packet.
TEST(Prescan, PageTooBigAloneGetsItsOwnSection)
{
    TempDir dir;
    resetdvistate();
    useconfig("m 32000\n");
    fontdesc *small = handfont("small");
    small->chars['a'].glyphdata = bitmaprecord(8, 8);
    fontdesc *big = handfont("big");
    // Eight bytes a row times 250 rows, plus 15, is 2015. The configuration leaves 32000 - 30000 =
    // 2000 for fonts, so this character cannot fit even in an empty section.
    big->chars['B'].glyphdata = bitmaprecord(64, 250);
    fontdesc *vf = handfont("vf", 10 << 16, LS_VIRTUAL);
    vf->vfmap = mapentry(0, big);
    vf->chars['v'].glyphdata = vfpacket({'B'});

    DviWriter w;
    std::vector<int32_t> pos;
    w.pre();
    pos.push_back((int32_t)w.bytes.size() + 1);
    w.bop(1).fontdef(1, "small").fontdef(2, "vf").font(1).set('a').eop();
    pos.push_back((int32_t)w.bytes.size() + 1);
    // The small 'a' follows the virtual character, so it is counted only if the page is scanned
    // again from its start and read on after the packet.
    w.bop(2).font(2).set('v').font(1).set('a').eop();
    pos.push_back((int32_t)w.bytes.size() + 1);
    w.bop(3).font(1).set('a').eop().post();
    opendvi(w, dir);

    testing::internal::CaptureStderr();
    prescanpages();
    std::string err = testing::internal::GetCapturedStderr();
    // The exact comparison also proves that the warning comes once, although page 2 is scanned for
    // two sections.
    EXPECT_EQ(err, "Page 2 may be too complex to print\n");

    auto s = sectionlist();
    ASSERT_EQ(s.size(), 3u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(s[i]->npages, 1) << i;
        EXPECT_EQ(s[i]->startpos, pos[i]) << i;
    }
    // The big font was first selected on page 2 while section 1 was being
    // built: section 1 lists it with no characters.
    ASSERT_EQ(s[0]->fontuse[0].font, big);
    for (int j = 0; j < 16; j++)
        EXPECT_EQ(s[0]->fontuse[0].usedchars[j], 0);
    ASSERT_EQ(s[0]->fontuse[1].font, small);
    EXPECT_EQ(s[0]->fontuse[2].font, nullptr);
    ASSERT_EQ(s[1]->fontuse[0].font, big);
    EXPECT_TRUE(charused(s[1]->fontuse[0], 'B'));
    EXPECT_TRUE(charused(s[1]->fontuse[1], 'a'));
    ASSERT_EQ(s[2]->fontuse[0].font, small);
    // The big font must not carry over into the section after the one that used it.
    EXPECT_EQ(s[2]->fontuse[1].font, nullptr);
}

// depth virtual fonts, each of whose characters sets a character of the
// next; the last one sets a character of a real font.
static fontdesc *virtualchain(int depth, fontdesc **real)
{
    *real = handfont("real");
    (*real)->chars['A'].glyphdata = bitmaprecord(8, 8);
    // The chain is built from the inside out, because each font's map needs the next font to exist
    // already. The result is v1, the outermost font and the only one the page names.
    fontdesc *next = *real;
    for (int i = depth; i >= 1; i--) {
        fontdesc *v = handfont(("v" + std::to_string(i)).c_str(), 10 << 16, LS_VIRTUAL);
        v->vfmap = mapentry(0, next);
        v->chars['A'].glyphdata = vfpacket({'A'});
        next = v;
    }
    return next;
}

static DviWriter virtualpage()
{
    DviWriter w;
    w.pre().bop(1).fontdef(0, "v1").font(0).set('A').eop().post();
    return w;
}

TEST(Prescan, NineNestedVirtualCharactersAreAccepted)
{
    TempDir dir;
    resetdvistate();
    fontdesc *real;
    virtualchain(9, &real);
    opendvi(virtualpage(), dir);
    prescanpages();
    ASSERT_NE(sections, nullptr);
    ASSERT_EQ(sections->fontuse[0].font, real) << "virtual fonts are not listed";
    EXPECT_TRUE(charused(sections->fontuse[0], 'A'));
    EXPECT_EQ(sections->fontuse[1].font, nullptr);
    // A null curpos shows that reading has returned from the innermost packet to the file itself.
    EXPECT_EQ(curpos, nullptr);
}

TEST(PrescanDeath, TenNestedVirtualCharactersOverflow)
{
    TempDir dir;
    resetdvistate();
    fontdesc *real;
    // One level more than the nine that are accepted.
    virtualchain(10, &real);
    opendvi(virtualpage(), dir);
    EXPECT_EXIT(prescanpages(), ExitedWithCode(1), "! virtual recursion stack overflow");
}

TEST(PrescanDeath, TooLittleMemory)
{
    TempDir dir;
    resetdvistate();
    cmr10();
    // This leaves 1000 for fonts after the reserve of 30000. The page itself would need only 299
    // for the font and 23 for 'A', so the run ends because the pool is too small to start with,
    // not because the page overflows it.
    useconfig("m 31000\n");
    opendvi(pages({1}), dir);
    EXPECT_EXIT(prescanpages(), ExitedWithCode(1), "! Too little VM in printer");
}

TEST(PrescanDeath, MalformedDocuments)
{
    TempDir dir;
    // Each case continues from an open page on which font 0 is defined but not yet selected.
    auto page = [] { DviWriter w; w.pre().bop(1).fontdef(0, "cmr10"); return w; };
    // A nonzero first is passed as -p, which makes the pages before it skipped ones. Two cases put
    // their fault on such a page, showing that skipped pages are still parsed command by command.
    struct { const char *what; DviWriter w; const char *message; int32_t first; } cases[] = {
        {"ends inside a page", page().font(0).raw({132, 0, 0}),
         "! unexpected eof on DVI file", 0},
        {"ends inside a skipped page", page().eop().bop(2).raw({239, 9, 'x'}),
         "! unexpected eof on DVI file", 3},
        {"ends after a page", page().eop(), "! unexpected eof on DVI file", 0},
        {"character before any font", page().set('A').eop().post(),
         "! Bad DVI file: no font selected", 0},
        {"unknown font number", page().font(5).eop().post(), "! no font selected", 0},
        {"set2", page().font(0).raw({129, 0, 65}).eop().post(),
         "! DVI file contains unexpected command \\(129\\)", 0},
        {"bop inside a page", page().bop(2).eop().post(),
         "! DVI file contains unexpected command \\(139\\)", 0},
        {"bad command on a skipped page", page().raw({250}).eop().post(),
         "! DVI file contains unexpected command \\(250\\)", 2},
        {"garbage between pages", page().eop().raw({65}).post(),
         "! Bad DVI file: expected bop", 0},
        {"-p page never comes", page().eop().post(),
         "! End of document before first specified page", 7},
    };
    for (auto &c : cases) {
        resetdvistate();
        cmr10();
        if (c.first)
            useoptions({"-p" + std::to_string(c.first)});
        opendvi(c.w, dir);
        // The statement runs in a child process, so its exit leaves this process free to go on
        // with the next case.
        EXPECT_EXIT(prescanpages(), ExitedWithCode(1), c.message) << c.what;
    }
}

TEST(Prescan, DebugLinesForPagesAndSections)
{
    TempDir dir;
    resetdvistate();
    cmr10();
    useoptions({"-d" + std::to_string(D_PAGE), "-p2"});
    std::vector<int32_t> pos;
    opendvi(pages({1, 2}, &pos), dir);
    testing::internal::CaptureStderr();
    prescanpages();
    std::string err = testing::internal::GetCapturedStderr();
    // The font costs 298 + 1 and its 'A' 15 + 8, together 322. The debug line reports the memory
    // used by the section, not what is left.
    int32_t used = 298 + 1 + 15 + 8;
    std::string expected = "bop at " + std::to_string(pos[0]) + "\nSkipping page 1\n" +
                           "bop at " + std::to_string(pos[1]) + "\nScanning page 2\n" +
                           "Have a section: 1 pages at " + std::to_string(pos[1]) +
                           " fontmem " + std::to_string(used) + "\n";
    EXPECT_EQ(err, expected);
}

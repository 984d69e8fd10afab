// The byte readers, the memory window of virtual packets, font
// definitions, font matching and the preamble.
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include "dvi/dviinput.h"
#include "dvi/fontdef.h"
#include "dvi/prescan.h"
#include "dvi/pprescan.h"
#include "run/trovix.h"
#include "support/dvistate.h"
#include "support/settings.h"

using ::testing::ExitedWithCode;

// Results are widened to int64_t so that signed and unsigned readers share one table without
// losing the difference. The bytes FF FE are 65534 through twobytes but -2 through signedpair.
struct ReaderCase {
    const char *what;
    std::vector<uint8_t> bytes;
    std::function<int64_t()> read;
    int64_t expected;
};

static std::vector<ReaderCase> readercases()
{
    // Operands are stored with the high byte first, and the signed readers extend the sign from
    // the top bit of the width they read. FF FF 00 is 16776960 unsigned, and less 2^24 that gives
    // the expected -256.
    return {
        {"dvibyte", {0xC8}, [] { return (int64_t)dvibyte(); }, 200},
        {"twobytes", {0xFF, 0xFE}, [] { return (int64_t)twobytes(); }, 65534},
        {"threebytes", {0x80, 0x00, 0x01}, [] { return (int64_t)threebytes(); }, 0x800001},
        {"signedbyte", {0x80}, [] { return (int64_t)signedbyte(); }, -128},
        {"signedpair", {0xFF, 0xFE}, [] { return (int64_t)signedpair(); }, -2},
        {"signedtrio", {0xFF, 0xFF, 0x00}, [] { return (int64_t)signedtrio(); }, -256},
        {"signedquad", {0x80, 0x00, 0x00, 0x00}, [] { return (int64_t)signedquad(); }, INT32_MIN},
        {"signedquad+", {0x12, 0x34, 0x56, 0x78}, [] { return (int64_t)signedquad(); }, 0x12345678},
        {"fnt4 number", {0xFF, 0xFF, 0xFF, 0xFE}, [] { return (int64_t)dvifontnumber(4); }, -2},
    };
}

TEST(Readers, FileAndMemoryGiveTheSameValues)
{
    TempDir dir;
    for (auto &c : readercases()) {
        resetdvistate();
        DviWriter w;
        for (uint8_t b : c.bytes)
            w.u8(b);
        opendvi(w, dir);
        EXPECT_EQ(c.read(), c.expected) << c.what << " from the file";

        // The window holds pointers into mem rather than a copy, as curpos and curlim show. The
        // vector must therefore live until startwalk ends the memory reading at the bottom of the
        // loop.
        std::vector<uint8_t> mem = c.bytes;
        readfrommemory(mem.data(), mem.data() + mem.size());
        EXPECT_EQ(c.read(), c.expected) << c.what << " from memory";
        // Equal pointers mean the reader took exactly its operand width, since the window was cut
        // to the size of the operand.
        EXPECT_EQ(curpos, curlim) << c.what;
        startwalk();
    }
}

TEST(Readers, PacketEndReadsAsEopWithoutMoving)
{
    resetdvistate();
    // The window is half open, so 0xEE lies just outside it. A limit test that is off by one would
    // return 238 here instead of EOP.
    uint8_t packet[] = {7, 9, 0xEE};
    readfrommemory(packet, packet + 2);
    EXPECT_EQ(dvibyte(), 7);
    EXPECT_EQ(dvibyte(), 9);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(dvibyte(), EOP);
    EXPECT_EQ(curpos, packet + 2);
    // Unsigned multi-byte readers put their value together from the same end marker. Two reads
    // past the end give EOP twice, and with EOP at 140 that is 140 * 256 + 140 = 35980.
    EXPECT_EQ(twobytes(), 140u * 256 + 140);
    readfrommemory(packet, packet + 2);
    skipover(100);                      // stops at the end of the window
    EXPECT_EQ(curpos, packet + 2);
    startwalk();
}

TEST(ReadersDeath, SignedOperandPastPacketEndIsFatal)
{
    uint8_t packet[] = {0x01, 0x02};
    // Both ways of running out are covered: an empty window, where the first byte is already
    // absent, and one that ends halfway through a four-byte operand.
    struct { const char *what; int len; std::function<void()> read; } cases[] = {
        {"signedbyte at the end", 0, [] { signedbyte(); }},
        {"signedquad cut after two bytes", 2, [] { signedquad(); }},
    };
    for (auto &c : cases) {
        resetdvistate();
        readfrommemory(packet, packet + c.len);
        // EXPECT_EXIT runs the read in a child process, so the exit leaves the test running and
        // the parent's window unchanged. startwalk is still needed here before the next case.
        EXPECT_EXIT(c.read(), ExitedWithCode(1), "! unexpected end of virtual packet")
            << c.what;
        startwalk();
    }
}

TEST(ReadersDeath, EndOfFileInsideACommandIsFatal)
{
    TempDir dir;
    resetdvistate();
    // The file has two bytes. signedquad needs four, and skipover(3) goes one byte beyond the end,
    // so a skip is checked against the file's end just as a read is. Inside a packet, by contrast,
    // a long skip stops at the limit.
    opendvibytes({0x00, 0x01}, dir);
    EXPECT_EXIT(signedquad(), ExitedWithCode(1), "! unexpected eof on DVI file");
    EXPECT_EXIT(skipover(3), ExitedWithCode(1), "! unexpected eof on DVI file");
}

// Every command with its operands, read once from the file and once from
// a packet: what comes back, and that exactly the command was consumed.
TEST(Commands, EveryCommandIsClassifiedWithItsOperands)
{
    // The last two members are operands, and arg is compared for every row, so commands without an
    // operand must leave it at 0. The members advance, reg, setsreg and arg2 are compared only for
    // the kinds that use them; elsewhere their zeros are filler.
    struct Case {
        std::vector<uint8_t> bytes;
        int kind, advance, reg, setsreg;
        int32_t arg, arg2;
    } cases[] = {
        {{65}, CMD_CHAR, 1, REG_NONE, 0, 65, 0},
        {{0}, CMD_CHAR, 1, REG_NONE, 0, 0, 0},
        {{128, 200}, CMD_CHAR, 1, REG_NONE, 0, 200, 0},
        {{133, 7}, CMD_CHAR, 0, REG_NONE, 0, 7, 0},
        {{132, 0, 0, 0, 5, 0xFF, 0xFF, 0xFF, 0xFE}, CMD_RULE, 1, REG_NONE, 0, 5, -2},
        {{137, 0, 0, 1, 0, 0, 0, 0, 3}, CMD_RULE, 0, REG_NONE, 0, 256, 3},
        {{143, 0xFF}, CMD_RIGHT, 0, REG_NONE, 0, -1, 0},
        {{146, 0x80, 0, 0, 0}, CMD_RIGHT, 0, REG_NONE, 0, INT32_MIN, 0},
        {{147}, CMD_RIGHT, 0, REG_W, 0, 0, 0},
        {{149, 0x01, 0x00}, CMD_RIGHT, 0, REG_W, 1, 256, 0},
        {{152}, CMD_RIGHT, 0, REG_X, 0, 0, 0},
        {{156, 0, 0, 0, 9}, CMD_RIGHT, 0, REG_X, 1, 9, 0},
        {{159, 0xFF, 0xFF, 0xFD}, CMD_DOWN, 0, REG_NONE, 0, -3, 0},
        {{161}, CMD_DOWN, 0, REG_Y, 0, 0, 0},
        {{162, 4}, CMD_DOWN, 0, REG_Y, 1, 4, 0},
        {{166}, CMD_DOWN, 0, REG_Z, 0, 0, 0},
        {{170, 0, 0, 0, 8}, CMD_DOWN, 0, REG_Z, 1, 8, 0},
        {{141}, CMD_PUSH, 0, REG_NONE, 0, 0, 0},
        {{142}, CMD_POP, 0, REG_NONE, 0, 0, 0},
        {{171 + 63}, CMD_FONT, 0, REG_NONE, 0, 63, 0},
        {{236, 0x01, 0x2C}, CMD_FONT, 0, REG_NONE, 0, 300, 0},
        {{238, 0xFF, 0xFF, 0xFF, 0xFE}, CMD_FONT, 0, REG_NONE, 0, -2, 0},
        {{240, 0x01, 0x00}, CMD_SPECIAL, 0, REG_NONE, 0, 256, 0},
        {{242, 0xFF, 0xFF, 0xFF, 0xFF}, CMD_SPECIAL, 0, REG_NONE, 0, -1, 0},
        {{245}, CMD_FONTDEF, 0, REG_NONE, 0, 3, 0},
        {{138}, CMD_NOP, 0, REG_NONE, 0, 0, 0},
        {{139}, CMD_BOP, 0, REG_NONE, 0, 0, 0},
        {{140}, CMD_EOP, 0, REG_NONE, 0, 0, 0},
        {{129}, CMD_OTHER, 0, REG_NONE, 0, 0, 0},
        {{136}, CMD_OTHER, 0, REG_NONE, 0, 0, 0},
        {{247}, CMD_OTHER, 0, REG_NONE, 0, 0, 0},
        {{248}, CMD_OTHER, 0, REG_NONE, 0, 0, 0},
        {{255}, CMD_OTHER, 0, REG_NONE, 0, 0, 0},
    };
    // For specials and font definitions only the head of the command counts as consumed. Code 240
    // takes its two length bytes and leaves the text, while 245 takes nothing beyond itself and
    // returns 3, the width of the font number still to be read. CMD_OTHER rows consume the code
    // byte alone, even where the format gives that code operands.
    TempDir dir;
    for (const Case &k : cases) {
        std::vector<uint8_t> bytes = k.bytes;
        bytes.push_back(NOP);           // the next command must stay unread
        resetdvistate();
        DviWriter w;
        for (uint8_t b : bytes)
            w.u8(b);
        opendvi(w, dir);
        // The file pass must come first, because dvitell reports the position in the file and
        // readfrommemory then turns the readers to the packet. The same bytes serve both passes,
        // so a difference can only come from the source.
        for (int memory = 0; memory < 2; memory++) {
            if (memory) {
                readfrommemory(bytes.data(), bytes.data() + bytes.size());
            }
            dvicommand c;
            readcommand(&c);
            std::string what = "code " + std::to_string(k.bytes[0]) +
                               (memory ? " in a packet" : " in the file");
            EXPECT_EQ(c.code, k.bytes[0]) << what;
            EXPECT_EQ(c.kind, k.kind) << what;
            EXPECT_EQ(c.kind, commandkind(c.code)) << what;
            EXPECT_EQ(c.arg, k.arg) << what;
            if (k.kind == CMD_CHAR || k.kind == CMD_RULE) {
                // Double negation reduces both sides to 0 or 1, so the flags may hold any nonzero
                // value for true.
                EXPECT_EQ(!!c.advance, !!k.advance) << what;
            }
            if (k.kind == CMD_RULE) {
                EXPECT_EQ(c.arg2, k.arg2) << what;
            }
            if (k.kind == CMD_RIGHT || k.kind == CMD_DOWN) {
                EXPECT_EQ(c.reg, k.reg) << what;
                EXPECT_EQ(!!c.setsreg, !!k.setsreg) << what;
            }
            // The file starts directly with the command, without a preamble, so its offset is
            // already the number of bytes used. In memory the same number is the distance from the
            // start of the window.
            long used = memory ? (long)(curpos - bytes.data()) : dvitell();
            EXPECT_EQ(used, (long)k.bytes.size()) << what;
        }
        startwalk();
    }
}

TEST(Commands, MovesSetAndUseTheirRegisters)
{
    int32_t regs[NREGS] = {0, 0, 0, 0, 0};
    dvicommand setw{149, CMD_RIGHT, 0, REG_W, 1, 500, 0};
    dvicommand usew{147, CMD_RIGHT, 0, REG_W, 0, 0, 0};
    dvicommand right{143, CMD_RIGHT, 0, REG_NONE, 0, -7, 0};
    dvicommand usex{152, CMD_RIGHT, 0, REG_X, 0, 0, 0};
    // The order matters here. Setting w to 500 comes first, then a plain move of -7 that must not
    // disturb it, and only then is w used. The x register was not set, so using it moves by its
    // initial 0.
    EXPECT_EQ(moveamount(setw, regs), 500);
    EXPECT_EQ(moveamount(right, regs), -7);
    EXPECT_EQ(moveamount(usew, regs), 500);
    EXPECT_EQ(moveamount(usex, regs), 0);
    EXPECT_EQ(regs[REG_W], 500);
}

// The file is read through a buffer: positions asked and set must be the
// file's, also across the buffer's refills and far seeks.
TEST(Readers, PositionsSurviveTheBuffer)
{
    TempDir dir;
    resetdvistate();
    const int n = 700000;               // more than two buffers' worth
    DviWriter w;
    // With i * 7 alone the pattern would repeat every 256 bytes, and a position wrong by a
    // multiple of 256 could pass unnoticed. Adding i / 256 makes bytes 256 apart differ by one:
    // offset 0 holds 0 and offset 256 holds 1.
    for (int i = 0; i < n; i++)
        w.u8((uint8_t)(i * 7 + i / 256));
    opendvi(w, dir);
    auto at = [](long i) { return (int)(uint8_t)(i * 7 + i / 256); };
    skipover(300000);
    EXPECT_EQ(dvitell(), 300000);
    EXPECT_EQ(dvibyte(), at(300000));
    dviseek(5);                         // back, out of the buffer
    EXPECT_EQ(dvibyte(), at(5));
    dviseek(650000);                    // forward, out of the buffer
    EXPECT_EQ(dvitell(), 650000);
    EXPECT_EQ(dvibyte(), at(650000));
    // The last read left the position at 650001, so going back ten bytes gives 649991.
    dviseek(650001 - 10);               // back, within the buffer
    EXPECT_EQ(dvibyte(), at(649991));
    // Reading byte 649991 moved the position to 649992. Skipping 700000 - 649992 - 1 = 50007 bytes
    // stops at 699999, the last byte, so that one more read succeeds and the one after it meets
    // the end of the file.
    skipover(n - 649992 - 1);
    EXPECT_EQ(dvibyte(), at(n - 1));
    EXPECT_EXIT(dvibyte(), ExitedWithCode(1), "! unexpected eof on DVI file");
}

// Entering packets saves and restores the reading position and the fonts
// level by level; the tenth level is refused.
TEST(Packets, EnterAndLeaveRestoreEachLevel)
{
    resetdvistate();
    fontdesc *real = handfont("real");
    fontdesc *vf = handfont("virt", 10 << 16, LS_VIRTUAL);
    // The virtual font is the first entry of its own map, so entering its packet selects the same
    // font again. That lets this single packet be nested to any depth the frame stack accepts.
    vf->vfmap = mapentry(0, vf, mapentry(1, real));
    uint8_t *packet = vfpacket({65, 66});
    vf->chars[65].glyphdata = packet;
    fontmap *pagefonts = mapentry(5, real);
    bindfontnumber(pagefonts);
    setcurfont(vf);
    EXPECT_EQ(packetfont(), nullptr);
    EXPECT_EQ(enterpacket(&vf->chars[65]), vf);     // the list's first font
    EXPECT_EQ(framedepth, 1);
    // The packet's content starts two bytes into the stored data, and its two bytes 65 and 66 put
    // the limit at packet + 4.
    EXPECT_EQ(curpos, packet + 2);
    EXPECT_EQ(curlim, packet + 4);
    EXPECT_EQ(ffont, vf->vfmap);
    EXPECT_EQ(packetfont(), vf);
    EXPECT_EQ(dvibyte(), 65);
    // The outer packet has had one byte read, so it stands at packet + 3. The nested entry starts
    // again at packet + 2, which makes a lost or shared position visible after leaving.
    enterpacket(&vf->chars[65]);
    EXPECT_EQ(curpos, packet + 2);
    leavepacket();
    EXPECT_EQ(curpos, packet + 3);      // where the outer packet stood
    EXPECT_EQ(curfnt, vf);
    leavepacket();
    EXPECT_EQ(framedepth, 0);
    EXPECT_EQ(curpos, nullptr);
    EXPECT_EQ(ffont, pagefonts);
    EXPECT_EQ(curfnt, vf);

    for (int i = 0; i < 5; i++) {
        setcurfont(vf);
        enterpacket(&vf->chars[65]);
    }
    // One call must unwind all five levels and bring back the page's font list. Restoring only the
    // innermost frame would leave ffont at the virtual font's map.
    leaveallpackets();
    EXPECT_EQ(framedepth, 0);
    EXPECT_EQ(curpos, nullptr);
    EXPECT_EQ(ffont, pagefonts);

    // This fills the stack to the last permitted depth, MAXFRAME - 1, without an error. The next
    // entry is the one that must be refused.
    for (int i = 0; i < MAXFRAME - 1; i++) {
        setcurfont(vf);
        enterpacket(&vf->chars[65]);
    }
    setcurfont(vf);
    EXPECT_EXIT(enterpacket(&vf->chars[65]), ExitedWithCode(1),
                "! virtual recursion stack overflow");
    // The refused entry happened in the child process, so the parent still has its MAXFRAME - 1
    // frames to leave.
    leaveallpackets();
}

// Font definitions are read between pages by skipnop.
static int readdefs(DviWriter &w, const TempDir &dir)
{
    // The added page start gives skipnop a command to stop at, and that command is its return
    // value. No preamble is written, so reading begins at the first definition.
    w.bop(1);
    opendvi(w, dir);
    return skipnop();
}

TEST(FontDef, RepeatedNumberKeepsTheFirstDefinition)
{
    TempDir dir;
    resetdvistate();
    usedebug(D_FONTS);
    setunits(25400000, 473628672, 1000);        // TeX's units: alpha is 1/16
    DviWriter w;
    w.fontdef(1, "cmr10", 10 << 16, 10 << 16, 111)
        .nop()
        .fontdef(1, "cmbx12", 12 << 16, 12 << 16, 222)
        .special("ignored between pages")
        .fontdef(1, "cmr10", 20 << 16);
    // Capturing surrounds the whole reading, because the exact text is part of the proof: one line
    // for three definitions shows that the two later ones did not create a font. Their bytes must
    // still be consumed, or skipnop would not arrive at BOP.
    testing::internal::CaptureStderr();
    EXPECT_EQ(readdefs(w, dir), BOP);
    std::string err = testing::internal::GetCapturedStderr();

    ASSERT_NE(ffont, nullptr);
    EXPECT_EQ(ffont->next, nullptr);
    ASSERT_NE(fonthead, nullptr);
    EXPECT_EQ(fonthead->next, nullptr);
    EXPECT_EQ(ffont->desc, fonthead);
    EXPECT_STREQ(fonthead->name, "cmr10");
    EXPECT_EQ(fonthead->scaledsize, 10 << 16);
    EXPECT_EQ(fonthead->checksum, 111);
    EXPECT_EQ(baseFonts[1], fonthead);
    EXPECT_EQ(err, "Defining font () cmr10 at 10.0pt\n");
}

TEST(FontDef, SameFontSharesItsDescriptionAndGivesTheNameBack)
{
    TempDir dir;
    resetdvistate();
    setunits(25400000, 473628672, 1000);        // a tolerance of 66, alpha 1/16
    usedebug(D_FONTS);
    DviWriter w;
    w.fontdef(2, "cmr10", 655360, 655360, 5, "fonts");
    w.fontdef(3, "cmr10", 655361, 655360, 6, "fonts");   // one unit larger
    w.fontdef(4, "cmr10", 655360, 655360, 7, "fonts");   // same again
    w.bop(1);
    opendvi(w, dir);

    // The definitions are stepped through by hand instead of with skipnop, so that the string pool
    // can be measured around single ones. The argument of fontdef is the width of the font number
    // in bytes, and the code byte must already have been read.
    EXPECT_EQ(dvibyte(), FNT_DEF1);
    char *before = nextstring;
    fontdef(1);
    // A new font keeps both strings with their terminators: 6 bytes for the area and 6 for the
    // name, 12 in all.
    EXPECT_EQ(nextstring, before + strlen("fonts") + 1 + strlen("cmr10") + 1);
    EXPECT_EQ(dvibyte(), FNT_DEF1);
    fontdef(1);
    // Both the pool mark and the capture start anew for the third definition, so that the growth
    // and messages of the first two do not count. Only the 6 bytes of the area may be added now,
    // as the name is given back.
    before = nextstring;
    EXPECT_EQ(dvibyte(), FNT_DEF1);
    testing::internal::CaptureStderr();
    fontdef(1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(nextstring, before + strlen("fonts") + 1) << "the area copy stays";
    EXPECT_EQ(err, "(Already known.)\n");

    ASSERT_NE(baseFonts[2], nullptr);
    ASSERT_NE(baseFonts[3], nullptr);
    // These are DVI fonts, whose sizes must agree exactly, so one unit is enough for a second
    // description although the tolerance is 66.
    EXPECT_NE(baseFonts[2], baseFonts[3]);
    EXPECT_EQ(baseFonts[4], baseFonts[2]);
    EXPECT_EQ(baseFonts[2]->checksum, 7) << "a later matching definition overwrites";
    EXPECT_EQ(baseFonts[3]->scaledsize, 655361);
    EXPECT_EQ(fonthead, baseFonts[3]) << "newest first";
}

TEST(FontDef, LargeNumbersAreFoundThroughTheListOnly)
{
    TempDir dir;
    resetdvistate();
    DviWriter w;
    // baseFonts is checked for indices 0 to 255 only. 300 lies above that range, and 0x80000001 is
    // negative as an int32_t, so a test against the upper bound alone would let it through as an
    // index.
    w.fontdef(300, "big", 10 << 16)
        .fontdef((int32_t)0x80000001u, "huge", 11 << 16, 10 << 16, 0, "", 4)
        .fontdef(7, "small", 12 << 16, 10 << 16, 0, "", 4);
    EXPECT_EQ(readdefs(w, dir), BOP);

    for (int i = 0; i < 256; i++) {
        if (i != 7) {
            EXPECT_EQ(baseFonts[i], nullptr) << i;
        }
    }
    ASSERT_NE(findfontnum(300), nullptr);
    EXPECT_STREQ(findfontnum(300)->name, "big");
    ASSERT_NE(findfontnum((int32_t)0x80000001u), nullptr);
    EXPECT_STREQ(findfontnum((int32_t)0x80000001u)->name, "huge");
    ASSERT_NE(findfontnum(7), nullptr);
    EXPECT_STREQ(findfontnum(7)->name, "small");
    EXPECT_EQ(findfontnum(8), nullptr);
    EXPECT_EQ(findfontnum(-1), nullptr);

    // Inside a packet only the current list counts.
    uint8_t packet[1];
    // This list gives number 7 to another font than the page does. The lookup must return inner
    // although baseFonts[7] still holds "small", and must not fall back to the page's fonts for
    // 300. The byte in the window is not read; being in a packet is what counts.
    fontdesc *inner = handfont("inner");
    fontmap *saved = ffont;
    bindfontnumber(mapentry(7, inner));
    readfrommemory(packet, packet + 1);
    EXPECT_EQ(findfontnum(7), inner);
    EXPECT_EQ(findfontnum(300), nullptr);
    // Leaving memory reading does not rebind the fonts here, so the page's list is put back
    // separately.
    startwalk();
    bindfontnumber(saved);
}

TEST(FontDef, MatchingRules)
{
    resetdvistate();
    setunits(25400000, 473628672, 1000);        // a tolerance of 66
    const int32_t s = 10 << 16;
    fontdesc *dvifont = handfont("cmr10", s);
    fontdesc *inclfont = handfont("cmss10", s);
    inclfont->inclname = newstring("Fa");
    // A null scname asks on behalf of a DVI font, otherwise it names the included font that asks.
    // The tolerance applies as soon as either side is an included font: the request may be one, as
    // with "Fb", or the existing description, as with cmss10 at s + 10.
    struct {
        const char *name, *area;
        int32_t size;
        const char *scname;
        fontdesc *expected;
    } cases[] = {
        {"cmr10", "", s, nullptr, dvifont},
        {"cmr10", "", s + 1, nullptr, nullptr},         // DVI sizes must agree
        {"cmr10", "", s + 65, "Fb", dvifont},           // included: tolerance
        {"cmr10", "", s - 65, "Fb", dvifont},
        {"cmr10", "", s + 66, "Fb", nullptr},           // tolerance is strict
        {"cmr10", "x", s, nullptr, nullptr},            // area must agree
        {"CMR10", "", s, nullptr, nullptr},             // so must the case
        {"cmss10", "", s + 10, nullptr, inclfont},      // included font joins
        {"cmss10", "", s, "Fa", inclfont},
        {"cmss10", "", s, "Fb", nullptr},               // claimed by another
    };
    for (auto &c : cases)
        EXPECT_EQ(matchfont(c.name, c.area, c.size, c.scname), c.expected)
            << c.name << " area '" << c.area << "' size " << c.size - s << " "
            << (c.scname ? c.scname : "-");
}

TEST(FontDef, NewFontDescription)
{
    resetdvistate();
    // The resolution is 300 * mag / 1000 * scaled / design. 12pt from a 10pt design gives 360, and
    // doubling the magnification gives 600. The last row reaches 90000, of which the low 16 bits
    // are 90000 - 65536 = 24464.
    struct { int32_t mag, scaled, design; int dpi; } cases[] = {
        {1000, 10 << 16, 10 << 16, 300},
        {1000, 12 << 16, 10 << 16, 360},
        {2000, 10 << 16, 10 << 16, 600},
        {1000, 300 << 16, 1 << 16, 90000 & 0xFFFF},    // cut to 16 bits
    };
    for (auto &c : cases) {
        // The units must be set before the description is made, because its dpi is worked out from
        // the current magnification at that moment.
        setunits(25400000, 473628672, c.mag);
        fontdesc *f = newfontdesc(42, c.scaled, c.design, newstring("f"), newstring(""));
        EXPECT_EQ(f->dpi, c.dpi) << c.mag << " " << c.scaled << "/" << c.design;
        EXPECT_EQ(f->loadeddpi, f->dpi);
        EXPECT_EQ(f->smallmove, c.scaled / 6);
        EXPECT_EQ(f->checksum, 42);
        EXPECT_EQ(f->loadstate, 0);
        EXPECT_EQ(f->psfontnum, 0);
        EXPECT_EQ(f->vfmap, nullptr);
        EXPECT_EQ(f->inclname, nullptr);
        for (int i = 0; i < 256; i++)
            ASSERT_TRUE(f->chars[i].glyphdata == nullptr && f->chars[i].flags == 0 &&
                        f->chars[i].tfmwidth == 0);
    }
}

// Names that do not fit in what is left of the pool's block go whole
// into a new one.
TEST(FontDef, DefinitionPastThePoolsBlockStartsAnother)
{
    TempDir dir;
    resetdvistate();
    DviWriter w;
    w.fontdef(1, std::string(200, 'n'), 10 << 16, 10 << 16, 0, std::string(100, 'a'));
    w.bop(1);
    opendvi(w, dir);
    char *end = maxstring;
    // The filler takes its length plus a terminator and so leaves exactly 250 bytes. The area
    // needs 101 of them and is stored first, leaving 149, too few for the name's 201.
    newstring(std::string(maxstring - nextstring - 251, 'p').c_str());
    ASSERT_EQ(nextstring, maxstring - 250);
    EXPECT_EQ(skipnop(), BOP);
    ASSERT_NE(ffont, nullptr);
    EXPECT_EQ(std::string(ffont->desc->name), std::string(200, 'n'));
    EXPECT_EQ(std::string(ffont->desc->area), std::string(100, 'a'));
    // The name must lie outside the last 250 bytes of the old block; inside them it would have run
    // over the block's end.
    EXPECT_TRUE(ffont->desc->name > end || ffont->desc->name < end - 250);
}

TEST(Preamble, UnitsToleranceAndComment)
{
    TempDir dir;
    resetdvistate();
    useoptions({"-q0", "-o", "out.ps"});
    DviWriter w;
    w.pre(1000, "hello");
    opendvi(w, dir);
    testing::internal::CaptureStderr();
    readpreamble();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "'hello' -> out.ps\n");
    EXPECT_STREQ(preamblecomment, "hello");
    EXPECT_EQ(num, 25400000);
    EXPECT_EQ(den, 473628672);
    EXPECT_EQ(mag, 1000);
    // The font tests set the same units directly through setunits. This shows that reading them
    // from a preamble leads to the same tolerance and alpha those tests depend on.
    EXPECT_EQ(fsizetol, 66);
    EXPECT_DOUBLE_EQ(alpha, 1.0 / 16);
    EXPECT_NEAR(conv * dvi_in(1), 300.0, 1e-3);   // one inch is 300 pixels
    EXPECT_DOUBLE_EQ(vconv, conv);
}

TEST(Preamble, MagnificationRules)
{
    TempDir dir;
    // The sign of override selects the option: positive for -x, negative for -y, and 0 for
    // neither.
    struct { int32_t filemag, optionmag; int override; int32_t expected; } cases[] = {
        {2000, 0, 0, 2000},             // the file's value
        {2000, 500, 1, 500},            // -x replaces it
        {2000, 1500, -1, 3000},         // -y multiplies it
        {1095, 1200, -1, 1314},         // rounded: 1314.0
        {1001, 1500, -1, 1502},         // 1501.5 rounds up
    };
    for (auto &c : cases) {
        resetdvistate();
        // Options have to be in place before readpreamble, since it combines them with the file's
        // value to form mag.
        if (c.override)
            useoptions({(c.override > 0 ? "-x" : "-y") + std::to_string(c.optionmag)});
        DviWriter w;
        // A page and a postamble are written as well, because the pre-pass goes through the pages
        // and not just the preamble.
        w.pre(c.filemag).bop(1).eop().post();
        opendvi(w, dir);
        readpreamble();
        EXPECT_EQ(mag, c.expected) << c.filemag << " " << c.optionmag;
        // The pre-pass reads the preamble too; the result must not change.
        dviseek(0);
        pprescanpages();
        // The option must be applied to the file's value again, not to the current mag. With 2000
        // and -y1500, a second multiplication would turn 3000 into 4500.
        EXPECT_EQ(mag, c.expected) << "the pre-pass's reading";
    }
}

TEST(PreambleDeath, BadPreamblesAreFatal)
{
    TempDir dir;
    // The rows give one bad preamble for each message. The last has a correct code and id byte but
    // ends after two of the four bytes of the first unit, so the reader's own end-of-file error
    // appears instead of a preamble message.
    struct { DviWriter w; const char *message; } cases[] = {
        {DviWriter().bop(1), "! Bad DVI file: first byte not preamble"},
        {DviWriter().pre(1000, "x", 25400000, 473628672, 3), "! Bad DVI file: id byte not 2"},
        {DviWriter().pre(1000, "x", 25400000, 0), "! Bad DVI file: units not positive"},
        {DviWriter().pre(0), "! Bad DVI file: magnification not positive"},
        {DviWriter().raw({247, 2, 1, 2}), "! unexpected eof on DVI file"},
    };
    for (auto &c : cases) {
        resetdvistate();
        opendvi(c.w, dir);
        EXPECT_EXIT(readpreamble(), ExitedWithCode(1), c.message);
    }
}

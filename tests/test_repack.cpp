// The compressed byte code: exact codes for chosen rows, round trips of
// random bitmaps through an independent decoder, and the record that
// replaces the PK packet.
#include <gtest/gtest.h>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>
#include "fonts/loadfont.h"
#include "fonts/repack.h"
#include "fonts/unpack.h"
#include "run/trovix.h"
#include "support/glyphrecord.h"
#include "support/settings.h"

// Lays rows of B bytes out as the decoder leaves them: rows of whole
// 16-bit words.  The padding byte of odd rows is filled with garbage,
// which the encoder must never look at.
static std::vector<uint8_t> decodedrows(const std::vector<uint8_t> &rows, int B)
{
    int stride = (B + 1) & ~1;
    size_t h = B ? rows.size() / B : 0;
    std::vector<uint8_t> v(h * stride + 1, 0xA5);
    for (size_t r = 0; r < h; r++)
        memcpy(&v[r * stride], &rows[r * B], B);
    return v;
}

static std::vector<uint8_t> encode(const std::vector<uint8_t> &rows, int B)
{
    std::vector<uint8_t> dec = decodedrows(rows, B);
    startcode();
    dochar(dec.data(), B, B ? (int32_t)(rows.size() / B) : 0);
    return std::vector<uint8_t>(tempstore, tsp);
}

static std::string show(const std::vector<uint8_t> &v)
{
    std::string s;
    for (uint8_t b : v)
        s += std::to_string(b) + " ";
    return s;
}

struct CodeCase {
    const char *what;
    int B;
    std::vector<std::string> rows;      // hex, one text per row
    std::vector<int> codes;
    int repeatlast = 0;                 // the last row repeated this often
};

static std::string rep(const std::string &s, int n)
{
    std::string t;
    while (n-- > 0)
        t += s;
    return t;
}

TEST(Dochar, CodesOfChosenRows)
{
    const int X = 0x5A;
    std::vector<int> twenty = {53};
    for (int i = 0; i < 18; i++)
        twenty.push_back(X);
    std::vector<int> twentyend = twenty, twentymid = twenty;
    twentyend.insert(twentyend.end(), {55, X, X});
    twentymid.insert(twentymid.end(), {37, X, X, 19, X});

    std::vector<CodeCase> cases = {
        {"the worked example", 2, {"C000", "C000", "C000", "FFC0"},
         {18, 0xC0, 163, 234, 0xFF, 0xC0}},
        {"40 repeated rows", 1, {"C0"}, {18, 0xC0, 179, 179, 165}, 40},
        {"a first row of zeros is a repeat", 2, {"0000", "8000"}, {162, 126}},
        {"skip of 17 stays inline", 19, {rep("00", 17) + "5A00"}, {35, X}},
        {"skip of 18 takes code 161", 20, {rep("00", 18) + "5A00"}, {161, 18, X}},
        {"skip of 19", 21, {rep("00", 19) + "5A00"}, {161, 19, X}},
        {"skip of 36 before three literals", 40,
         {rep("00", 36) + "5A5B5C00"}, {161, 161, 56, X, 0x5B, 0x5C}},
        {"20 literals ending the row", 20, {rep("5A", 20)}, twentyend},
        {"20 literals inside the row", 22, {rep("5A", 20) + "005A"}, twentymid},
        {"a zero run ends with 252", 4, {"FFFFFFFF", "5A000000"},
         {183, 252, 0, X, 200, 252}},
        {"runs longer than 18", 40, {rep("FF", 40)}, {197, 197, 183, 252}},
        {"a shift before a run", 3, {"80FFFF"}, {108, 181, 252}},
        {"a single zero before a run", 3, {"5A5A5A", "00FFFF"},
         {56, X, X, X, 198, 181, 252}},
        {"a run after a skip", 4, {"5A5A5A5A", "5A5A0000"},
         {57, X, X, X, X, 145, 199, 252}},
        {"a left shift after a skip", 3, {"5A5A00", "5AB400"}, {234, X, X, 91}},
    };
    for (const CodeCase &k : cases) {
        std::vector<uint8_t> rows;
        for (const std::string &r : k.rows) {
            std::vector<uint8_t> b = hexbytes(r);
            ASSERT_EQ((int)b.size(), k.B) << k.what;
            rows.insert(rows.end(), b.begin(), b.end());
        }
        for (int i = 0; i < k.repeatlast; i++)
            rows.insert(rows.end(), rows.end() - k.B, rows.end());
        std::vector<uint8_t> want(k.codes.begin(), k.codes.end());
        EXPECT_EQ(show(encode(rows, k.B)), show(want)) << k.what;
    }
}

// Rows made from the row above by the edits the code is built for:
// repeats, literal spans, shifted bytes, runs of 0x00 and 0xFF, and wide
// unchanged stretches.
static std::vector<uint8_t> randomrows(std::mt19937 &rng, int B, int h)
{
    std::vector<uint8_t> rows, prev(B, 0);
    auto pick = [&](int n) { return (int)(rng() % n); };
    auto shl = [](uint8_t a) -> uint8_t {
        return a == 0 ? 1 : a == 0xFF ? 0xFE : (uint8_t)((a << 1) | (a & 1));
    };
    auto shr = [](uint8_t a) -> uint8_t {
        return a == 0 ? 0x80 : a == 0xFF ? 0x7F : (uint8_t)((a >> 1) | (a & 0x80));
    };
    for (int y = 0; y < h; y++) {
        std::vector<uint8_t> row = prev;
        if (pick(4) != 0) {
            for (int e = pick(5); e >= 0; e--) {
                int at = pick(B), n = 1 + pick(std::min(B - at, 40));
                int kind = pick(6);
                for (int j = at; j < at + n; j++)
                    row[j] = kind == 0 ? (uint8_t)rng()
                           : kind == 1 ? 0x00
                           : kind == 2 ? 0xFF
                           : kind == 3 ? shl(prev[j])
                           : kind == 4 ? shr(prev[j])
                           : (uint8_t)(pick(2) ? 0x00 : 0xFF);
            }
        }
        rows.insert(rows.end(), row.begin(), row.end());
        prev = row;
    }
    return rows;
}

TEST(Dochar, RandomBitmapsDecodeBack)
{
    std::mt19937 rng(1234);
    const int widths[] = {1, 2, 3, 17, 18, 19, 20, 36, 37, 55, 80};
    for (int B : widths)
        for (int trial = 0; trial < 30; trial++) {
            int h = 1 + (int)(rng() % 90);
            std::vector<uint8_t> rows = randomrows(rng, B, h);
            std::vector<uint8_t> codes = encode(rows, B);
            std::string err;
            std::vector<uint8_t> back =
                decodebytecode(codes.data(), codes.size(), B, h, &err);
            ASSERT_EQ(err, "") << "B=" << B << " h=" << h;
            ASSERT_EQ(back, rows) << "B=" << B << " h=" << h;
        }
}

// --- the record ---------------------------------------------------------

static Bitmap randombitmap(std::mt19937 &rng, int w, int h)
{
    Bitmap b;
    b.w = w;
    b.h = h;
    b.bytes = randomrows(rng, b.rowbytes(), h);
    if (w % 8)
        for (int y = 0; y < h; y++)
            b.bytes[(size_t)y * b.rowbytes() + b.rowbytes() - 1] &=
                (uint8_t)(0xFF << (8 - w % 8));
    return b;
}

static Bitmap noise(std::mt19937 &rng, int w, int h)
{
    Bitmap b;
    b.w = w;
    b.h = h;
    for (int i = 0; i < b.rowbytes() * h; i++)
        b.bytes.push_back((uint8_t)(0x11 + rng() % 0xDD));
    return b;
}

static Bitmap solid(int w, int h, uint8_t byte)
{
    Bitmap b;
    b.w = w;
    b.h = h;
    b.bytes.assign((size_t)b.rowbytes() * h, byte);
    return b;
}

// Repacks c, keeping a copy of the flag byte and header it started with.
static std::vector<uint8_t> repackkeeping(chardesc &c, int hdrlen)
{
    std::vector<uint8_t> head(c.glyphdata, c.glyphdata + 1 + hdrlen);
    repack(&c);
    retain(c.glyphdata);
    return head;
}

// Checks the repacked record of c against bitmap b: flag and header kept,
// L, the codes decoding to b, the metric slot.
static void expectrecord(const chardesc &c, const std::vector<uint8_t> &head,
                         const Bitmap &b, bool small)
{
    const uint8_t *r = c.glyphdata;
    int hdrlen = (int)head.size() - 1;
    ASSERT_TRUE(c.flags & CH_REPACKED);
    EXPECT_EQ(hextext(r, 1 + hdrlen), hextext(head.data(), 1 + hdrlen));
    int32_t L = getlong(r + 1 + hdrlen);
    std::string err;
    std::vector<uint8_t> back =
        decodebytecode(r + 5 + hdrlen, L, b.rowbytes(), b.h, &err);
    EXPECT_EQ(err, "");
    EXPECT_EQ(back, b.bytes);
    if (small) {
        EXPECT_EQ(hextext(r + 5 + hdrlen + L, 5), "0000000000");
    }
}

TEST(Repack, SmallRecordInPlace)
{
    useoptions({"-Z"});
    Bitmap b = solid(16, 19, 0xFF);
    chardesc c = {0, glyphrecord(b, FORM_SHORT, 3, -2), 7, 0};
    uint8_t *rec = c.glyphdata;
    std::vector<uint8_t> probe(64);
    int32_t pkbytes = unpack(rec + 5, (uint16_t *)probe.data(), 16, 19, rec[0], nullptr);
    usedebug(D_COMPRESS);
    testing::internal::CaptureStderr();
    std::vector<uint8_t> head = repackkeeping(c, 4);
    std::string err = testing::internal::GetCapturedStderr();
    usedebug(0);
    EXPECT_EQ(c.glyphdata, rec);
    // A run of two 0xFF, end of row, 18 repeats; then the metric slot.
    EXPECT_EQ(hextext(c.glyphdata, 17), "E0101303FE00000003B5FCB30000000000");
    expectrecord(c, head, b, true);
    EXPECT_EQ(err, "PK " + std::to_string(pkbytes) + " bytes, unpacked 38, compressed 8\n");
}

TEST(Repack, LongerSmallRecordGoesToTheRasterBlock)
{
    useoptions({"-Z"});
    Bitmap b;
    b.w = 16;
    b.h = 4;
    b.bytes = hexbytes("5A5A 0102 FF00 3C3C");
    chardesc c = {0, glyphrecord(b), 7, 0};
    uint8_t *rec = c.glyphdata;
    endrasterblock();
    std::vector<uint8_t> head = repackkeeping(c, 4);
    EXPECT_NE(c.glyphdata, rec);
    int32_t len = 1 + 4 + 4 + getlong(c.glyphdata + 5) + 5;
    EXPECT_EQ(bytesleft, RASTERCHUNK - len);
    EXPECT_EQ(raster, c.glyphdata + len);
    expectrecord(c, head, b, true);
}

TEST(Repack, LargeRecordReplacesItsPacket)
{
    // A packet over 240 bytes, in memory of its own, that the code does not
    // shrink: it is released (the sanitizer build checks the release) and
    // the record gets memory of its own, outside the raster block.
    useoptions({"-Z"});
    std::mt19937 rng(99);
    Bitmap b = noise(rng, 64, 40);
    chardesc c = {0, glyphrecord(b, FORM_EXTENDED, -300, 700), 30, CH_LARGE};
    uint8_t *rec = c.glyphdata;
    int32_t left = bytesleft;
    std::vector<uint8_t> head = repackkeeping(c, 8);
    EXPECT_NE(c.glyphdata, rec);
    EXPECT_EQ(bytesleft, left);
    expectrecord(c, head, b, false);
}

TEST(Repack, RandomCharactersRoundTrip)
{
    useoptions({"-Z"});
    std::mt19937 rng(4321);
    const int widths[] = {1, 7, 8, 9, 15, 16, 17, 23, 100, 145, 160, 200, 255};
    for (int w : widths)
        for (int trial = 0; trial < 8; trial++) {
            Bitmap b = randombitmap(rng, w, 1 + (int)(rng() % 120));
            bool small = !(trial & 1);
            chardesc c = {0, glyphrecord(b), 5, (uint8_t)(small ? 0 : CH_LARGE)};
            SCOPED_TRACE("w=" + std::to_string(w) + " h=" + std::to_string(b.h));
            std::vector<uint8_t> head = repackkeeping(c, 4);
            expectrecord(c, head, b, small);
        }
}

TEST(Repack, Failures)
{
    useoptions({"-Z"});
    chardesc none = {0, nullptr, 0, 0};
    EXPECT_EXIT(repack(&none), testing::ExitedWithCode(1), "! no raster\\?");

    // Incompressible rows: the record outgrows what a copy may hold.
    std::mt19937 rng(5);
    chardesc big = {0, glyphrecord(noise(rng, 256, 1100), FORM_EXTENDED), 0, CH_LARGE};
    EXPECT_EXIT(repack(&big), testing::ExitedWithCode(1), "! oops, raster too big");

    // A corrupt size must not become a huge buffer.
    chardesc huge = {0, glyphrecord(solid(0, 0, 0), FORM_EXTENDED), 0, CH_LARGE};
    memset(huge.glyphdata + 1, 0xFF, 4);
    EXPECT_EXIT(repack(&huge), testing::ExitedWithCode(1), "! character bitmap too large");
}

TEST(Repack, WorkingBuffers)
{
    resetrepack();                      // the working buffers given back
    getmraster(100);
    EXPECT_EQ(mbytesleft, 8192);
    uint8_t *m = getmraster(10000);
    EXPECT_EQ(mbytesleft, 12500);
    memset(m, 0x77, 12500);
    EXPECT_EQ(getmraster(9000), m);     // big enough: kept, and cleared
    EXPECT_EQ(std::vector<uint8_t>(m, m + 9000), std::vector<uint8_t>(9000, 0));
    EXPECT_EQ(m[9000], 0x77);

    // Copies: small ones from the shared block, a new block when it runs
    // short; over 240 bytes, memory of their own.
    std::vector<uint8_t> src(300);
    for (int i = 0; i < 300; i++)
        src[i] = (uint8_t)i;
    endrasterblock();
    uint8_t *a = makecopy(src.data(), 11, nullptr);
    retain(a);
    EXPECT_EQ(bytesleft, RASTERCHUNK - 11);
    EXPECT_EQ(makecopy(src.data(), 240, nullptr), a + 11);
    EXPECT_EQ(bytesleft, RASTERCHUNK - 251);
    uint8_t *own = makecopy(src.data(), 241, nullptr);
    retain(own);
    EXPECT_EQ(bytesleft, RASTERCHUNK - 251);
    EXPECT_EQ(std::vector<uint8_t>(own, own + 241),
              std::vector<uint8_t>(src.begin(), src.begin() + 241));

    uint8_t four[4];
    was_putlong(four, -2);
    EXPECT_EQ(hextext(four, 4), "FFFFFFFE");
    EXPECT_EQ(getlong(four), -2);
}

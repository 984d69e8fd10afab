// The compressed byte code of bitmap characters.
//
// A character is coded row by row against the row above it (an all-zero
// row above the first).  Each byte of the new row is classified, then the
// row is walked left to right: unchanged bytes are skipped, changed bytes
// go out as literals, as "the byte above shifted" codes, or as runs of
// 0x00 and 0xFF.  Rows equal to the one above cost nothing until the next
// changed row, where they become a repeat count.  The code table lives in
// the prologue's decoder; the numbers below are its opcodes.
#include "fonts/repack.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "fonts/loadfont.h"
#include "fonts/unpack.h"
#include "run/trovix.h"

uint8_t *tempstore, *tsp, *tsend;
int32_t tslen;
uint8_t *mraster;
int32_t mbytesleft;

// Classification of one byte of a row against the byte above it.
enum {
    SP_CHANGED = 0x01,
    SP_LEFT = 0x02,     // the byte above shifted left
    SP_RIGHT = 0x04,    // the byte above shifted right
    SP_ONES = 0x08,     // 0xFF
    SP_ZEROS = 0x10,    // 0x00
    SP_END = 0x20,      // sentinel after the last byte
    SP_SPECIAL = SP_LEFT | SP_RIGHT | SP_ONES | SP_ZEROS
};

// Opcodes of the byte code.
enum {
    C_LIT1 = 0,         // + skip, one literal
    C_ENDROW = 18,      // added to a code to end the row with it
    C_LITN = 35,        // + n (1..18) literals
    C_SHL = 72,         // + skip, byte above shifted left
    C_SHR = 108,        // + skip, byte above shifted right
    C_SKIP = 143,       // + n (1..18) bytes skipped
    C_SKIP18 = 161,
    C_REPEAT = 161,     // + n (1..18) repeats of the row above
    C_ONES = 179,       // + n (1..18) bytes of 0xFF
    C_ZEROS = 197,      // + n (1..18) bytes of 0x00
    C_LIT2 = 216,       // + skip, two literals
    C_EOL = 252
};

enum { MAXSKIP = 18, MAXCOUNT = 18, TSFIRST = 2020 };

static uint8_t *specdata;
static int32_t rowlength;

// The working buffers are given back; they grow again on demand.
void resetrepack(void)
{
    free(tempstore);
    tempstore = tsp = tsend = nullptr;
    tslen = 0;
    free(mraster);
    mraster = nullptr;
    mbytesleft = 0;
    free(specdata);
    specdata = nullptr;
    rowlength = 0;
}

// Working buffers of the encoder are the only memory given back during the
// run, so they come straight from the heap rather than through mymalloc,
// whose requests are permanent and capped at 65500 bytes.
static void *workalloc(size_t size)
{
    void *p = malloc(size > 0 ? size : 1);
    if (!p)
        fatal("! no memory");
    return p;
}

int32_t getlong(const uint8_t *a)
{
    return bigendian(a, 4);
}

void was_putlong(uint8_t *a, int32_t i)
{
    uint32_t u = (uint32_t)i;
    a[0] = (uint8_t)(u >> 24);
    a[1] = (uint8_t)(u >> 16);
    a[2] = (uint8_t)(u >> 8);
    a[3] = (uint8_t)u;
}

uint8_t *getmraster(int32_t n)
{
    if (n > mbytesleft) {
        free(mraster);
        mbytesleft = n < RASTERCHUNK ? RASTERCHUNK : n + n / 4;
        mraster = (uint8_t *)workalloc((size_t)mbytesleft);
    }
    memset(mraster, 0, (size_t)n);
    return mraster;
}

// --- tempstore ---------------------------------------------------------

static void growts(int32_t need)
{
    int32_t used = tempstore ? (int32_t)(tsp - tempstore) : 0;
    int32_t len = tslen > 0 ? tslen : TSFIRST;
    while (len - used < need)
        len *= 2;
    if (tempstore && len == tslen)
        return;
    uint8_t *nts = (uint8_t *)workalloc((size_t)len);
    if (used)
        memcpy(nts, tempstore, (size_t)used);
    free(tempstore);
    tempstore = nts;
    tslen = len;
    tsp = tempstore + used;
    tsend = tempstore + len;
}

void addts(uint8_t c)
{
    if (tsp >= tsend)
        growts(1);
    *tsp++ = c;
}

static void addtsn(const uint8_t *p, int32_t n)
{
    if (tsend - tsp < n)
        growts(n);
    memcpy(tsp, p, (size_t)n);
    tsp += n;
}

// Writes one code and returns its offset, so that the code that ends a
// row can be raised to its row-ending twin afterwards.
static int32_t emit(int code)
{
    addts((uint8_t)code);
    return (int32_t)(tsp - 1 - tempstore);
}

// --- the encoder -------------------------------------------------------

static uint8_t shiftleft(uint8_t a)
{
    if (a == 0x00)
        return 0x01;
    if (a == 0xFF)
        return 0xFE;
    return (uint8_t)(((a << 1) & 0xFF) | (a & 0x01));
}

static uint8_t shiftright(uint8_t a)
{
    if (a == 0x00)
        return 0x80;
    if (a == 0xFF)
        return 0x7F;
    return (uint8_t)((a >> 1) | (a & 0x80));
}

static void makespecdata(int32_t bytesperrow)
{
    int32_t need = ((bytesperrow + 1) & ~1) + 30;
    if (need > rowlength) {
        free(specdata);
        rowlength = need;
        specdata = (uint8_t *)workalloc((size_t)rowlength);
    }
}

// Fills specdata for one row; above is null for the first row.  Returns
// whether any byte changed.
static int classifyrow(const uint8_t *row, const uint8_t *above, int32_t n)
{
    int changed = 0;
    for (int32_t i = 0; i < n; i++) {
        uint8_t x = row[i], y = above ? above[i] : 0;
        uint8_t s;
        if (x == y) {
            s = x == 0x00 ? SP_ZEROS : x == 0xFF ? SP_ONES : 0;
        } else {
            s = SP_CHANGED;
            if (x == shiftright(y))
                s |= SP_RIGHT;
            else if (x == shiftleft(y))
                s |= SP_LEFT;
            if (x == 0x00)
                s |= SP_ZEROS;
            else if (x == 0xFF)
                s |= SP_ONES;
            changed = 1;
        }
        specdata[i] = s;
    }
    specdata[n] = SP_END;
    return changed;
}

static void flushrepeats(int32_t r)
{
    while (r > MAXCOUNT) {
        emit(C_REPEAT + MAXCOUNT);
        r -= MAXCOUNT;
    }
    if (r > 0)
        emit(C_REPEAT + r);
}

// The codes of one changed row; specdata holds its classification.
static void coderow(const uint8_t *row, int32_t n)
{
    const uint8_t *s = specdata;
    int32_t c = 0, p = 0;       // column, and where the codes have reached
    int32_t last = -1;          // offset of a code that can end the row
    int raisable = 0;
    while (c < n) {
        if (!(s[c] & SP_CHANGED)) {
            c++;
            continue;
        }
        // Find the span of changed bytes that starts here.  It stops at an
        // unchanged byte or where a run of two or more 0x00 or 0xFF begins.
        // A span is coded as literals unless every byte up to its end,
        // the stopping byte included, has a cheaper single-byte code.
        int plain = p != c ? !(s[c] & (SP_LEFT | SP_RIGHT))
                           : !(s[c] & SP_SPECIAL);
        int run = 0;
        int32_t i = c;
        for (;;) {
            if (!(s[i] & SP_SPECIAL))
                plain = 1;
            if (!(s[i] & SP_CHANGED))
                break;
            uint8_t both = s[i] & s[i + 1];
            if (both & (SP_ZEROS | SP_ONES)) {
                run = both & (SP_ZEROS | SP_ONES);
                break;
            }
            i++;
        }
        int32_t len = i - c;
        while (c - p > MAXSKIP) {
            emit(C_SKIP18);
            p += MAXSKIP;
        }
        if (len > 0 && plain) {
            if (len >= 3) {
                if (p < c)
                    emit(C_SKIP + (c - p));
                while (len > MAXCOUNT) {
                    emit(C_LITN + MAXCOUNT);
                    addtsn(row + c, MAXCOUNT);
                    c += MAXCOUNT;
                    len -= MAXCOUNT;
                }
                last = emit(C_LITN + len);
            } else {
                if (c == p + MAXSKIP) {
                    emit(C_SKIP18);
                    p = c;
                }
                last = emit((len == 1 ? C_LIT1 : C_LIT2) + (c - p));
            }
            addtsn(row + c, len);
            c += len;
            p = c;
            raisable = 1;
        } else if (len > 0) {
            for (; len > 0; len--) {
                uint8_t f = s[c];
                if (f & (SP_LEFT | SP_RIGHT)) {
                    if (c == p + MAXSKIP) {
                        emit(C_SKIP18);
                        p = c;
                    }
                    last = emit(((f & SP_LEFT) ? C_SHL : C_SHR) + (c - p));
                    raisable = 1;
                } else if ((f & (SP_ZEROS | SP_ONES)) && c == p) {
                    emit((f & SP_ZEROS) ? C_ZEROS + 1 : C_ONES + 1);
                    raisable = 0;
                } else {
                    fatal("! bug");
                }
                c++;
                p = c;
            }
        }
        if (run) {
            if (p < c)
                emit(C_SKIP + (c - p));
            int32_t m = 0;
            while (s[c + m] & run)
                m++;
            c += m;
            p = c;
            int base = run == SP_ZEROS ? C_ZEROS : C_ONES;
            while (m > MAXCOUNT) {
                emit(base + MAXCOUNT);
                m -= MAXCOUNT;
            }
            emit(base + m);
            raisable = 0;
        }
    }
    if (c != n)
        fatal("! internal inconsistency in repack");
    if (raisable)
        tempstore[last] += C_ENDROW;
    else
        emit(C_EOL);
}

void dochar(const uint8_t *rast, int32_t bytesperrow, int32_t height)
{
    if (!tempstore)
        growts(1);
    makespecdata(bytesperrow);
    int32_t stride = (bytesperrow + 1) & ~1;
    const uint8_t *above = nullptr;
    int32_t repeats = 0;
    for (int32_t r = 0; r < height; r++, rast += stride) {
        if (classifyrow(rast, above, bytesperrow)) {
            flushrepeats(repeats);
            repeats = 0;
            coderow(rast, bytesperrow);
        } else {
            repeats++;
        }
        above = rast;
    }
    flushrepeats(repeats);
}

// --- the record --------------------------------------------------------

uint8_t *makecopy(const uint8_t *from, int32_t len, uint8_t *to)
{
    if (!to) {
        if (len > 32760)
            fatal("! oops, raster too big");
        to = rasteralloc(len, 1);
    }
    memcpy(to, from, (size_t)len);
    return to;
}

void startcode(void)
{
    if (!tempstore)
        growts(1);
    tsp = tempstore;
}

void repack(chardesc *cp)
{
    uint8_t *old = cp->glyphdata;
    if (!old)
        fatal("! no raster?");
    startcode();
    glyphhead g;
    readglyphhead(old, &g);
    addtsn(old, 1 + g.hdrlen);
    for (int i = 0; i < 4; i++)
        addts(0);
    int small = !(cp->flags & CH_LARGE);
    int32_t n = decodedsize(g.w, g.h);
    if (n < 2)
        n = 2;
    uint8_t *bits = getmraster(n + (small ? 5 : 0));
    // The stored packet keeps no length of its own, so the decoder is
    // bounded only by the raster's own structure.
    int32_t pkbytes = unpack(old + 1 + g.hdrlen, (uint16_t *)bits, g.w, g.h,
                             old[0], nullptr);
    int32_t oldlen = g.hdrlen + pkbytes;
    int32_t bytesperrow = (g.w + 7) / 8;
    dochar(bits, bytesperrow, g.h);
    if (small)
        for (int i = 0; i < 5; i++)
            addts(0);
    int32_t newlen = (int32_t)(tsp - tempstore);
    int32_t codes = newlen - 1 - g.hdrlen - 4;
    if (debug_flag & D_COMPRESS)
        fprintf(stderr, "PK %ld bytes, unpacked %ld, compressed %ld\n",
                (long)pkbytes, (long)bytesperrow * g.h, (long)codes);
    uint8_t *rec;
    if (newlen > oldlen) {
        // Packets over 240 bytes were given allocations of their own when
        // they were loaded (compression on), so they can go back.
        if (oldlen > SMALLPACKET)
            myfree(old);
        rec = makecopy(tempstore, newlen, nullptr);
    } else {
        rec = makecopy(tempstore, newlen, old);
    }
    was_putlong(rec + 1 + g.hdrlen, codes - (small ? 5 : 0));
    cp->glyphdata = rec;
    cp->flags |= CH_REPACKED;
}

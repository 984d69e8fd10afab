// Finding and loading PK bitmap fonts.  The character packets are kept
// undecoded in raster memory: small ones share 8 KB blocks, large ones get
// allocations of their own.  Every stored raster is decoded once without
// output against its packet's end, so a packet whose length disagrees with
// its raster is refused here and never read beyond later.
#include "fonts/loadfont.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dvi/fontdef.h"
#include "dvi/prescan.h"
#include "dvi/scalewidth.h"
#include "fonts/binread.h"
#include "fonts/flib.h"
#include "fonts/makefont.h"
#include "fonts/tfmload.h"
#include "fonts/unpack.h"
#include "run/resident.h"
#include "run/search.h"
#include "run/trovix.h"

FILE *pkfile;
int flib;
char name[256];
uint8_t *raster;
int32_t bytesleft;

// PK commands
enum { PK_XXX1 = 240, PK_XXX4 = 243, PK_YYY = 244, PK_POST = 245, PK_NOOP = 246,
       PK_PRE = 247, PK_ID = 89 };

// The PK stream being read: a file of its own or a library member.
static binsource pksource(void)
{
    return binsource{pkfile, nullptr, nullptr, "PK", name};
}

void badpk(const char *s)
{
    binsource b = pksource();
    badbinary(&b, s);
}

void pklibrarymember(const char *label)
{
    snprintf(name, sizeof name, "%s", label);
    flib = 1;
}

int32_t pkread(int n)
{
    binsource b = pksource();
    return binread(&b, n);
}

// Fonts no file was found for, and the characters of each that the
// prescan met with nothing to print.
struct missingfont {
    fontdesc *font;
    uint64_t blank[4];
};
static std::vector<missingfont> missing;

static int lectured;                    // the scaling warning was given
static int explained;                   // the repaired escapements were explained
static int repaired;                    // characters given an escapement
void resetloadfont(void)
{
    pkfile = nullptr;
    flib = 0;
    name[0] = 0;
    endrasterblock();
    lectured = explained = repaired = 0;
    missing.clear();
}

void noteblank(fontdesc *f, const chardesc *cd)
{
    for (missingfont &m : missing)
        if (m.font == f) {
            unsigned c = (unsigned)(cd - f->chars);
            m.blank[c >> 6 & 3] |= 1ull << (c & 63);
            return;
        }
}

int reportmissingfonts(void)
{
    if (missing.empty())
        return 0;
    std::string list;
    for (const missingfont &m : missing) {
        int n = 0;
        for (uint64_t w : m.blank)
            n += __builtin_popcountll(w);
        if (!list.empty())
            list += ", ";
        list += std::string(m.font->area ? m.font->area : "") + m.font->name + " at " +
                std::to_string(m.font->dpi) + " dpi (" + std::to_string(n) +
                (n == 1 ? " character)" : " characters)");
    }
    warning("%d font%s not found, characters left blank: %s", (int)missing.size(),
            missing.size() == 1 ? "" : "s", list.c_str());
    return (int)missing.size();
}

void lectureuser(void)
{
    if (!lectured) {
        error("Such scaling will generate extremely poor output.");
        lectured = 1;
    }
}

// ---- Finding the file ----

static void formname(const fontdesc *fd, int dpi)
{
    snprintf(name, sizeof name, "%s.%dpk", fd->name, dpi);
}

// The vertical resolution handed to the path escapes for size s.
static unsigned verticaldpi(int s)
{
    if (actualdpi == vactualdpi)
        return 0;
    return (unsigned)((2L * s * vactualdpi + actualdpi) / (2L * actualdpi));
}

static FILE *trysize(const fontdesc *fd, const char *path, int s)
{
    if (s < 1)
        return nullptr;
    formname(fd, s);
    if (fd->area && *fd->area)
        return searcharea(fd->area, name, "rb");
    return pksearch(path, name, "rb", fd->name, (unsigned)s, verticaldpi(s));
}

// Offsets 0, +1, -1, ..., +L, -L around the wanted resolution.
static int nearby(int k)
{
    return (k & 1) ? (k + 1) / 2 : -(k / 2);
}

static int lastresort(fontdesc *fd, const char *path)
{
    int dpi = fd->dpi;
    if (!lastresortsizes[0] || dpi >= 30000)
        return 0;
    int j = 0;
    while (j < RESORTSIZES - 1 && lastresortsizes[j] > 0 && lastresortsizes[j] < dpi)
        j++;
    int order[RESORTSIZES], n = 0;
    for (int i = j - 1; i >= 0; i--)
        order[n++] = lastresortsizes[i];
    for (int i = j; i < RESORTSIZES && lastresortsizes[i] > 0 && lastresortsizes[i] < 30000; i++)
        order[n++] = lastresortsizes[i];
    for (int k = 0; k < n; k++) {
        int s = order[k];
        formname(fd, s);
        pkfile = flisearch(fd->name, (unsigned)s);
        if (!pkfile)
            pkfile = trysize(fd, path, s);
        if (pkfile) {
            fd->loadeddpi = (uint16_t)s;
            fd->widthsrescaled = 0;
            warning("Font %s at %d not found; scaling %d instead.", name, dpi, s);
            lectureuser();
            return 1;
        }
    }
    return 0;
}

int pkopen(fontdesc *fd)
{
    const char *area = fd->area ? fd->area : "";
    bool hasarea = *area != 0;
    const char *path = hasarea ? area : pkpath;
    int dpi = fd->dpi;
    int tries = 2 * (dpi / 500 + 1) + 1;
    for (int k = 0; k < tries && !hasarea; k++) {
        int s = dpi + nearby(k);
        if (s >= 1 && (pkfile = flisearch(fd->name, (unsigned)s)))
            return 1;
    }
    for (int k = 0; k < tries; k++)
        if ((pkfile = trysize(fd, path, dpi + nearby(k))))
            return 1;
    if (!hasarea) {
        formname(fd, dpi);
        const char *made = makefont(fd->name, dpi, actualdpi);
        // The file the generator named is taken first: it may lie where
        // no path leads.
        if (made && (pkfile = my_real_fopen(made, "rb")))
            return 1;
        if (!dontmakefont && (pkfile = trysize(fd, path, dpi)))
            return 1;
    }
    if (lastresort(fd, path))
        return 1;
    formname(fd, dpi);
    warning("Font %s%s not found, characters will be left blank.", area, name);
    missing.push_back(missingfont{fd, {0, 0, 0, 0}});
    return 0;
}

// ---- Loading ----

// Refuses a stored packet whose header does not fit, whose size is absurd
// or whose raster does not decode to exactly w by h pixels inside it.
static void checkpacket(const uint8_t *p, int32_t plen)
{
    if (plen < 1 + glyphheadlen(p[0]))
        badpk("packet length too small");
    glyphhead g;
    readglyphhead(p, &g);
    if (g.w < 0 || g.h < 0)
        badpk("negative character size");
    if (g.w > 65535 || g.h > 65535 || 2 * (int64_t)((g.w + 15) / 16) * g.h > MAXCHARBYTES)
        badpk("character too large");
    unpack(p + 1 + g.hdrlen, nullptr, g.w, g.h, p[0], p + plen);
}

static void skipbytes(int32_t n)
{
    uint8_t scratch[4096];
    while (n > 0) {
        size_t k = n < (int32_t)sizeof scratch ? (size_t)n : sizeof scratch;
        if (fread(scratch, 1, k, pkfile) != k)
            badpk("unexpected eof");
        n -= (int32_t)k;
    }
}

uint8_t *rasteralloc(int32_t n, int ownlarge)
{
    if (bytesleft >= n && (n <= SMALLPACKET || !ownlarge)) {
        uint8_t *p = raster;
        raster += n;
        bytesleft -= n;
        return p;
    }
    if (debug_flag & D_FONTS)
        fprintf(stderr, "Allocating new raster memory (%ld req, %ld left)\n",
                (long)n, (long)bytesleft);
    if (n > SMALLPACKET)
        return (uint8_t *)mymalloc(n);  // the current block stays current
    raster = (uint8_t *)mymalloc(RASTERCHUNK);
    bytesleft = RASTERCHUNK - n;
    uint8_t *p = raster;
    raster += n;
    return p;
}

void endrasterblock(void)
{
    raster = nullptr;
    bytesleft = 0;
}

void alignraster(void)
{
    if (bytesleft & 1) {
        bytesleft--;
        raster++;
    }
}

static void readpreamble(fontdesc *fd)
{
    if (pkread(1) != PK_PRE)
        badpk("expected pre");
    if (pkread(1) != PK_ID)
        badpk("wrong id byte");
    skipbytes(pkread(1));
    int32_t ds = fixtodvi(pkread(4));
    if ((int64_t)ds > (int64_t)fd->designsize + fsizetol
        || (int64_t)ds < (int64_t)fd->designsize - fsizetol)
        warning("Design size mismatch in font %s", name);
    int32_t cksum = pkread(4);
    if (cksum && fd->checksum && cksum != fd->checksum)
        warning("Checksum mismatch in font %s", name);
    skipbytes(8);                       // pixels per point, both ways
}

static void skipspecial(int cmd)
{
    int32_t len;
    switch (cmd) {
    case PK_XXX1: len = pkread(1); break;
    case PK_XXX1 + 1: len = pkread(2); break;
    case PK_XXX1 + 2: len = pkread(3); break;
    case PK_XXX4: len = pkread(4); break;
    default: len = 4; break;            // numeric special
    }
    skipbytes(len);
}

// Reads one character packet whose flag byte f has been read; returns the
// character code if its packet was stored, else -1.
static int readchar(fontdesc *fd, int f)
{
    int64_t plen;
    int32_t c;
    chardesc *cd;
    switch (f & 7) {
    case 0: case 1: case 2: case 3:
        plen = (f & 3) * 256 + pkread(1) - 3;
        c = pkread(1);
        cd = &fd->chars[c];
        if (nosmallchars || fd->dpi != fd->loadeddpi)
            cd->flags |= CH_LARGE;
        cd->tfmwidth = scalewidth(pkread(3), fd->scaledsize);
        cd->pixelwidth = (int16_t)pkread(1);
        break;
    case 4: case 5: case 6:
        plen = (f & 3) * 65536 + pkread(2) - 4;
        c = pkread(1);
        cd = &fd->chars[c];
        cd->tfmwidth = scalewidth(pkread(3), fd->scaledsize);
        cd->flags |= CH_LARGE;
        cd->pixelwidth = (int16_t)pkread(2);
        break;
    default: {
        plen = (int64_t)pkread(4) - 11;
        c = pkread(4);
        if (c < 0 || c > 255)
            badpk("character code out of range");
        cd = &fd->chars[c];
        cd->flags |= CH_LARGE;
        cd->tfmwidth = scalewidth(pkread(4), fd->scaledsize);
        int64_t dx = pkread(4);
        cd->pixelwidth = (int16_t)((dx + 32768) >> 16);
        pkread(4);                       // vertical escapement
        break;
    }
    }
    if (cd->pixelwidth == 0 && cd->tfmwidth != 0) {
        int16_t pw = roundpixels(cd->tfmwidth);
        if (pw) {
            cd->pixelwidth = pw;
            repaired++;
        }
    }
    if (plen < 1 + glyphheadlen(f))
        badpk("packet length too small");
    int32_t n = (int32_t)plen;
    // The pre-pass marked the characters the document uses; a font it
    // never saw (one named by a figure only) keeps all its rasters.
    if (fd->loadstate == LS_MARKED && !(cd->flags & CH_DEFINED)) {
        skipbytes(n - 1);
        return -1;
    }
    // The compressor gives packets over 240 bytes back: they need
    // allocations of their own then.
    uint8_t *p = rasteralloc(n, compressed);
    p[0] = (uint8_t)f;
    if (fread(p + 1, 1, (size_t)n - 1, pkfile) != (size_t)n - 1)
        badpk("unexpected eof");
    checkpacket(p, n);
    cd->glyphdata = p;
    return c;
}

static void explainrepairs(const fontdesc *fd)
{
    warning("Font %s at %d dpi has most likely been made improperly;", fd->name, fd->dpi);
    if (explained)
        return;
    explained = 1;
    warning("%d characters have 0 escapements but non-trivial TFM widths.", repaired);
    error("I'm stumbling along as best I can, but I recommend regenerating");
    error("these fonts; the problem is probably that they are non-CM fonts");
    error("(such as circle10 or line10) created with a MF with the CM base");
    error("preloaded .");
}

static void clearchars(fontdesc *fd)
{
    uint8_t keep = fd->loadstate == LS_MARKED ? CH_DEFINED : 0;
    for (int c = 0; c < 256; c++) {
        chardesc *cd = &fd->chars[c];
        cd->tfmwidth = 0;
        cd->glyphdata = nullptr;
        cd->pixelwidth = 0;
        cd->flags &= keep;
    }
    fd->charslots = 256;
}

// Once the rasters are read the pre-pass's marks have served: from here
// on flag 1 says that a character is defined in the printer, which only
// the download may claim.  A mark left standing on a character without
// raster would have the page show it from a font never sent.
static void dropmarks(fontdesc *fd)
{
    for (int c = 0; c < 256; c++)
        fd->chars[c].flags &= (uint8_t)~CH_DEFINED;
}

void loadfont(fontdesc *fd)
{
    int marked = fd->loadstate == LS_MARKED;
    clearchars(fd);
    if (!pkopen(fd)) {
        tfmload(fd);
        if (marked)
            dropmarks(fd);
        return;
    }
    if (debug_flag & D_FONTS)
        fprintf(stderr, "Loading pk font %s at %.1fpt\n", name,
                fd->scaledsize / (alpha * 1048576.0));
    readpreamble(fd);
    repaired = 0;
    int highest = 0;
    for (;;) {
        int cmd = pkread(1);
        if (cmd == PK_POST)
            break;
        if (cmd >= PK_XXX1 && cmd <= PK_YYY)
            skipspecial(cmd);
        else if (cmd == PK_NOOP)
            continue;
        else if (cmd > PK_NOOP)
            badpk("! unexpected command");
        else {
            int c = readchar(fd, cmd);
            if (c > highest)
                highest = c;
        }
    }
    if (flib)
        flib = 0;                       // the library keeps its stream
    else
        fclose(pkfile);
    pkfile = nullptr;
    if (marked)
        dropmarks(fd);
    fd->loadstate = LS_REAL;
    fd->charslots = (uint16_t)(highest + 1);
    if (repaired)
        explainrepairs(fd);
}

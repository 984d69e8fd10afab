// TeX font metric files.  Only the lengths, the checksum, the design size,
// the char_info words and the width table are read; the widths go into the
// character table of a font description.
#include "fonts/tfmload.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "dvi/fontdef.h"
#include "dvi/prescan.h"
#include "dvi/scalewidth.h"
#include "fonts/binread.h"
#include "run/resident.h"
#include "run/search.h"
#include "run/trovix.h"

FILE *tfmfile;

static char tfmname[300];               // the file name last formed
static std::vector<uint8_t> tfmdata;    // the whole file, read by tfmopen
static size_t tfmlen;
// The reader's place in tfmdata.
static binsource tfmsource = {nullptr, nullptr, nullptr, "TFM", tfmname};

void resettfmload(void)
{
    tfmfile = nullptr;
    tfmname[0] = 0;
    tfmdata.clear();
    tfmlen = 0;
    tfmsource = binsource{nullptr, nullptr, nullptr, "TFM", tfmname};
}

// A metric file is at most 65535 words long; anything past that is never
// looked at, so a huge stray file is not read to its end.
enum { TFMMAXBYTES = 4 * 65536 };

static void readwhole(FILE *f)
{
    if (tfmdata.size() < 8192)
        tfmdata.resize(8192);
    tfmlen = 0;
    while (tfmlen < TFMMAXBYTES) {
        if (tfmlen == tfmdata.size())
            tfmdata.resize(tfmdata.size() * 2);
        size_t n = fread(tfmdata.data() + tfmlen, 1, tfmdata.size() - tfmlen, f);
        if (n == 0)
            break;
        tfmlen += n;
    }
}

void badtfm(const char *s)
{
    badbinary(&tfmsource, s);
}

void tfmopen(fontdesc *fd)
{
    const char *area = fd->area ? fd->area : "";
    snprintf(tfmname, sizeof tfmname, "%s.tfm", fd->name);
    tfmfile = *area ? searcharea(area, tfmname, "rb") : search(tfmpath, tfmname, "rb");
    if (!tfmfile) {
        warning("Can't open font metric file %s%s", area, tfmname);
        error("I will use cmr10.tfm instead, so expect bad output.");
        strcpy(tfmname, "cmr10.tfm");
        tfmfile = *area ? searcharea(area, tfmname, "rb") : search(tfmpath, tfmname, "rb");
        if (!tfmfile)
            fatal("! I can't find cmr10.tfm; please reinstall me with proper paths");
    }
    readwhole(tfmfile);
    tfmsource = binsource{nullptr, tfmdata.data(), tfmdata.data() + tfmlen, "TFM", tfmname};
}

int32_t tfmread(int n)
{
    return binread(&tfmsource, n);
}

int16_t roundpixels(int32_t w)
{
    if (w >= 0)
        return (int16_t)toint32(conv * w + 0.5);
    return (int16_t)-toint32(conv * -(double)w + 0.5);
}

int32_t fixtodvi(int32_t fix)
{
    return toint32(fix * alpha);
}

// Reads the twelve lengths and refuses a file whose tables cannot be read
// safely: every later read then lies inside the file, every code inside
// 0..255 and every width index inside the width table.
tfmlengths readlengths(void)
{
    if (tfmlen < 24)
        badtfm("file too short");
    int16_t v[12];
    for (int i = 0; i < 12; i++)
        v[i] = (int16_t)tfmread(2);
    tfmlengths t = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]};
    for (int i = 0; i < 12; i++)
        if (v[i] < 0)
            badtfm("negative table length");
    if (t.lh < 2)
        badtfm("header too short");
    if (t.ec > 255 || t.bc > t.ec + 1)
        badtfm("bad character range");
    if (t.nw < 1 || t.nw > 256)
        badtfm("bad width table length");
    long sum = 6L + t.lh + (t.ec - t.bc + 1) + t.nw + t.nh + t.nd + t.ni + t.nl + t.nk
               + t.ne + t.np;
    if (sum != t.lf)
        badtfm("table lengths do not add up");
    if (4L * t.lf > (long)tfmlen)
        badtfm("file too short");
    return t;
}

// Everything either reader takes from the file, in one walk: the header's
// first two words, each code's char_info, the widths, the first heights
// and depths (4-bit indices reach no further) and the slant.
void readtfm(fontdesc *fd, tfmtables *t)
{
    tfmopen(fd);
    tfmlengths n = readlengths();
    t->bc = n.bc;
    t->ec = n.ec;
    t->nw = n.nw;
    t->nh = n.nh;
    t->nd = n.nd;
    t->checksum = tfmread(4);
    t->designsize = tfmread(4);
    for (int i = 2; i < n.lh; i++)
        tfmread(4);
    t->count = 0;
    for (int i = 0; i < TFMINDICES; i++)
        t->heights[i] = t->depths[i] = 0;
    for (int c = n.bc; c <= n.ec; c++) {
        int wi = tfmread(1);
        unsigned hd = (unsigned)tfmread(1);
        unsigned rest = tfmread(2);
        t->windex[c] = (uint8_t)wi;
        t->hdindex[c] = (uint8_t)hd;
        if (wi || hd || rest)
            t->count++;
    }
    for (int i = 0; i < n.nw; i++)
        t->widths[i] = tfmread(4);
    for (int i = 0; i < n.nh; i++) {
        int32_t v = tfmread(4);
        if (i < TFMINDICES)
            t->heights[i] = v;
    }
    for (int i = 0; i < n.nd; i++) {
        int32_t v = tfmread(4);
        if (i < TFMINDICES)
            t->depths[i] = v;
    }
    for (long i = (long)n.ni + n.nl + n.nk + n.ne; i > 0; i--)
        tfmread(4);
    t->slant = n.np > 0 ? tfmread(4) : 0;
    fclose(tfmfile);
    tfmfile = nullptr;
}

int tfmload(fontdesc *fd)
{
    tfmtables t;
    readtfm(fd, &t);
    if (t.checksum && fd->checksum && t.checksum != fd->checksum)
        warning("Checksum mismatch in %s", tfmname);
    int32_t ds = fixtodvi(t.designsize);
    if ((int64_t)ds > (int64_t)fd->designsize + fsizetol
        || (int64_t)ds < (int64_t)fd->designsize - fsizetol)
        warning("Design size mismatch in %s", tfmname);
    for (int c = t.bc; c <= t.ec; c++)
        if (t.windex[c] >= t.nw)
            badtfm("width index out of range");
    uint8_t flag = fd->resentry ? CH_DEFINED : 0;
    for (int c = t.bc; c <= t.ec; c++) {
        chardesc *cd = &fd->chars[c];
        cd->tfmwidth = scalewidth(t.widths[t.windex[c]], fd->scaledsize);
        cd->pixelwidth = roundpixels(cd->tfmwidth);
        cd->flags = flag;
    }
    fd->loadstate = LS_REAL;
    return t.count;
}

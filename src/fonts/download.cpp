// Sending a section's fonts to the printer: bitmap fonts as definitions of
// their used characters, resident fonts as a scaled copy of the printer's
// font with the character widths of the TeX font.
#include "fonts/download.h"
#include <cstdio>
#include <string>
#include "dvi/dviinput.h"
#include "dvi/prescan.h"
#include "fonts/repack.h"
#include "fonts/unpack.h"
#include "output/output.h"
#include "output/pronames.h"
#include "run/resident.h"
#include "run/trovix.h"

int lastccout;

void resetdownload(void)
{
    lastccout = 0;
}

enum { MAXHEXSTRING = 65520 };  // bytes per PostScript string, with margin

const char goodnames[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

int longpsname(char *s, int n)
{
    return snprintf(s, 8, "F%u", (unsigned)(uint16_t)n);
}

void lfontout(int n)
{
    char name[16];
    name[0] = '/';
    makepsname(name + 1, n);
    cmdout(name);
}

static int isused(const sectionfont *fu, int code)
{
    return (fu->usedchars[code >> 4] & (0x8000 >> (code & 15))) != 0;
}

// Sends the bytes of the decoded rows, B of each stride; the padding byte
// that makes odd rows whole words is not part of the image.  Strings are
// kept below the PostScript length limit by closing one between rows.
static void sendrows(const uint8_t *rows, int32_t bytesperrow, int32_t h,
                     const uint8_t *metrics)
{
    int32_t stride = (bytesperrow + 1) & ~1;
    specialout('<');
    if ((int64_t)bytesperrow * h > MAXHEXSTRING) {
        int32_t instr = 0;
        for (int32_t r = 0; r < h; r++, rows += stride) {
            if (instr > 0 && instr + bytesperrow > MAXHEXSTRING) {
                specialout('>');
                specialout('<');
                instr = 0;
            }
            mhexout(rows, bytesperrow);
            instr += bytesperrow;
        }
        if (metrics)
            mhexout(metrics, 5);
    } else if (bytesperrow == stride) {
        mhexout(rows, bytesperrow * h + (metrics ? 5 : 0));
    } else {
        for (int32_t r = 0; r < h; r++, rows += stride)
            mhexout(rows, bytesperrow);
        if (metrics)
            mhexout(metrics, 5);
    }
    specialout('>');
}

void downchar(chardesc *c, int cc)
{
    uint8_t blank[7];
    const uint8_t *rec = c->glyphdata;
    glyphhead g = {0, 0, 0, 0, 0};
    if (rec)
        readglyphhead(rec, &g);
    if (g.hdrlen == 16) {       // long form: offsets kept to 16 bits
        g.hoff = (int16_t)g.hoff;
        g.voff = (int16_t)g.voff;
    }
    int small = !(c->flags & CH_LARGE);
    int packed = (c->flags & CH_REPACKED) != 0;
    uint8_t *data = nullptr;
    int32_t len = 0;
    if (rec && packed) {
        len = getlong(rec + 1 + g.hdrlen);
        data = (uint8_t *)rec + 1 + g.hdrlen + 4;
    } else if (rec) {
        len = decodedsize(g.w, g.h);
        int32_t n = len < 2 ? 2 : len;
        data = getmraster(n + (small ? 5 : 0));
        unpack(rec + 1 + g.hdrlen, (uint16_t *)data, g.w, g.h, rec[0],
               nullptr);
    }
    if (g.w == 0 || g.h == 0 || len == 0) {
        g.w = g.h = 1;
        len = 2;
        blank[0] = packed ? 252 : 0;
        blank[1] = 0;
        data = blank;
    }
    uint8_t *metrics = small ? data + len : nullptr;
    if (small) {
        metrics[0] = (uint8_t)g.w;
        metrics[1] = (uint8_t)g.h;
        metrics[2] = (uint8_t)(g.hoff + 128);
        metrics[3] = (uint8_t)(g.voff + 128);
        metrics[4] = (uint8_t)c->pixelwidth;
    } else {
        specialout('[');
    }
    if (packed) {
        specialout('<');
        mhexout(data, len + (small ? 5 : 0));
        specialout('>');
    } else {
        sendrows(data, (g.w + 7) / 8, g.h, metrics);
    }
    if (!small) {
        numout(g.w);
        numout(g.h);
        numout(g.hoff + 128);
        numout(g.voff + 128);
        numout(c->pixelwidth);
    }
    if (cc == lastccout + 1) {
        cmdout(PRO_NEXTCHAR);
    } else {
        numout(cc);
        cmdout(PRO_DEFCHAR);
    }
    lastccout = cc;
}

// The size of a printer font in device pixels, in single precision at
// every step, so the text written is the same on every host.  The scaled
// size is in the DVI file's units, which are TeX's scaled points only in
// TeX's files (groff's are 1/57816 inch): the preamble's conversion makes
// them tenths of a point first, exactly 1/655360 of a unit for TeX's.
static float residentsize(const fontdesc *f)
{
    float s1 = (float)((double)f->scaledsize / (alpha * 10485760.0));
    float s2 = (float)(s1 * ((double)mag / 7200.0));
    float s3 = (float)(actualdpi * (double)s2);
    return s3;
}

static void writegap(int32_t gap)
{
    if (gap > 0) {
        numout(gap);
        specialout('[');
    }
}

static void downresident(sectionfont *fu, const char *name)
{
    fontdesc *f = fu->font;
    cmdout(name);
    int32_t gap = 0, count = 0;
    for (int b = 255; b >= 0; b--) {
        chardesc *c = &f->chars[b];
        if (isused(fu, b)) {
            writegap(gap);
            gap = 0;
            numout(c->pixelwidth);
            c->flags |= CH_DEFINED;
            count++;
        } else {
            gap++;
            c->flags &= ~CH_DEFINED;
        }
    }
    writegap(gap);
    cmdout("{");
    if (f->resentry->specialinstructions)
        cmdout(f->resentry->specialinstructions);
    cmdout("}");
    numout(count);
    char size[64];
    snprintf(size, sizeof size, "%f", (double)residentsize(f));
    cmdout(size);
    std::string psname = "/";
    psname += f->resentry->postscriptname;
    cmdout(psname.c_str());
    cmdout(PRO_RESFONT);
}

// Widths of a font scaled from another resolution are taken to the wanted
// one, once in the run however many sections send the font.
static void rescalewidths(fontdesc *f)
{
    if (f->widthsrescaled)
        return;
    int64_t dpi = f->dpi, loaded = f->loadeddpi;
    for (int b = 0; b < 256; b++) {
        int64_t pw = f->chars[b].pixelwidth;
        f->chars[b].pixelwidth =
            (int16_t)((pw * dpi * 2 + loaded) / (2 * loaded));
    }
    f->widthsrescaled = 1;
}

static void downbitmap(sectionfont *fu, const char *name)
{
    fontdesc *f = fu->font;
    int32_t count = 0;
    int highest = -1;
    for (int b = 0; b < 256; b++)
        if (isused(fu, b)) {
            count++;
            highest = b;
        }
    if (count == 0)
        return;
    cmdout(name);
    numout(count);
    numout(highest + 1);
    if (f->dpi != f->loadeddpi && f->loadeddpi != 0) {
        numout(f->dpi);
        numout(f->loadeddpi);
        rescalewidths(f);
        cmdout(PRO_DEFFONTSCALED);
    } else {
        cmdout(PRO_DEFFONT);
    }
    for (int b = 0; b < 256; b++) {
        chardesc *c = &f->chars[b];
        if (isused(fu, b)) {
            downchar(c, b);
            c->flags |= CH_DEFINED;
        } else {
            c->flags &= ~CH_DEFINED;
        }
    }
    cmdout(PRO_ENDFONT);
}

void download(sectionfont *fu, int psfont)
{
    fontdesc *f = fu->font;
    char name[16];
    lastccout = -5;
    name[0] = '/';
    makepsname(name + 1, psfont);
    setcurfont(f);
    f->psfontnum = (uint16_t)psfont;
    if (f->resentry)
        downresident(fu, name);
    else
        downbitmap(fu, name);
}

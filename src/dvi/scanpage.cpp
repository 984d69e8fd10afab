// One page of the prescan: every font and character the page uses is
// charged against the memory left in the section being built.
#include "dvi/scanpage.h"
#include "dvi/skippage.h"
#include "dvi/dviinput.h"
#include "dvi/fontdef.h"
#include "dvi/prescan.h"
#include "fonts/loadfont.h"
#include "fonts/repack.h"
#include "fonts/virtualfont.h"
#include "run/resident.h"
#include "run/trovix.h"
#include "specials/color.h"
#include "specials/dospecial.h"
#include <cstdlib>

enum {
    RESIDENTFONTCOST = 1100, BITMAPFONTCOST = 298, SUBSTITUTECOST = 48,
    RESIDENTCHARCOST = 20, BITMAPCHARCOST = 15, LARGECHARCOST = 43
};

// fontmem only goes down; keep it far from wrapping however much a
// single oversized page asks for.
static void charge(int64_t cost)
{
    int64_t left = (int64_t)fontmem - cost;
    fontmem = left < -0x40000000 ? -0x40000000 : (int32_t)left;
}

static int sectionfull(void)
{
    return fontmem <= pagecost && pagecount > 0;
}

int preselectfont(fontdesc *f)
{
    curfnt = f;
    if (f->loadstate == LS_NONE || f->loadstate == LS_MARKED) {
        if (!residentfont(f) && !virtualfont(f))
            loadfont(f);
    }
    if (f->psfontnum == 0) {
        if (f->loadstate == LS_NONE || f->loadstate == LS_REAL) {
            if (f->resentry)
                charge(RESIDENTFONTCOST);
            else
                charge(BITMAPFONTCOST + f->charslots +
                       (f->loadeddpi != f->dpi ? SUBSTITUTECOST : 0));
        }
        f->psfontnum = 1;
    }
    return !sectionfull();
}

static int64_t bigendian(const uint8_t *p, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; i++)
        v = v << 8 | p[i];
    if (n == 4)
        return (int32_t)v;
    return v;
}

// Bytes of the four dimension fields after the flag byte.
static int headerbytes(int flag)
{
    int form = flag & 7;
    return form < 4 ? 4 : form < 7 ? 8 : 16;
}

// h * ceil(w / 8) from the packed record's dimension fields.
static int64_t plainrastersize(const uint8_t *rec)
{
    int n = headerbytes(rec[0]) / 4;
    int64_t w = bigendian(rec + 1, n), h = bigendian(rec + 1 + n, n);
    if (w <= 0 || h <= 0)
        return 0;
    return h * ((w + 7) / 8);
}

static int64_t rastersize(chardesc *cd)
{
    if (!compressed)
        return plainrastersize(cd->glyphdata);
    if (!(cd->flags & CH_REPACKED))
        repack(cd);
    if (!(cd->flags & CH_REPACKED))     // not encoded after all
        return plainrastersize(cd->glyphdata);
    const uint8_t *rec = cd->glyphdata;
    return (uint32_t)getlong(rec + 1 + headerbytes(rec[0]));
}

int prescanchar(chardesc *cd)
{
    if (cd->flags & (CH_SECTION | CH_PAGE))
        return 1;                       // paid for in this section
    int64_t cost = 0;
    if (curfnt && curfnt->resentry) {
        cost = RESIDENTCHARCOST;
        cd->flags |= CH_PAGE;
    } else if (cd->glyphdata) {
        cost = BITMAPCHARCOST + (cd->flags & CH_LARGE ? LARGECHARCOST : 0) +
               rastersize(cd);
        cd->flags |= CH_PAGE;
    }
    charge(cost);
    return !sectionfull();
}

// Expands a character of a virtual font: its packet becomes the memory
// window.  Returns 0 when the section is full.
static int entervirtual(int *depth, int c)
{
    if (*depth >= MAXFRAME - 1)
        error("! virtual recursion stack overflow");
    frame *fr = &frames[(*depth)++];
    fr->curp = curpos;
    fr->curl = curlim;
    fr->curf = curfnt;
    fr->ff = ffont;
    uint8_t *packet = curfnt->chars[c].glyphdata;
    if (!packet)
        error("! a non-existent virtual character is being used; check vf/tfm files");
    curpos = packet + 2;
    curlim = curpos + (packet[0] << 8 | packet[1]);
    ffont = curfnt->vfmap;
    if (!ffont) {
        curfnt = nullptr;
        return 1;
    }
    return preselectfont(ffont->desc);
}

static void leavevirtual(const frame *fr)
{
    curpos = fr->curp;
    curlim = fr->curl;
    curfnt = fr->curf;
    ffont = fr->ff;
}

static void unexpected(int cmd)
{
    char buf[80];
    snprintf(buf, sizeof buf, "! DVI file contains unexpected command (%d)", cmd);
    error(buf);
}

// Interprets the page; 0 as soon as the section turns out full.
static int scancommands(int *depth)
{
    for (;;) {
        int cmd = dvibyte();
        if (cmd <= SET1 || cmd == PUT1) {
            int c = cmd < SET1 ? cmd : dvibyte();
            if (!curfnt)
                error("! Bad DVI file: no font selected");
            if (curfnt->loadstate == LS_VIRTUAL) {
                if (!entervirtual(depth, c))
                    return 0;
            } else {
                pagecost++;
                if (!prescanchar(&curfnt->chars[c]))
                    return 0;
            }
            continue;
        }
        if (skipcommand(cmd, 1))
            continue;
        if (cmd >= FNT_NUM_0 && cmd < FNT1 + 4) {
            int32_t fn = cmd < FNT1 ? cmd - FNT_NUM_0 : dvifontnumber(cmd - FNT1 + 1);
            fontdesc *f = findfontnum(fn);
            if (!f)
                error("! no font selected");
            if (!preselectfont(f))
                return 0;
            continue;
        }
        if (cmd != EOP)
            unexpected(cmd);
        if (*depth == 0)
            return 1;
        leavevirtual(&frames[--*depth]);
    }
}

int scanpage(void)
{
    static int scannedbefore;
    if (!scannedbefore) {
        firstboploc = (int32_t)ftell(dvifile);
        scannedbefore = 1;
    }
    pagecost = 0;
    if (debug_flag & D_PAGE)
        fprintf(stderr, "Scanning page %ld\n", (long)pagenum);
    curfnt = nullptr;
    curpos = nullptr;
    bopcolor(0);
    int depth = 0;
    if (!scancommands(&depth)) {
        if (depth > 0)
            leavevirtual(&frames[0]);
        return 0;
    }
    if (fontmem > pagecost)
        return 1;
    if (pagecount > 0)
        return 0;
    fprintf(stderr, "Page %ld may be too complex to print\n", (long)pagenum);
    return 2;
}

// The bounding box of a one-page document, for EPSF output.
//
// The page is walked once more, after the prescan.  The box holds every
// rule and every character: a character of a bitmap font by the raster it
// prints, any other (a printer font, a virtual font, a missing bitmap) by
// its cell in the metric file, leaning with the font's slant.  Specials
// are taken to draw inside the box.  Then the box is turned from DVI
// units, y running down from the DVI origin, into PostScript points on an
// 11-inch page with the origin one inch from its left and top edges, and
// widened by a point on every side.
#include "output/bbox.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "dvi/dopage.h"
#include "dvi/dviinput.h"
#include "dvi/fontdef.h"
#include "dvi/prescan.h"
#include "dvi/scanpage.h"
#include "dvi/scalewidth.h"
#include "fonts/unpack.h"
#include "fonts/tfmload.h"
#include "run/trovix.h"

// A character's cell relative to its reference point, in DVI units: x from
// left to right, y upwards from -depth to height.
struct charbox {
    int32_t left, depth, right, height;
};

static int64_t llx, lly, urx, ury;                      // DVI units, y down
static std::unordered_map<int32_t, charbox *> boxtables; // by font number

void resetbbox(void)
{
    boxtables.clear();
}

// DVI arithmetic wraps on absurd files rather than overflowing.
static int32_t add32(int32_t a, int32_t b)
{
    return (int32_t)((uint32_t)a + (uint32_t)b);
}

// Pixels to DVI units, rounded outwards and held within 32 bits.
static int32_t todvi(double x)
{
    return toint32(x < 0 ? std::floor(x) : std::ceil(x));
}

// A character of a bitmap font prints its raster, and that is what its box
// must hold: the metric cell is often larger (symbol fonts are slanted for
// their italic corrections, relations keep side bearings) and often smaller
// (italic letters, accents and big operators reach out of it).
static void rasterboxes(const fontdesc *f, charbox *boxes)
{
    if (f->loadstate != LS_REAL || f->resentry || !(conv > 0) || !(vconv > 0))
        return;
    double k = f->loadeddpi ? (double)f->dpi / f->loadeddpi : 1.0;
    for (int c = 0; c < 256; c++) {
        const uint8_t *rec = f->chars[c].glyphdata;
        if (!rec)
            continue;
        glyphhead g;
        readglyphhead(rec, &g);
        if (g.hdrlen == 16) {           // as downloaded: offsets in 16 bits
            g.hoff = (int16_t)g.hoff;
            g.voff = (int16_t)g.voff;
        }
        if (g.w <= 0 || g.h <= 0)
            continue;
        boxes[c] = charbox{todvi(-(double)g.hoff * k / conv),
                           todvi(((double)g.voff - g.h) * k / vconv),
                           todvi(((double)g.w - g.hoff) * k / conv),
                           todvi((double)g.voff * k / vconv)};
    }
}

// Reads the heights and depths of font fontnum; its widths are those the
// prescan loaded.  Codes the file does not have get an empty cell.
void bbtfmload(int32_t fontnum)
{
    charbox *boxes = (charbox *)mymalloc(256 * (int32_t)sizeof(charbox));
    for (int c = 0; c < 256; c++)
        boxes[c] = charbox{0, 0, 0, 0};
    boxtables[fontnum] = boxes;
    fontdesc *f = findfontnum(fontnum);
    if (!f)
        return;
    tfmtables t;
    readtfm(f, &t);
    if (t.checksum && f->checksum && t.checksum != f->checksum)
        warning("Checksum mismatch in %s", f->name);
    int32_t height[TFMINDICES], depth[TFMINDICES];
    for (int i = 0; i < TFMINDICES; i++) {
        height[i] = scalewidth(t.heights[i], f->scaledsize);
        depth[i] = scalewidth(t.depths[i], f->scaledsize);
    }
    int32_t slant = t.slant;
    for (int c = t.bc; c <= t.ec; c++) {
        int hi = t.hdindex[c] >> 4, di = t.hdindex[c] & 15;
        if (hi >= t.nh && hi > 0)
            badtfm("height index out of range");
        if (di >= t.nd && di > 0)
            badtfm("depth index out of range");
        charbox *b = &boxes[c];
        b->left = 0;
        b->depth = -depth[di];
        b->right = f->chars[c].tfmwidth;
        b->height = height[hi];
        if (slant != 0) {
            // An upright cell leans with the font: its top edge moves right
            // by height * slant, its bottom edge left by depth * slant.
            b->left = add32(b->left, scalewidth(b->depth, slant));
            b->right = add32(b->right, scalewidth(b->height, slant));
        }
    }
    rasterboxes(f, boxes);
}

static void include(int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    if (x0 < llx)
        llx = x0;
    if (x1 > urx)
        urx = x1;
    if (y0 < lly)
        lly = y0;
    if (y1 > ury)
        ury = y1;
}

static void includechar(const charbox *boxes, int c, int32_t h, int32_t v)
{
    charbox b = boxes ? boxes[c] : charbox{0, 0, 0, 0};
    include((int64_t)h + b.left, (int64_t)v - b.height, (int64_t)h + b.right,
            (int64_t)v - b.depth);
}


// The page offsets (-O) move everything on the page, as they do when it
// is drawn.
static int32_t offsettodvi(int32_t off)
{
    double d = actualdpi / conv * off / 4736286.72;
    return d > -2147483648.0 && d < 2147483647.0 ? (int32_t)d : 0;
}

void bbdopage(void)
{
    int32_t h = offsettodvi(hoff), v = offsettodvi(voff), regs[NREGS] = {0};
    static dvistackframe boxstack[STACKSIZE];  // the walk's own, not the renderer's
    int sp = 0;
    fontdesc *font = nullptr;
    const charbox *boxes = nullptr;
    llx = lly = 1000000000;
    urx = ury = -1000000000;
    dvicommand c;
    for (;;) {
        readcommand(&c);
        switch (c.kind) {
        case CMD_CHAR:
            includechar(boxes, c.arg, h, v);
            if (c.advance && font)
                h = add32(h, font->chars[c.arg].tfmwidth);
            break;
        case CMD_RULE:
            if (c.arg > 0 && c.arg2 > 0)
                include(h, (int64_t)v - c.arg, (int64_t)h + c.arg2, v);
            if (c.advance)
                h = add32(h, c.arg2);
            break;
        case CMD_RIGHT: h = add32(h, moveamount(c, regs)); break;
        case CMD_DOWN: v = add32(v, moveamount(c, regs)); break;
        case CMD_PUSH:
            if (sp >= STACKSIZE - 1)
                fatal("! Out of stack space");
            boxstack[sp++] = dvistackframe{0, 0, h, v, regs[REG_W], regs[REG_X],
                                        regs[REG_Y], regs[REG_Z]};
            break;
        case CMD_POP: {
            if (sp <= 0)
                fatal("! More pops than pushes");
            const dvistackframe &f = boxstack[--sp];
            h = f.h;
            v = f.v;
            regs[REG_W] = f.w;
            regs[REG_X] = f.x;
            regs[REG_Y] = f.y;
            regs[REG_Z] = f.z;
            break;
        }
        case CMD_FONT:
            if (boxtables.find(c.arg) == boxtables.end())
                bbtfmload(c.arg);
            boxes = boxtables[c.arg];
            font = findfontnum(c.arg);
            break;
        case CMD_SPECIAL: skipover(c.arg); break;
        case CMD_FONTDEF: skipfontdef(c.arg); break;
        case CMD_NOP: break;
        case CMD_EOP: return;
        default: fatal("! synch");      // bop, set2..4, put2..4, 247..255
        }
    }
}

// Doubles to whole points, rounded, held within 32 bits.
static long topoint(double x)
{
    double r = std::floor(x + 0.5);
    if (!(r > -2147483648.0))
        return -2147483647L - 1;
    if (!(r < 2147483647.0))
        return 2147483647L;
    return (long)r;
}

char *findbb(void)
{
    double s = (double)num * 72.0 / (double)den * (double)mag / 254000000.0;
    double inch = 72.0 / s, point = 1.0 / s, page = 792.0 / s;
    long pos = dvitell();
    startwalk();
    dviseek(firstboploc);
    bbdopage();
    dviseek(pos);
    double top = std::trunc(page - 2 * inch - (double)lly);
    double bottom = std::trunc(page - 2 * inch - (double)ury);
    long l = topoint(((double)llx + inch - point) * s);
    long t = topoint((top + inch + point) * s);
    long r = topoint(((double)urx + inch + point) * s);
    long b = topoint((bottom + inch - point) * s);
    if (l >= r || t <= b)
        l = b = r = t = 72;
    // The text is used at once, before anything else takes the pool.
    poolroom(96);
    snprintf(nextstring, 96, "%ld %ld %ld %ld", l, b, r, t);
    return nextstring;
}

// The page interpreter.  It follows TeX's position (h, v) in DVI units
// and, beside it, the device position (hh, vv) where the next object is
// placed.  Characters advance hh by their rounded pixel widths, so letters
// sit on whole pixels and a word keeps an even look; whenever hh strays
// more than maxdrift pixels from the rounded exact position it is pulled
// back.  Characters of virtual fonts are expanded in place by reading
// their command packets through the memory window of the DVI readers.
#include "dvi/dopage.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "dvi/dviinput.h"
#include "dvi/fontdef.h"
#include "dvi/prescan.h"
#include "dvi/scalewidth.h"
#include "output/output.h"
#include "run/trovix.h"
#include "specials/color.h"
#include "specials/dospecial.h"
#include "specials/emspecial.h"

int32_t hh, vv;
dvistackframe stack[STACKSIZE];

void setpagepos(int32_t h, int32_t v)
{
    hh = h;
    vv = v;
}

void resetdopage(void)
{
    hh = vv = 0;
}

// Positions round halves up, negative ones too.  This runs for every
// character: the floor of the usual values is taken without a call.
static inline int32_t pixround(double x)
{
    double y = x + 0.5;
    if (y >= 0.0 && y < 2147483647.0)
        return (int32_t)y;
    if (y > -2147483648.0 && y < 0.0) {
        int32_t t = (int32_t)y;
        return t - (t > y);
    }
    return toint32(std::floor(y));
}

// DVI arithmetic wraps on absurd files rather than overflowing.
static int32_t add32(int32_t a, int32_t b)
{
    return (int32_t)((uint32_t)a + (uint32_t)b);
}

// The largest drift, in pixels and as the bound that nearpixel compares
// with: limit + 1/2, less a margin for the rounding of its differences.
struct driftbound {
    int32_t pixels;
    double half;
};

static driftbound makelimit(int32_t pixels)
{
    return driftbound{pixels, (double)pixels + 0.5 - 1.0 / 4096};
}

// The state of one page.
struct pagestate {
    int32_t h, v;
    int32_t regs[NREGS];        // w, x, y, z by REG_*
    double hconv;               // conv and maxdrift, kept at hand
    driftbound hlimit;
    int32_t hsmall;             // horizontal small-move limit
    int32_t vsmall;             // vertical small-move limit
    int sp;                     // entries used in stack
};

// Whether the pixel position pix surely lies within the limit of the
// rounded exact position, exact * cv rounded; when it says no, pullback
// decides exactly.  pix is near when y = exact * cv lies within about
// limit + 1/2 of it (rounding takes halves up); where the test says yes,
// y is below 2^32 in size, so the double arithmetic here and in the
// rounding is off by less than 2^-20, far less than the margin that
// limit.half leaves.  One comparison of a difference instead of two of
// bounds: this runs for every character.
static inline bool nearpixel(int32_t exact, double cv, const driftbound &limit, int32_t pix)
{
    double y = exact * cv;
    return std::fabs(y - (double)pix) < limit.half;
}

// Pulls pix back to within the limit when it strayed; it stays where it
// is when it did not.
static void pullback(int32_t exact, double cv, int32_t limit, int32_t *pix)
{
    int64_t r = pixround(exact * cv);
    int64_t at = *pix;
    if (r - at > limit)
        *pix = (int32_t)(r - limit);
    else if (at - r > limit)
        *pix = (int32_t)(r + limit);
}

static inline void drift(int32_t exact, double cv, const driftbound &limit, int32_t *pix)
{
    if (!nearpixel(exact, cv, limit, *pix))
        pullback(exact, cv, limit.pixels, pix);
}

static inline void hdrift(const pagestate &p)
{
    drift(p.h, p.hconv, p.hlimit, &hh);
}

static inline void vdrift(const pagestate &p)
{
    drift(p.v, vconv, makelimit(vmaxdrift), &vv);
}

static void pushpos(pagestate &p)
{
    if (p.sp >= STACKSIZE - 1)
        fatal("! Out of stack space");
    stack[p.sp++] = dvistackframe{hh, vv, p.h, p.v, p.regs[REG_W], p.regs[REG_X],
                                  p.regs[REG_Y], p.regs[REG_Z]};
}

static void poppos(pagestate &p)
{
    if (p.sp <= 0)
        fatal("! More pops than pushes");
    const dvistackframe &f = stack[--p.sp];
    hh = f.hh; vv = f.vv;
    p.h = f.h;
    p.v = f.v;
    p.regs[REG_W] = f.w;
    p.regs[REG_X] = f.x;
    p.regs[REG_Y] = f.y;
    p.regs[REG_Z] = f.z;
}

// Dimensions inside a packet are in units of the virtual font's design
// size; that font is the one current when the packet was entered.
static int32_t scaled(int32_t dist)
{
    if (framedepth == 0)
        return dist;
    fontdesc *vf = packetfont();
    return vf ? scalewidth(dist, vf->scaledsize) : dist;
}

// TeX's position h moves by dist and the pixel position pix with it:
// a small move keeps the offset that rounded widths built up, a larger
// one starts afresh from h.
static inline void hstep(const pagestate &p, int32_t dist, int32_t &h, int32_t &pix)
{
    h = add32(h, dist);
    if (-6 * (int64_t)p.hsmall < dist && dist < p.hsmall) {
        pix = add32(pix, pixround(dist * p.hconv));
        drift(h, p.hconv, p.hlimit, &pix);
    } else {
        pix = pixround(h * p.hconv);
    }
}

static inline void hmove(pagestate &p, int32_t dist)
{
    hstep(p, scaled(dist), p.h, hh);
}

static void vmove(pagestate &p, int32_t dist)
{
    dist = scaled(dist);
    p.v = add32(p.v, dist);
    if (-(int64_t)p.vsmall < dist && dist < p.vsmall) {
        vv = add32(vv, pixround(dist * vconv));
        vdrift(p);
    } else {
        vv = pixround(p.v * vconv);
    }
}

static void selectfont(pagestate &p, int32_t fontnum)
{
    fontdesc *f = findfontnum(fontnum);
    if (!f)
        fatal("! no font selected");
    setcurfont(f);
    p.hsmall = f->smallmove;
}

// Enters the packet of virtual character cd; the position to come back
// to is already advanced for a set command.
static void entervirtual(pagestate &p, chardesc *cd, bool advance)
{
    if (!cd->glyphdata)
        fatal("! a non-existent virtual character is being used; check vf/tfm files");
    int32_t h0 = p.h, hh0 = hh;
    if (advance) {
        p.h = add32(p.h, cd->tfmwidth);
        hh = add32(hh, cd->pixelwidth);
    }
    pushpos(p);
    p.h = h0;
    hh = hh0;
    p.regs[REG_W] = p.regs[REG_X] = p.regs[REG_Y] = p.regs[REG_Z] = 0;
    fontdesc *f = enterpacket(cd);
    p.hsmall = f ? f->smallmove : p.vsmall;
}

// The end of a packet: back to the enclosing level.  When the packet's
// own moves ended within a pixel of where the character's rounded width
// would have put us, the packet's position wins.
static void leavevirtual(pagestate &p)
{
    leavepacket();
    p.hsmall = curfnt ? curfnt->smallmove : p.vsmall;
    if (p.sp <= 0)
        fatal("! More pops than pushes");
    int64_t diff = (int64_t)stack[p.sp - 1].hh - hh;
    if (diff >= -1 && diff <= 1)
        stack[p.sp - 1].hh = hh;
    poppos(p);
}

static void setchar(pagestate &p, int code, bool advance)
{
    if (!curfnt)
        fatal("! Bad DVI file: no font selected");
    chardesc *cd = &curfnt->chars[code];
    if (cd->flags & CH_DEFINED) {
        if (curfnt->loadstate == LS_VIRTUAL) {
            entervirtual(p, cd, advance);
            return;
        }
        drawchar(cd, code);
    }
    if (advance) {
        p.h = add32(p.h, cd->tfmwidth);
        hh = add32(hh, cd->pixelwidth);
    }
    hdrift(p);
}

// The text of a line is runs of set_char_0..127 in one bitmap or
// resident font with kerns and word spaces between them.  settext takes
// it from the file's buffer in one loop that keeps TeX's position, the
// device position, the end of what is shown (rhh) and the end of the
// pending string (strbp) in locals.  They go back to the globals only
// around the cases that the output module handles in full.
struct textrun {
    int32_t h, pix;             // p.h and hh
    int32_t shown;              // rhh
    char *sp;                   // strbp
};

static inline void textstore(const textrun &t)
{
    hh = t.pix;
    settextend(t.shown, t.sp);
}

// A kern or word space of the text, command code at at: hmove with the
// operand read from the buffer.  Returns the byte after the command.
static inline uint8_t *textmove(pagestate &p, int code, uint8_t *at, textrun &t)
{
    const cmdform &f = grammar.f[code];
    int32_t dist = p.regs[f.reg];
    if (f.len) {
        dist = bufferoperand(at, f.len, f.sign);
        at += f.len;
        if (f.setsreg)
            p.regs[f.reg] = dist;
    }
    hstep(p, dist, t.h, t.pix);
    return at;
}

// The text at page level in the current font, which is neither virtual
// nor missing: characters and horizontal moves until another command or
// until the buffer holds too few bytes for a move's operand.  Once a
// character is drawn the current point is on the line and in the font
// (placed), and stays so for the rest of the run.  A plain character
// (defined, needing no escape) is then only appended to the pending
// string where that string ends (until it holds 73 bytes), or starts a
// word: the string is shown with the move folded into its show command.
// Everything else goes to drawanychar.
static void settext(pagestate &p)
{
    fontdesc *f = curfnt;
    chardesc *chars = f->chars;
    char *const full = strbuffer + 73;
    uint8_t *at = dvinext;
    textrun t{p.h, hh, rhh, strbp};
    bool placed = placedfor(vv, f->psfontnum);
    for (;;) {
        int code = *at;
        if (code < SET1) {              // dviend holds no character
            chardesc *cd = &chars[code];
            at++;
            bool plain = (cd->flags & CH_DEFINED) && strescapes.len[code] == 1;
            char *next;
            if (plain && placed && t.pix == t.shown && t.sp < full) {
                *t.sp++ = (char)code;
                t.shown = add32(t.pix, cd->pixelwidth);
            } else if (plain && placed && t.pix != t.shown &&
                       (next = startword(t.sp, t.pix, t.shown, code))) {
                t.sp = next;
                t.shown = add32(t.pix, cd->pixelwidth);
            } else if (cd->flags & CH_DEFINED) {
                textstore(t);
                drawanychar(cd, code);
                t.shown = rhh;
                t.sp = strbp;
                placed = true;
            }
            t.h = add32(t.h, cd->tfmwidth);
            t.pix = add32(t.pix, cd->pixelwidth);
            drift(t.h, p.hconv, p.hlimit, &t.pix);
            continue;
        }
        if (dviend - at <= LONGESTOPERANDS)
            break;
        if (code < RIGHT1 || code >= DOWN1)
            break;
        at = textmove(p, code, at + 1, t);
    }
    p.h = t.h;
    textstore(t);
    dvicontinueat(at);
}

static void setrule(pagestate &p, const dvicommand &c)
{
    int32_t a = scaled(c.arg);
    int32_t b = scaled(c.arg2);
    int32_t rw = 0;
    if (a > 0 && b > 0) {
        rw = toint32(b * conv + 0.9999999);
        int32_t rh = toint32(a * vconv + 0.9999999);
        drawrule(rw, rh);
    }
    if (!c.advance)
        return;
    p.h = add32(p.h, b);
    hh = add32(hh, rw);
    hdrift(p);
}

void dopage(void)
{
    emclear();
    pageinit();
    bopcolor(1);

    pagestate p;
    p.hconv = conv;
    p.hlimit = makelimit(maxdrift);
    p.hsmall = toint32(actualdpi * 0.025 / conv);
    p.vsmall = toint32(vactualdpi * 0.025 / vconv);
    p.h = toint32(actualdpi / conv * hoff / 4736286.72);
    p.v = toint32(actualdpi / conv * voff / 4736286.72);
    for (int32_t &r : p.regs)
        r = 0;
    p.sp = 0;
    hh = pixround(p.h * conv);
    vv = pixround(p.v * vconv);
    setcurfont(nullptr);
    startwalk();

    dvicommand c;
    for (;;) {
        if (!curpos && curfnt && curfnt->loadstate != LS_VIRTUAL)
            settext(p);
        readcommand(&c);
        switch (c.kind) {
        case CMD_CHAR: setchar(p, c.arg, c.advance); break;
        case CMD_RULE: setrule(p, c); break;
        case CMD_RIGHT: hmove(p, moveamount(c, p.regs)); break;
        case CMD_DOWN: vmove(p, moveamount(c, p.regs)); break;
        case CMD_PUSH: pushpos(p); break;
        case CMD_POP: poppos(p); break;
        case CMD_FONT: selectfont(p, c.arg); break;
        case CMD_SPECIAL: dospecial(c.arg); break;
        case CMD_FONTDEF: skipfontdef(c.arg); break;    // read by the prescan
        case CMD_NOP: break;
        case CMD_EOP:
            if (framedepth > 0) {
                leavevirtual(p);
                break;
            }
            pageend();
            return;
        default:
            fatal("! synch");
        }
    }
}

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

// error() does not come back from a fatal message; saying so here lets
// the interpreter below rely on it.
[[noreturn]] static void pagefatal(const char *msg)
{
    error(msg);
    exit(1);
}

// Conversions from doubles that a hostile preamble can make huge: out of
// range values are pinned instead of invoking undefined behaviour.
static int32_t toint32(double x)
{
    if (!(x == x))
        return 0;
    if (x >= 2147483647.0)
        return INT32_MAX;
    if (x <= -2147483648.0)
        return INT32_MIN;
    return (int32_t)x;
}

// Positions round halves up, negative ones too.
static int32_t pixround(double x) { return toint32(std::floor(x + 0.5)); }

// DVI arithmetic wraps on absurd files rather than overflowing.
static int32_t add32(int32_t a, int32_t b)
{
    return (int32_t)((uint32_t)a + (uint32_t)b);
}

// The state of one page.
struct pagestate {
    int32_t h, v, w, x, y, z;
    int32_t hsmall;             // horizontal small-move limit
    int32_t vsmall;             // vertical small-move limit
    int sp;                     // entries used in stack
    int frp;                    // entries used in frames
};

static void hdrift(const pagestate &p)
{
    int64_t r = pixround(p.h * conv);
    if (r - hh > maxdrift)
        hh = (int32_t)(r - maxdrift);
    else if (hh - r > maxdrift)
        hh = (int32_t)(r + maxdrift);
}

static void vdrift(const pagestate &p)
{
    int64_t r = pixround(p.v * vconv);
    if (r - vv > vmaxdrift)
        vv = (int32_t)(r - vmaxdrift);
    else if (vv - r > vmaxdrift)
        vv = (int32_t)(r + vmaxdrift);
}

static void pushpos(pagestate &p)
{
    if (p.sp >= STACKSIZE - 1)
        pagefatal("! Out of stack space");
    stack[p.sp++] = dvistackframe{hh, vv, p.h, p.v, p.w, p.x, p.y, p.z};
}

static void poppos(pagestate &p)
{
    if (p.sp <= 0)
        pagefatal("! More pops than pushes");
    const dvistackframe &f = stack[--p.sp];
    hh = f.hh; vv = f.vv;
    p.h = f.h; p.v = f.v; p.w = f.w; p.x = f.x; p.y = f.y; p.z = f.z;
}

// Dimensions inside a packet are in units of the virtual font's design
// size; that font is the one current when the packet was entered.
static int32_t scaled(const pagestate &p, int32_t d)
{
    if (p.frp == 0)
        return d;
    return scalewidth(d, frames[p.frp - 1].curf->scaledsize);
}

static int32_t readsigned(int k)
{
    switch (k) {
    case 1: return signedbyte();
    case 2: return signedpair();
    case 3: return signedtrio();
    default: return signedquad();
    }
}

static uint32_t readunsigned(int k)
{
    uint32_t n = 0;
    for (int i = 0; i < k; i++)
        n = n * 256 + (uint32_t)dvibyte();
    return n;
}

static void hmove(pagestate &p, int32_t d)
{
    d = scaled(p, d);
    p.h = add32(p.h, d);
    if (-6 * (int64_t)p.hsmall < d && d < p.hsmall) {
        hh = add32(hh, pixround(d * conv));
        hdrift(p);
    } else {
        hh = pixround(p.h * conv);
    }
}

static void vmove(pagestate &p, int32_t d)
{
    d = scaled(p, d);
    p.v = add32(p.v, d);
    if (-(int64_t)p.vsmall < d && d < p.vsmall) {
        vv = add32(vv, pixround(d * vconv));
        vdrift(p);
    } else {
        vv = pixround(p.v * vconv);
    }
}

static void selectfont(pagestate &p, int32_t fontnum)
{
    fontdesc *f = findfontnum(fontnum);
    if (!f)
        pagefatal("! no font selected");
    curfnt = f;
    p.hsmall = f->smallmove;
}

// Enters the packet of virtual character cd; the position to come back
// to is already advanced for a set command.
static void entervirtual(pagestate &p, chardesc *cd, bool advance)
{
    if (!cd->glyphdata)
        pagefatal("! a non-existent virtual character is being used; check vf/tfm files");
    int32_t h0 = p.h, hh0 = hh;
    if (advance) {
        p.h = add32(p.h, cd->tfmwidth);
        hh = add32(hh, cd->pixelwidth);
    }
    pushpos(p);
    p.h = h0;
    hh = hh0;
    p.w = p.x = p.y = p.z = 0;
    if (p.frp >= MAXFRAME - 1)
        pagefatal("! virtual recursion stack overflow");
    frames[p.frp++] = frame{curpos, curlim, curfnt, ffont};
    uint8_t *packet = cd->glyphdata;
    curpos = packet + 2;
    curlim = curpos + ((packet[0] << 8) | packet[1]);
    ffont = curfnt->vfmap;
    curfnt = ffont ? ffont->desc : nullptr;
    p.hsmall = curfnt ? curfnt->smallmove : p.vsmall;
}

// The end of a packet: back to the enclosing level.  When the packet's
// own moves ended within a pixel of where the character's rounded width
// would have put us, the packet's position wins.
static void leavevirtual(pagestate &p)
{
    const frame &f = frames[--p.frp];
    curpos = f.curp;
    curlim = f.curl;
    curfnt = f.curf;
    ffont = f.ff;
    p.hsmall = curfnt ? curfnt->smallmove : p.vsmall;
    if (p.sp <= 0)
        pagefatal("! More pops than pushes");
    int64_t diff = (int64_t)stack[p.sp - 1].hh - hh;
    if (diff >= -1 && diff <= 1)
        stack[p.sp - 1].hh = hh;
    poppos(p);
}

static void setchar(pagestate &p, int code, bool advance)
{
    if (!curfnt)
        pagefatal("! Bad DVI file: no font selected");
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

static void setrule(pagestate &p, bool advance)
{
    int32_t a = scaled(p, signedquad());
    int32_t b = scaled(p, signedquad());
    int32_t rw = 0;
    if (a > 0 && b > 0) {
        rw = toint32(b * conv + 0.9999999);
        int32_t rh = toint32(a * vconv + 0.9999999);
        drawrule(rw, rh);
    }
    if (!advance)
        return;
    p.h = add32(p.h, b);
    hh = add32(hh, rw);
    hdrift(p);
}

static void skipfontdef(int k)
{
    skipover(k + 12);
    int a = dvibyte();
    int l = dvibyte();
    skipover(a + l);
}

static int32_t speciallength(int k)
{
    switch (k) {
    case 1: return dvibyte();
    case 2: return (int32_t)twobytes();
    case 3: return threebytes();
    default: return signedquad();
    }
}

void dopage(void)
{
    emclear();
    pageinit();
    bopcolor(1);

    pagestate p;
    p.hsmall = toint32(actualdpi * 0.025 / conv);
    p.vsmall = toint32(vactualdpi * 0.025 / vconv);
    p.h = toint32(actualdpi / conv * hoff / 4736286.72);
    p.v = toint32(actualdpi / conv * voff / 4736286.72);
    p.w = p.x = p.y = p.z = 0;
    p.sp = p.frp = 0;
    hh = pixround(p.h * conv);
    vv = pixround(p.v * vconv);
    curfnt = nullptr;
    curpos = nullptr;

    for (;;) {
        int cmd = dvibyte();
        if (cmd < SET1) {
            setchar(p, cmd, true);
            continue;
        }
        if (cmd >= FNT_NUM_0 && cmd < FNT1) {
            selectfont(p, cmd - FNT_NUM_0);
            continue;
        }
        switch (cmd) {
        case SET1: setchar(p, dvibyte(), true); break;
        case PUT1: setchar(p, dvibyte(), false); break;
        case SET_RULE: setrule(p, true); break;
        case PUT_RULE: setrule(p, false); break;
        case NOP: break;
        case PUSH: pushpos(p); break;
        case POP: poppos(p); break;
        case RIGHT1: case RIGHT1 + 1: case RIGHT1 + 2: case RIGHT1 + 3:
            hmove(p, readsigned(cmd - RIGHT1 + 1));
            break;
        case W0: hmove(p, p.w); break;
        case W1: case W1 + 1: case W1 + 2: case W1 + 3:
            p.w = readsigned(cmd - W1 + 1);
            hmove(p, p.w);
            break;
        case X0: hmove(p, p.x); break;
        case X1: case X1 + 1: case X1 + 2: case X1 + 3:
            p.x = readsigned(cmd - X1 + 1);
            hmove(p, p.x);
            break;
        case DOWN1: case DOWN1 + 1: case DOWN1 + 2: case DOWN1 + 3:
            vmove(p, readsigned(cmd - DOWN1 + 1));
            break;
        case Y0: vmove(p, p.y); break;
        case Y1: case Y1 + 1: case Y1 + 2: case Y1 + 3:
            p.y = readsigned(cmd - Y1 + 1);
            vmove(p, p.y);
            break;
        case Z0: vmove(p, p.z); break;
        case Z1: case Z1 + 1: case Z1 + 2: case Z1 + 3:
            p.z = readsigned(cmd - Z1 + 1);
            vmove(p, p.z);
            break;
        case FNT1: case FNT1 + 1: case FNT1 + 2: case FNT1 + 3:
            selectfont(p, (int32_t)readunsigned(cmd - FNT1 + 1));
            break;
        case FNT_DEF1: case FNT_DEF1 + 1: case FNT_DEF1 + 2: case FNT_DEF4:
            skipfontdef(cmd - FNT_DEF1 + 1);
            break;
        case XXX1: case XXX1 + 1: case XXX1 + 2: case XXX4:
            dospecial(speciallength(cmd - XXX1 + 1));
            break;
        case EOP:
            if (p.frp > 0) {
                leavevirtual(p);
                break;
            }
            pageend();
            return;
        default:
            pagefatal("! synch");
        }
    }
}

// One page of the prescan: every font and character the page uses is
// charged against the memory left in the section being built.
#include "dvi/scanpage.h"
#include "dvi/dviinput.h"
#include "dvi/fontdef.h"
#include "dvi/prescan.h"
#include "fonts/loadfont.h"
#include "fonts/repack.h"
#include "fonts/t1subset.h"
#include "fonts/unpack.h"
#include "fonts/virtualfont.h"
#include "run/resident.h"
#include "run/trovix.h"
#include "specials/color.h"
#include "specials/dospecial.h"

enum {
    RESIDENTFONTCOST = 1100, BITMAPFONTCOST = 298, SUBSTITUTECOST = 48,
    RESIDENTCHARCOST = 20, BITMAPCHARCOST = 15, LARGECHARCOST = 43
};

int32_t swmem = 180000, fontmem, pagecost, firstboploc;

void opensectionmemory(int32_t mem)
{
    fontmem = mem;
}

// fontmem only goes down; keep it far from wrapping however much a
// single oversized page asks for.
void chargememory(int64_t cost)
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
    setcurfont(f);
    // A font the pre-pass marked is known to be neither resident nor
    // virtual: it only waits for its bitmaps.
    if (f->loadstate == LS_MARKED)
        loadfont(f);
    else if (f->loadstate == LS_NONE && !residentfont(f) && !virtualfont(f))
        loadfont(f);
    if (f->psfontnum == 0) {
        if (f->loadstate == LS_NONE || f->loadstate == LS_REAL) {
            if (f->resentry)
                chargememory(RESIDENTFONTCOST);
            else
                chargememory(BITMAPFONTCOST + f->charslots +
                             (f->loadeddpi != f->dpi ? SUBSTITUTECOST : 0));
        }
        f->psfontnum = 1;
    }
    return !sectionfull();
}

// h * ceil(w / 8) from the packed record's dimension fields.
static int64_t plainrastersize(const uint8_t *rec)
{
    glyphhead g;
    readglyphhead(rec, &g);
    if (g.w <= 0 || g.h <= 0)
        return 0;
    return (int64_t)g.h * ((g.w + 7) / 8);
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
    return (uint32_t)getlong(rec + 1 + glyphheadlen(rec[0]));
}

std::vector<pagemark> pagemarks;

static void markpage(fontdesc *f, chardesc *cd)
{
    cd->flags |= CH_PAGE;
    pagemarks.push_back(pagemark{f, cd});
}

// The cost of a resident character is asked of the current font, also
// for the characters of a figure's font table.
int prescanchar(fontdesc *f, chardesc *cd)
{
    if (cd->flags & (CH_SECTION | CH_PAGE))
        return 1;                       // paid for in this section
    int64_t cost = 0;
    if (curfnt && curfnt->resentry) {
        cost = RESIDENTCHARCOST;
        markpage(f, cd);
        if (f->resentry)
            t1usechar(f->resentry, (int)(cd - f->chars));
    } else if (cd->glyphdata) {
        cost = BITMAPCHARCOST + (cd->flags & CH_LARGE ? LARGECHARCOST : 0) +
               rastersize(cd);
        markpage(f, cd);
    } else {
        noteblank(f, cd);
    }
    chargememory(cost);
    return !sectionfull();
}

// Expands a character of a virtual font: its packet becomes the memory
// window.  Returns 0 when the section is full.
static int entervirtual(chardesc *cd)
{
    if (!cd->glyphdata)
        fatal("! a non-existent virtual character is being used; check vf/tfm files");
    fontdesc *f = enterpacket(cd);
    return f ? preselectfont(f) : 1;
}

// Moves, rules, push, pop and nop cost the printer nothing: for them the
// bytes of the command with its operands, for other commands 0.  Made
// from the grammar when the module is reset; until then nothing is
// stepped over, which only costs time.
static uint8_t skiplength[256];

static void makeskiplengths(void)
{
    for (int code = 0; code < 256; code++) {
        const cmdform &f = grammar.f[code];
        bool skipped = (f.kind >= CMD_RULE && f.kind <= CMD_POP) || f.kind == CMD_NOP;
        skiplength[code] = (uint8_t)(skipped ? 1 + f.len * (1 + f.twice) : 0);
    }
}

void chargeheadermemory(int32_t cost)
{
    chargememory(cost);
    if (fontmem > 0) {
        int64_t left = (int64_t)swmem - cost;
        swmem = (int32_t)(left > INT32_MAX ? INT32_MAX : left < INT32_MIN ? INT32_MIN : left);
    }
}

void settleprintermemory(void)
{
    swmem += fontmem;
}

void chargepage(int64_t n)
{
    int64_t cost = (int64_t)pagecost + n;
    pagecost = (int32_t)(cost > INT32_MAX ? INT32_MAX : cost < INT32_MIN ? INT32_MIN : cost);
}

// Most of a page is runs of set_char_0..127 in one bitmap or resident
// font, read from the file's buffer, between word spaces and line moves:
// they are taken here as a run, a character already paid for costs a
// count and a test, and the commands between are stepped over by their
// length alone.  The count stays in a register (it cannot pass the
// buffer's size) and reaches pagecost only where prescanchar looks at
// it: an increment of the global for every character would chain each
// one to the store of the one before.  0 when the section turns out full.
static int scancharrun(void)
{
    chardesc *chars = curfnt->chars;
    uint8_t *at = dvinext;
    uint8_t *end = dviend;
    int32_t counted = 0;
    for (;;) {
        if (*at < SET1) {               // dviend holds no character
            chardesc *cd = &chars[*at++];
            counted++;
            if (!(cd->flags & (CH_SECTION | CH_PAGE))) {
                chargepage(counted);
                counted = 0;
                dvicontinueat(at);
                if (!prescanchar(curfnt, cd))
                    return 0;
            }
            continue;
        }
        if (end - at <= LONGESTOPERANDS)
            break;
        int skip = skiplength[*at];
        if (skip == 0)
            break;
        at += skip;
    }
    chargepage(counted);
    dvicontinueat(at);
    return 1;
}

// Interprets the page; 0 as soon as the section turns out full.
static int scancommands(void)
{
    dvicommand c;
    for (;;) {
        if (!curpos && curfnt && curfnt->loadstate != LS_VIRTUAL && !scancharrun())
            return 0;
        readcommand(&c);
        switch (c.kind) {
        case CMD_CHAR:
            if (!curfnt)
                fatal("! Bad DVI file: no font selected");
            if (curfnt->loadstate == LS_VIRTUAL) {
                if (!entervirtual(&curfnt->chars[c.arg]))
                    return 0;
            } else {
                pagecost++;
                chardesc *cd = &curfnt->chars[c.arg];
                if (!(cd->flags & (CH_SECTION | CH_PAGE)) && !prescanchar(curfnt, cd))
                    return 0;               // (prescanchar's quick answer inline)
            }
            break;
        case CMD_FONT: {
            fontdesc *f = findfontnum(c.arg);
            if (!f)
                fatal("! no font selected");
            if (!preselectfont(f))
                return 0;
            break;
        }
        case CMD_SPECIAL: predospecial(c.arg, 1); break;
        case CMD_FONTDEF: fontdef(c.arg); break;
        case CMD_EOP:
            if (framedepth == 0)
                return 1;
            leavepacket();
            break;
        case CMD_BOP:
        case CMD_OTHER:
            fatal("! DVI file contains unexpected command (%d)", c.code);
        default: break;                 // rules, moves, push, pop, nop
        }
    }
}

static int scannedbefore;               // firstboploc is set

// Only the marks on bitmap fonts are taken and dropped from the list:
// those on other fonts stay as they are, and are taken should the font
// become one.  (The list holds each character once, as a marked one is
// not marked again.)
void takemarks(bool tosection)
{
    size_t kept = 0;
    for (const pagemark &m : pagemarks) {
        if (m.font->loadstate != LS_REAL) {
            pagemarks[kept++] = m;
            continue;
        }
        if (tosection && (m.cd->flags & CH_PAGE))
            m.cd->flags = (uint8_t)((m.cd->flags & CH_KEEP) | CH_SECTION);
    }
    pagemarks.resize(kept);
}

void resetscanpage(void)
{
    swmem = 180000;
    fontmem = pagecost = firstboploc = 0;
    pagemarks.clear();
    scannedbefore = 0;
    makeskiplengths();
}

int scanpage(void)
{
    if (!scannedbefore) {
        firstboploc = (int32_t)dvitell();
        scannedbefore = 1;
    }
    pagecost = 0;
    if (debug_flag & D_PAGE)
        fprintf(stderr, "Scanning page %ld\n", (long)pagenum);
    setcurfont(nullptr);
    startwalk();
    bopcolor(0);
    if (!scancommands()) {
        leaveallpackets();
        return 0;
    }
    if (fontmem > pagecost)
        return 1;
    if (pagecount > 0)
        return 0;
    fprintf(stderr, "Page %ld may be too complex to print\n", (long)pagenum);
    return 2;
}

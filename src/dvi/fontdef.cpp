// Font definitions.  Every font number of the DVI file is bound to a font
// description; descriptions are shared by every definition that names the
// same font at the same size.
#include "dvi/fontdef.h"
#include "dvi/dviinput.h"
#include "dvi/prescan.h"
#include "fonts/dpicheck.h"
#include "run/trovix.h"
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

fontdesc *baseFonts[256];
fontdesc *fonthead;

static int samestring(const char *a, const char *b)
{
    return strcmp(a ? a : "", b ? b : "") == 0;
}

// Copies n bytes of the DVI file into the string pool, zero-terminated.
static char *poolcopy(int n)
{
    char bytes[256];                    // a name's length is one byte
    for (int i = 0; i < n; i++)
        bytes[i] = (char)dvibyte();
    return newstringn(bytes, (size_t)n);
}

// Font numbers of the DVI file's own list, for lookups in constant time:
// a file may define thousands of numbers and select them again and again.
// The index describes the list whose head is indexedhead; for any other
// list (a virtual font's) the list itself is walked.
static std::unordered_map<int32_t, fontmap *> fontindex;
static fontmap *indexedhead;

void resetfontdef(void)
{
    memset(baseFonts, 0, sizeof baseFonts);
    fonthead = nullptr;
    fontindex.clear();
    indexedhead = nullptr;
}

static bool indexcovers(const fontmap *list)
{
    if (!list || list != indexedhead)
        return false;
    auto it = fontindex.find(list->fontnum);
    return it != fontindex.end() && it->second == list;
}

static fontmap *findmap(int32_t fn)
{
    if (indexcovers(ffont)) {
        auto it = fontindex.find(fn);
        return it == fontindex.end() ? nullptr : it->second;
    }
    for (fontmap *m = ffont; m; m = m->next)
        if (m->fontnum == fn)
            return m;
    return nullptr;
}

void linkfont(fontdesc *f)
{
    f->next = fonthead;
    fonthead = f;
}

fontdesc *bindfont(int32_t cksum, int32_t scsize, int32_t dssize, char *nm, char *area)
{
    fontdesc *f = matchfont(nm, area, scsize, nullptr);
    if (f) {
        poolrelease(nm);                // the name is known already
        f->checksum = cksum;
        return f;
    }
    f = newfontdesc(cksum, scsize, dssize, nm, area);
    linkfont(f);
    return f;
}

// What follows the font number: checksum, sizes, the two lengths, names.
static void skipdefinition(void)
{
    skipover(12);
    int a = dvibyte();
    int l = dvibyte();
    skipover(a + l);
}

void skipfontdef(int numbytes)
{
    skipover(numbytes);
    skipdefinition();
}

void fontdef(int numbytes)
{
    int32_t fn = dvifontnumber(numbytes);
    if (findmap(fn)) {                  // the first definition stays
        skipdefinition();
        return;
    }
    fontmap *m = (fontmap *)mymalloc(sizeof(fontmap));
    m->fontnum = fn;
    m->desc = nullptr;
    m->next = ffont;
    if (!curpos && (ffont == nullptr || indexcovers(ffont))) {
        if (!ffont)
            fontindex.clear();
        fontindex[fn] = m;
        indexedhead = m;
    }
    bindfontnumber(m);

    int32_t cksum = signedquad();
    int32_t scsize = signedquad();
    int32_t dssize = signedquad();
    int a = dvibyte();
    int l = dvibyte();
    char *area = poolcopy(a);
    char *nm = poolcopy(l);

    fontdesc *f = bindfont(cksum, scsize, dssize, nm, area);
    m->desc = f;
    if (fn >= 0 && fn < 256 && !curpos)
        bindbasefont(fn, f);
}

void bindbasefont(int32_t fn, fontdesc *f)
{
    baseFonts[fn] = f;
}

// Any command but these three is returned with only its code read.
int skipnop(void)
{
    for (;;) {
        dvicommand c;
        c.code = dvibyte();
        c.kind = commandkind(c.code);
        if (c.kind != CMD_NOP && c.kind != CMD_SPECIAL && c.kind != CMD_FONTDEF)
            return c.code;
        readoperands(&c);
        if (c.kind == CMD_SPECIAL)
            skipover(c.arg);
        else if (c.kind == CMD_FONTDEF)
            fontdef(c.arg);
    }
}

fontdesc *matchfont(const char *name, const char *area, int32_t scsize,
                    const char *scname)
{
    int64_t lo = (int64_t)scsize - fsizetol, hi = (int64_t)scsize + fsizetol;
    for (fontdesc *f = fonthead; f; f = f->next) {
        if (!(lo < f->scaledsize && f->scaledsize < hi))
            continue;
        if (!samestring(name, f->name) || !samestring(area, f->area))
            continue;
        // DVI and virtual-font definitions must agree exactly, unless the
        // font came from an included file; an included file's font joins
        // any font not yet claimed by another scale name.
        int ok = scname ? (!f->inclname || strcmp(f->inclname, scname) == 0)
                        : (f->inclname || f->scaledsize == scsize);
        if (ok) {
            if (debug_flag & D_FONTS)
                fprintf(stderr, "(Already known.)\n");
            return f;
        }
    }
    return nullptr;
}

// The resolution a font is wanted at, cut to 16 bits.  Nonsense sizes
// (a zero design size, say) give 0 instead of an undefined conversion.
static unsigned wanteddpi(int32_t scsize, int32_t dssize)
{
    double d = std::trunc((double)mag * (double)scsize * (double)actualdpi /
                          (1000.0 * (double)dssize) + 0.5);
    if (!std::isfinite(d) || d < -2147483648.0 || d > 2147483647.0)
        return 0;
    return (uint16_t)(int32_t)d;
}

fontdesc *newfontdesc(int32_t cksum, int32_t scsize, int32_t dssize,
                      char *name, char *area)
{
    fontdesc *f = (fontdesc *)mymalloc((int32_t)sizeof(fontdesc));
    memset(f, 0, sizeof(fontdesc));     // the loaders expect a clean table
    f->checksum = cksum;
    f->scaledsize = scsize;
    f->designsize = dssize;
    f->smallmove = scsize / 6;
    f->name = name;
    f->area = area;
    f->dpi = f->loadeddpi = (uint16_t)dpicheck(wanteddpi(scsize, dssize));
    if (debug_flag & D_FONTS)
        fprintf(stderr, "Defining font (%s) %s at %.1fpt\n", area ? area : "",
                name ? name : "", scsize / (1048576.0 * alpha));
    return f;
}

fontdesc *findfontnum(int32_t fontnum)
{
    if (!curpos && fontnum >= 0 && fontnum < 256)
        return baseFonts[fontnum];
    fontmap *m = findmap(fontnum);
    return m ? m->desc : nullptr;
}

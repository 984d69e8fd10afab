// Reading virtual fonts.  A VF file is read once, when the font is first
// used: its font definitions become font-number bindings of the virtual
// font (the fonts themselves are shared with the rest of the run and load
// when a packet first selects them), and each character's DVI packet is
// kept, uninterpreted, in raster memory behind a two-byte length.  The
// page interpreters expand the packets.
#include "fonts/virtualfont.h"

#include <cstdlib>
#include <cstring>

#include "dvi/fontdef.h"
#include "dvi/prescan.h"
#include "dvi/scalewidth.h"
#include "fonts/binread.h"
#include "fonts/loadfont.h"
#include "fonts/tfmload.h"
#include "run/resident.h"
#include "run/search.h"
#include "run/trovix.h"

FILE *vffile;
static char vfname[256];                // the file being read, for messages

// VF commands
enum { VF_LONGCHAR = 242, VF_FNTDEF1 = 243, VF_FNTDEF4 = 246, VF_PRE = 247,
       VF_POST = 248, VF_ID = 202 };

void resetvirtualfont(void)
{
    if (vffile)
        fclose(vffile);
    vffile = nullptr;
    vfname[0] = 0;
}

static binsource vfsource(void)
{
    return binsource{vffile, nullptr, nullptr, "VF", vfname};
}

void badvf(const char *s)
{
    binsource b = vfsource();
    badbinary(&b, s);
}

int32_t vfread(int n)
{
    binsource b = vfsource();
    return binread(&b, n);
}

int vfopen(fontdesc *f)
{
    snprintf(vfname, sizeof vfname, "%s.vf", f->name);
    vffile = f->area && *f->area ? searcharea(f->area, vfname, "rb")
                                 : search(vfpath, vfname, "rb");
    return vffile != nullptr;
}

// n bytes of pool, or the run ends.
static char *poolcopy(int n)
{
    char bytes[256];                    // a name's length is one byte
    for (int i = 0; i < n; i++)
        bytes[i] = (char)vfread(1);
    return newstringn(bytes, (size_t)n);
}

fontmap *vfontdef(int32_t scsize, int numbytes)
{
    uint32_t k = (uint32_t)vfread(1);
    for (int i = 1; i < numbytes; i++)
        k = (k << 8) | (uint32_t)vfread(1);
    fontmap *m = (fontmap *)mymalloc(sizeof(fontmap));
    m->fontnum = (int32_t)k;
    m->next = nullptr;
    int32_t cksum = vfread(4);
    int32_t size = scalewidth(vfread(4), scsize);
    int32_t design = fixtodvi(vfread(4));
    int a = vfread(1);
    int l = vfread(1);
    char *area = poolcopy(a);
    char *nm = poolcopy(l);
    m->desc = bindfont(cksum, size, design, nm, area);
    return m;
}

static void readpacket(fontdesc *f, int cmd)
{
    int32_t n, c, tfm;
    if (cmd == VF_LONGCHAR) {
        n = vfread(4);
        if (n < 0)
            badvf("negative length packet");
        if (n > MAXPACKET)
            badvf("packet too long");
        c = vfread(4);
        if (c < 0 || c > 255)
            badvf("character code out of range");
        tfm = vfread(4);
    } else {
        n = cmd;
        c = vfread(1);
        tfm = vfread(3);
    }
    chardesc *cd = &f->chars[c];
    cd->tfmwidth = scalewidth(tfm, f->scaledsize);
    cd->pixelwidth = roundpixels(cd->tfmwidth);
    cd->flags = CH_DEFINED;
    uint8_t *p = rasteralloc(n + 2, 0);      // large packets get blocks of their own
    p[0] = (uint8_t)(n >> 8);
    p[1] = (uint8_t)n;
    if (fread(p + 2, 1, (size_t)n, vffile) != (size_t)n)
        badvf("unexpected eof");
    cd->glyphdata = p;
}

static void readpreamble(fontdesc *f)
{
    if (vfread(1) != VF_PRE)
        badvf("expected pre");
    if (vfread(1) != VF_ID)
        badvf("wrong id byte");
    for (int k = vfread(1); k > 0; k--)
        vfread(1);
    int32_t cksum = vfread(4);
    if (cksum && f->checksum && cksum != f->checksum)
        warning("Checksum mismatch in font %s", vfname);
    int64_t ds = fixtodvi(vfread(4));
    if (ds > (int64_t)f->designsize + 2 || ds < (int64_t)f->designsize - 2)
        warning("Design size mismatch in font %s", vfname);
}

int virtualfont(fontdesc *f)
{
    if (!vfopen(f))
        return 0;
    if (debug_flag & D_FONTS)
        fprintf(stderr, "Loading virtual font %s at %.1fpt\n", vfname,
                f->scaledsize / (alpha * 1048576.0));
    for (chardesc &cd : f->chars) {
        cd.tfmwidth = 0;
        cd.glyphdata = nullptr;
        cd.pixelwidth = 0;
        cd.flags = 0;
    }
    readpreamble(f);
    fontmap **tail = &f->vfmap;
    *tail = nullptr;
    int cmd = vfread(1);
    while (cmd > VF_LONGCHAR) {
        if (cmd > VF_FNTDEF4)
            badvf("unexpected command in preamble");
        *tail = vfontdef(f->scaledsize, cmd - VF_LONGCHAR);
        tail = &(*tail)->next;
        cmd = vfread(1);
    }
    while (cmd <= VF_LONGCHAR) {
        readpacket(f, cmd);
        cmd = vfread(1);
    }
    if (cmd != VF_POST)
        badvf("missing postamble");
    fclose(vffile);
    vffile = nullptr;
    f->loadstate = LS_VIRTUAL;
    return 1;
}

/*
 * A test first resets the globals, which also closes a DVI file still open from before, and then
 * opens a new one or links fonts made by hand. opendvibytes goes through opendvi, so loose bytes
 * and full DviWriter files reach the reader by the same path: saved to disk, then reopened as
 * dvifile. The record and packet builders return new[] arrays that pass to the caller.
 */
#include "support/dvistate.h"
#include <cstring>
#include <stdexcept>
#include "dvi/dviinput.h"
#include "dvi/fontdef.h"
#include "dvi/prescan.h"
#include "run/trovix.h"
#include "support/settings.h"

void resetdvistate()
{
    if (dvifile) {
        fclose(dvifile);
        usedvifile(nullptr);
    }
    initialize();
    useoptions({"-d0", "-q"});  // debug_flag is the one setting initialize leaves
}

void opendvi(const DviWriter &w, const TempDir &dir, const std::string &name)
{
    w.save(dir / name);
    resetdviinput();            // the buffer must not hold an old file's bytes
    usedvifile(fopen((dir / name).c_str(), "rb"));
    if (!dvifile)
        throw std::runtime_error("cannot open " + dir / name);
}

void opendvibytes(std::initializer_list<int> bytes, const TempDir &dir)
{
    DviWriter w;
    w.raw(bytes);
    opendvi(w, dir);
}

fontdesc *handfont(const char *name, int32_t scaled, int loadstate, int charslots)
{
    fontdesc *f = new fontdesc();
    f->scaledsize = f->designsize = scaled;
    f->dpi = f->loadeddpi = 300;
    f->loadstate = (uint16_t)loadstate;
    f->charslots = (uint16_t)charslots;
    f->name = newstring(name);
    f->area = newstring("");
    linkfont(f);
    return f;
}

uint8_t *bitmaprecord(int w, int h)
{
    // Five header bytes, then rows padded to whole bytes: 10 x 3 pixels take 5 + 3 * 2 = 11. Width
    // and height get one byte each, so both must stay below 256.
    int size = 5 + h * ((w + 7) / 8);
    uint8_t *r = new uint8_t[size]();
    r[1] = (uint8_t)w;
    r[2] = (uint8_t)h;
    return r;
}

uint8_t *vfpacket(std::initializer_list<int> commands)
{
    uint8_t *p = new uint8_t[2 + commands.size()];
    p[0] = (uint8_t)(commands.size() >> 8);
    p[1] = (uint8_t)commands.size();
    int i = 2;
    for (int c : commands)
        p[i++] = (uint8_t)c;
    return p;
}

fontmap *mapentry(int32_t fontnum, fontdesc *desc, fontmap *next)
{
    return new fontmap{fontnum, desc, next};
}

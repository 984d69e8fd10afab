// The records shared by the whole program: fonts at one size, their
// characters, font-number bindings and output sections.
#ifndef TROVIX_DVI_RECORDS_H
#define TROVIX_DVI_RECORDS_H

#include <cstdint>

struct psfontentry;
struct fontmap;

// chardesc flags
enum {
    CH_DEFINED = 1,     // defined in the printer (or exists, or used: see loaders)
    CH_SECTION = 2,     // used on an accepted page of the section being built
    CH_PAGE = 4,        // used on the page being prescanned, already charged
    CH_REPACKED = 16,   // compressed record built
    CH_LARGE = 32,      // needs the long encoding
    CH_KEEP = CH_DEFINED | CH_REPACKED | CH_LARGE   // kept at section start
};

struct chardesc {
    int32_t tfmwidth;       // DVI units
    uint8_t *glyphdata;     // packed raster record or virtual packet
    int16_t pixelwidth;     // device pixels
    uint8_t flags;
};

// fontdesc loadstate
enum { LS_NONE = 0, LS_REAL = 1, LS_VIRTUAL = 2, LS_MARKED = 3 };

struct fontdesc {
    int32_t checksum;
    int32_t scaledsize;
    int32_t designsize;
    int32_t smallmove;
    uint16_t dpi;
    uint16_t loadeddpi;
    uint16_t widthsrescaled;
    uint16_t psfontnum;
    uint16_t loadstate;
    uint16_t charslots;
    char *name;
    char *area;
    psfontentry *resentry;
    fontmap *vfmap;
    fontdesc *next;
    fontdesc *samefamily;
    char *inclname;
    uint8_t inclflag;
    chardesc chars[256];
};

struct fontmap {
    int32_t fontnum;
    fontdesc *desc;
    fontmap *next;
};

struct sectionfont {
    fontdesc *font;         // null ends the array
    int16_t inclused;
    uint16_t usedchars[16]; // character 16j+k: word j, bit 0x8000 >> k
};

struct sectionrec {
    int32_t startpos;
    sectionrec *next;
    uint16_t npages;
    sectionfont *fontuse;
    const int32_t *pagepos; // where each page's bop lies, in file order
};

#endif

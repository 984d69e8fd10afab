// Font libraries.  The directories of all configured libraries are read
// once at the start of the run, so a lookup is a walk through memory.
// At most four library streams are open at a time: the cache keeps the
// most recently used first and reopens a library on demand in place of
// the least recently used one.
//
// A library file, big-endian throughout: "FLIB", version 2, a zero byte,
// 2 bytes reserved, the number of size records, the number of font
// entries in the file, a text length and the text; then each size record
// (2 bytes reserved, its number of fonts, the resolution in 16.16 dpi)
// followed by its font entries (4 bytes reserved, the offset of the PK
// font from the start of the file, the name length and the name).
#include "fonts/flib.h"

#include <cstring>
#include <string>
#include <vector>

#include "fonts/binread.h"
#include "fonts/loadfont.h"
#include "run/resident.h"
#include "run/search.h"
#include "run/trovix.h"

struct flibfont {
    int32_t offset;
    char name[FLINAMESIZE];
};

struct flibsize {
    uint32_t dpi;                       // 16.16
    int nfonts;
    int first;                          // its first entry in fonts
};

struct fliblib {
    char name[FLINAMESIZE];
    std::vector<flibsize> sizes;
    std::vector<flibfont> fonts;
};

struct flicache {
    fliblib *lib;
    FILE *fp;
};

// The directories are owned here; no font record points into them.
static std::vector<fliblib *> libs;     // in the order named
static flicache fli_cache[FLICACHE];    // slot 0 most recently used

void resetflib(void)
{
    for (flicache &c : fli_cache) {
        if (c.fp)
            fclose(c.fp);
        c.lib = nullptr;
        c.fp = nullptr;
    }
    for (fliblib *l : libs)
        delete l;
    libs.clear();
}

char *fliparse(char *path, char *names)
{
    std::string dirs, libnames;
    const char *p = path;
    for (;;) {
        const char *e = strchr(p, ';');
        size_t n = e ? (size_t)(e - p) : strlen(p);
        if (n == 0 || p[n - 1] == '/') {
            dirs.append(p, n > 1 ? n - 1 : n);
            dirs += ';';
        } else {
            libnames.append(p, n);
            libnames += ';';
        }
        if (!e)
            break;
        p = e + 1;
    }
    if (!dirs.empty())
        dirs.pop_back();
    if (!libnames.empty())
        libnames.pop_back();
    // Neither part is longer than the list it came from.
    memcpy(path, dirs.c_str(), dirs.size() + 1);
    memcpy(names, libnames.c_str(), libnames.size() + 1);
    return path;
}

[[noreturn]] static void badlibrary(const binsource *dir)
{
    badbinary(dir, "incorrect font library format");
}

// Damage in the directory is reported under the library's name.
static void readdirectory(fliblib *lib, FILE *stream)
{
    binsource dir = {stream, nullptr, nullptr, "PK", lib->name};
    char magic[4];
    for (char &c : magic)
        c = (char)binread(&dir, 1);
    int version = binread(&dir, 1), zero = binread(&dir, 1);
    if (memcmp(magic, "FLIB", 4) != 0 || version != 2 || zero != 0)
        badlibrary(&dir);
    binread(&dir, 2);                         // reserved
    int nsizes = binread(&dir, 2), total = binread(&dir, 2);
    for (int k = binread(&dir, 2); k > 0; k--)
        binread(&dir, 1);
    if (debug_flag & D_FONTS)
        fprintf(stderr, "Font library %s has %d font size%s, %d font%s\n", lib->name,
                nsizes, nsizes == 1 ? "" : "s", total, total == 1 ? "" : "s");
    // The entries are kept as they are read, so that counts a short file
    // cannot hold end at its end instead of costing memory first.
    lib->sizes.clear();
    lib->fonts.clear();
    int used = 0;
    for (int k = 0; k < nsizes; k++) {
        flibsize s{};
        binread(&dir, 2);                     // reserved
        s.nfonts = binread(&dir, 2);
        s.dpi = (uint32_t)binread(&dir, 4);
        s.first = used;
        if (debug_flag & D_FONTS)
            fprintf(stderr, "Font library %s size %.5gdpi has %d font%s\n", lib->name,
                    s.dpi / 65536.0, s.nfonts, s.nfonts == 1 ? "" : "s");
        // The counts are not checked against each other by the format:
        // a directory announcing more fonts than it holds is refused.
        if (s.nfonts > total - used)
            badlibrary(&dir);
        for (int i = 0; i < s.nfonts; i++) {
            flibfont f{};
            binread(&dir, 4);                   // reserved
            f.offset = binread(&dir, 4);
            int l = binread(&dir, 1);
            if (l >= FLINAMESIZE)
                badlibrary(&dir);
            for (int j = 0; j < l; j++)
                f.name[j] = (char)binread(&dir, 1);
            f.name[l] = 0;
            lib->fonts.push_back(f);
            used++;
        }
        lib->sizes.push_back(s);
    }
}

void fliload(void)
{
    resetflib();
    const char *p = fliname ? fliname : "";
    while (*p) {
        const char *e = strchr(p, ';');
        size_t n = e ? (size_t)(e - p) : strlen(p);
        std::string file(p, n);
        p = e ? e + 1 : p + n;
        if (file.empty())
            continue;
        if (file.find('.') == std::string::npos)
            file += ".fli";
        if (file.size() >= FLINAMESIZE) {
            warning("Font library name %s too long, ignored", file.c_str());
            continue;
        }
        FILE *f = search(flipath, file.c_str(), "rb");
        if (!f)
            continue;
        fliblib *lib = new fliblib();
        memcpy(lib->name, file.c_str(), file.size() + 1);
        // Listed before its directory is read, so that the reset finds it
        // even when damage in the directory stops the run.
        libs.push_back(lib);
        readdirectory(lib, f);
        if (libs.size() <= FLICACHE)
            fli_cache[libs.size() - 1] = flicache{lib, f};
        else
            fclose(f);
    }
}

// The library's stream, brought to the front of the cache; reopened in
// place of the least recently used stream when it is not cached.
static FILE *libstream(fliblib *lib)
{
    int i = 0;
    while (i < FLICACHE && fli_cache[i].lib != lib)
        i++;
    if (i == FLICACHE) {
        i = FLICACHE - 1;               // an empty slot goes before a stream
        for (int j = FLICACHE - 1; j >= 0; j--)
            if (!fli_cache[j].fp) {
                i = j;
                break;
            }
        if (fli_cache[i].fp)
            fclose(fli_cache[i].fp);
        fli_cache[i] = flicache{nullptr, nullptr};
        for (; i > 0; i--)
            fli_cache[i] = fli_cache[i - 1];
        fli_cache[0] = flicache{nullptr, nullptr};
        FILE *f = search(flipath, lib->name, "rb");
        if (!f) {
            warning("Can't reopen font library %s", lib->name);
            return nullptr;
        }
        fli_cache[0] = flicache{lib, f};
        return f;
    }
    flicache hit = fli_cache[i];
    for (; i > 0; i--)
        fli_cache[i] = fli_cache[i - 1];
    fli_cache[0] = hit;
    return hit.fp;
}

// Positions fp at offset, or ends the run.
static void seekfont(FILE *fp, int32_t offset, const char *member)
{
    binsource at = {fp, nullptr, nullptr, "PK", member};
    if (offset < 0 || fseek(fp, offset, SEEK_SET) != 0)
        badbinary(&at, "couldn't seek font");
}

FILE *flisearch(const char *fontname, unsigned dpi)
{
    if (libs.empty())
        return nullptr;
    bool debug = debug_flag & D_FONTS;
    if (debug) {
        fprintf(stderr, "Trying %s at %ddpi\nfli open:", fontname, (int)dpi);
        for (const flicache &c : fli_cache)
            if (c.lib)
                fprintf(stderr, "   %s", c.lib->name);
        fputc('\n', stderr);
    }
    for (fliblib *lib : libs) {
        if (debug)
            fprintf(stderr, "  Searching %s\n", lib->name);
        for (const flibsize &s : lib->sizes) {
            uint64_t r = ((uint64_t)s.dpi + 32768) >> 16;
            if (r != dpi) {
                if (debug)
                    fprintf(stderr, "    Skipping size %ddpi\n", (int)r);
                continue;
            }
            if (debug)
                fprintf(stderr, "    Checking size %ddpi\n", (int)r);
            for (int i = s.first; i < s.first + s.nfonts; i++) {
                const flibfont &f = lib->fonts[(size_t)i];
                if (strcmp(fontname, f.name) != 0)
                    continue;
                FILE *fp = libstream(lib);
                if (!fp)
                    return nullptr;
                char member[256];
                snprintf(member, sizeof member, "%s %s %ddpi", lib->name, fontname, (int)r);
                seekfont(fp, f.offset, member);
                int b0 = getc(fp), b1 = getc(fp);
                if (b0 == 247 && b1 == 89) {
                    seekfont(fp, f.offset, member);
                    pklibrarymember(member);
                    return fp;
                }
                warning("%s isn't PK format, ignoring", member);
            }
        }
    }
    return nullptr;
}

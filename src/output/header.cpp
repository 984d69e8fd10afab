// Header files: the list of files to send, each once and in the order of
// its first request, the printer memory each one takes, and the copier
// that puts them (and included figures) into the document.  The copier
// also turns segmented binary font files into plain text on the way.
#include "output/header.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dvi/prescan.h"
#include "dvi/scanpage.h"
#include "fonts/t1subset.h"
#include "output/output.h"
#include "run/resident.h"
#include "run/search.h"
#include "run/trovix.h"
#include "specials/dospecial.h"

namenode *header_head;
int infigure;

void resetheader(void)
{
    header_head = nullptr;
    infigure = 0;
}

// --- Name lists ---------------------------------------------------------

int add_name(const char *s, namenode **list)
{
    while (*list) {
        if (strcmp((*list)->name, s) == 0)
            return 0;
        list = &(*list)->next;
    }
    namenode *n = (namenode *)mymalloc((int32_t)sizeof(namenode));
    n->next = nullptr;
    n->name = newstring(s);
    *list = n;
    return 1;
}

char *get_name(namenode **cursor)
{
    namenode *n = *cursor;
    if (!n)
        return nullptr;
    *cursor = n->next;
    return n->name;
}

// --- Adding a header and charging its memory ----------------------------

enum { COSTBLOCK = 1024, DEFAULTCOST = 35000 };

[[noreturn]] static void noheader(const char *s)
{
    fatal("! Couldn't find header file %s", s);
}

static int32_t clamp32(int64_t v)
{
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return (int32_t)v;
}

// The cost a file states of itself: "%%VMusage: min max" within the
// first block, not too near its end to hold both numbers.  Returns 0 when
// the comment is absent or unreadable.
static bool statedcost(const char *buf, int n, int64_t *cost)
{
    static const char key[] = "%%VMusage:";
    for (int i = 0; i < n - 20; i++) {
        if (buf[i] != '%' || strncmp(buf + i, key, 10) != 0)
            continue;
        const char *p = buf + i + 10;
        char *end;
        strtol(p, &end, 10);
        if (end == p)
            return false;
        p = end;
        long max = strtol(p, &end, 10);
        if (end == p)
            return false;
        *cost = max;
        return true;
    }
    return false;
}

static int32_t headercost(FILE *f)
{
    char buf[COSTBLOCK + 1];
    int n = (int)fread(buf, 1, COSTBLOCK, f);
    buf[n] = 0;
    int64_t cost;
    if (!statedcost(buf, n, &cost)) {
        cost = n;
        size_t got;
        while ((got = fread(buf, 1, COSTBLOCK, f)) > 0)
            cost += (int64_t)got;
    }
    int32_t c = clamp32(cost);
    return c < 0 ? DEFAULTCOST : c;
}

static bool listed(const char *s, const namenode *list)
{
    for (; list; list = list->next)
        if (strcmp(list->name, s) == 0)
            return true;
    return false;
}

bool headerfound(const char *p)
{
    if (listed(p, header_head))
        return true;
    FILE *f = searchregular(headerpath, p, "r");
    if (f)
        fclose(f);
    return f != nullptr;
}

int add_header(const char *p)
{
    if (listed(p, header_head))
        return 0;
    FILE *f = searchregular(headerpath, p, "r");
    if (!f && *passedover) {
        warning("Header file %s is not a regular file; left out", passedover);
        return 0;
    }
    if (!f)
        noheader(p);
    add_name(p, &header_head);
    int32_t cost;
    if (!t1subsetcost(p, &cost))
        cost = headercost(f);
    fclose(f);
    if (debug_flag & D_HEADER)
        fprintf(stderr, "Adding header file \"%s\" %ld\n", p, (long)cost);
    chargeheadermemory(cost);
    return 1;
}

void send_headers(void)
{
    namenode *q = header_head;
    char *name;
    while ((name = get_name(&q)) != nullptr) {
        if (debug_flag & D_HEADER)
            fprintf(stderr, "Sending header file \"%s\"\n", name);
        copyfile(name);
    }
}

// --- Buffered output to the document -----------------------------------

struct outbuf {
    char data[8192];
    int n = 0;
};

static void flushout(outbuf &o)
{
    if (o.n > 0)
        fwrite(o.data, 1, (size_t)o.n, outstream());
    o.n = 0;
}

static inline void put(outbuf &o, char c)
{
    if (o.n == (int)sizeof o.data)
        flushout(o);
    o.data[o.n++] = c;
}

// --- Text files -----------------------------------------------------------

// Copies text, turning carriage returns into line ends (a CR LF pair is
// one line end, as a text-mode read on the original systems delivers it),
// dropping control-D, and with -K dropping lines that begin with '%'.
// Binary sections that a file announces ("%%BeginBinary: n", "%%BeginData:
// n Binary ...") are passed untouched: their carriage returns and
// control-D bytes are image data.
struct textstate {
    bool linestart = true;
    bool skipping = false;      // inside a dropped comment line
    bool aftercr = false;
    char last = '\n';           // last byte written
    char line[64];              // the start of the current line
    int linelen = 0;
    bool newline = true;        // the next byte starts a line
    long pendbytes = 0;         // a binary section starts after this line
    long pendlines = 0;
    long rawbytes = 0;          // bytes of a binary section still to pass
    long rawlines = 0;          // lines of one counted in lines
};

static long sectionlength(const char *p)
{
    char *end;
    long n = strtol(p, &end, 10);
    return end == p || n < 0 ? 0 : n;
}

// A comment line that announces binary data.
static void binarycomment(textstate &t)
{
    t.line[t.linelen] = 0;
    const char *l = t.line;
    if (strncmp(l, "%%BeginBinary:", 14) == 0) {
        t.pendbytes = sectionlength(l + 14);
    } else if (strncmp(l, "%%BeginData:", 12) == 0) {
        char type[16] = "", unit[16] = "";
        long n = sectionlength(l + 12);
        const char *p = l + 12;
        while (*p == ' ' || *p == '\t')
            p++;
        while (*p && *p != ' ' && *p != '\t')
            p++;
        sscanf(p, "%15s %15s", type, unit);
        if (*type && strcmp(type, "Binary") != 0)
            return;             // hexadecimal or ASCII data is text
        if (strcmp(unit, "Lines") == 0)
            t.pendlines = n;
        else
            t.pendbytes = n;
    }
}

static void copytextbyte(textstate &t, outbuf &o, int c)
{
    if (t.aftercr) {
        t.aftercr = false;
        if (c == '\n')
            return;
    }
    if (t.pendbytes || t.pendlines) {
        t.rawbytes = t.pendbytes;
        t.rawlines = t.pendlines;
        t.pendbytes = t.pendlines = 0;
    }
    if (t.rawbytes > 0 || t.rawlines > 0) {
        put(o, (char)c);
        t.last = (char)c;
        if (t.rawbytes > 0)
            t.rawbytes--;
        else if (c == '\n')
            t.rawlines--;
        t.linestart = t.newline = c == '\n';
        t.linelen = 0;
        return;
    }
    if (c == '\r') {
        t.aftercr = true;
        c = '\n';
    }
    if (t.newline) {
        t.linelen = 0;
        t.newline = false;
    }
    if (c == '\n') {
        t.newline = true;
        if (t.linelen > 0 && t.line[0] == '%')
            binarycomment(t);
    } else if (t.linelen < (int)sizeof t.line - 1) {
        t.line[t.linelen++] = (char)c;
    }
    if (t.skipping) {
        if (c == '\n') {
            t.skipping = false;
            t.linestart = true;
        }
        return;
    }
    if (c == 4)
        return;
    if (removecomments && t.linestart && c == '%') {
        t.skipping = true;
        return;
    }
    put(o, (char)c);
    t.last = (char)c;
    t.linestart = c == '\n';
}

// Copies at most limit bytes (all that is left when limit is negative).
static void copytext(FILE *f, long limit)
{
    outbuf o;
    textstate t;
    unsigned char buf[8192];
    size_t n;
    while (limit != 0) {
        size_t want = limit < 0 || limit > (long)sizeof buf ? sizeof buf : (size_t)limit;
        if ((n = fread(buf, 1, want, f)) == 0)
            break;
        for (size_t i = 0; i < n; i++)
            copytextbyte(t, o, buf[i]);
        if (limit > 0)
            limit -= (long)n;
    }
    if (t.last != '\n')
        put(o, '\n');
    flushout(o);
}

// --- What a file holds ------------------------------------------------------

static uint32_t le32(const unsigned char *p)
{
    return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// A DOS EPS file begins with C5 D0 D3 C6 and the offset and length of its
// PostScript section; a preview picture follows in binary.  Sets the part
// to copy; false when the header points outside the file.
static bool postscriptsection(FILE *f, long *start, long *length)
{
    unsigned char h[12];
    *start = 0;
    *length = -1;
    size_t n = fread(h, 1, sizeof h, f);
    if (n == sizeof h && h[0] == 0xC5 && h[1] == 0xD0 && h[2] == 0xD3 && h[3] == 0xC6) {
        fseek(f, 0, SEEK_END);
        long size = ftell(f);
        uint32_t off = le32(h + 4), len = le32(h + 8);
        if (off < sizeof h || off > (uint32_t)size)
            return false;
        if (len > (uint32_t)(size - (long)off))
            len = (uint32_t)(size - (long)off);
        *start = (long)off;
        *length = (long)len;
    }
    fseek(f, *start, SEEK_SET);
    return true;
}

// What a figure holds when it is not PostScript, or null.  PostScript is
// text that begins "%!", or text without a header (a fragment); pictures
// and documents of other formats are known by their first bytes, and
// anything else with bytes that no text has is binary data.
static const char *notpostscript(FILE *f, long start)
{
    unsigned char b[512];
    size_t n = fread(b, 1, sizeof b, f);
    fseek(f, start, SEEK_SET);
    auto begins = [&](const char *magic, size_t len) {
        return n >= len && memcmp(b, magic, len) == 0;
    };
    if (begins("%PDF", 4)) return "a PDF document";
    if (begins("\x89PNG", 4)) return "a PNG picture";
    if (begins("\xFF\xD8\xFF", 3)) return "a JPEG picture";
    if (begins("GIF8", 4)) return "a GIF picture";
    if (begins("II*\0", 4) || begins("MM\0*", 4)) return "a TIFF picture";
    if (begins("\x1F\x8B", 2)) return "compressed data";
    if (begins("PK\3\4", 4)) return "a ZIP archive";
    size_t i = 0;
    while (i < n && (b[i] == 4 || b[i] == ' ' || b[i] == '\t' || b[i] == '\r' || b[i] == '\n'))
        i++;
    if (i + 1 < n && b[i] == '%' && b[i + 1] == '!')
        return nullptr;
    for (; i < n; i++)
        if (b[i] == 0 || (b[i] < 32 && b[i] != '\t' && b[i] != '\n' && b[i] != '\r' &&
                          b[i] != '\f' && b[i] != 4 && b[i] != 27))
            return "binary data";
    return nullptr;
}

// --- Segmented binary font files ------------------------------------------
//
// A sequence of segments, each 128, a type byte (1 text, 2 binary, 3 end)
// and for types 1 and 2 a 4-byte little-endian length and the data.

enum { HEXBYTESPERLINE = 38 };

static void fontwarning(const char *s) { error(s); }

// Copies up to len bytes of a segment; false when the file ended first.
static bool copysegment(FILE *f, outbuf &o, uint32_t len, int type)
{
    unsigned char buf[8192];
    bool aftercr = false;
    int column = 0;             // bytes on the current hexadecimal line
    if (type == 2)
        put(o, '\n');
    while (len > 0) {
        size_t want = len < sizeof buf ? len : sizeof buf;
        size_t n = fread(buf, 1, want, f);
        for (size_t i = 0; i < n; i++) {
            int c = buf[i];
            if (type == 1) {
                if (aftercr && c == '\n') {
                    aftercr = false;
                    continue;
                }
                aftercr = c == '\r';
                put(o, c == '\r' ? '\n' : (char)c);
            } else {
                put(o, hxdata[c >> 4]);
                put(o, hxdata[c & 15]);
                if (++column == HEXBYTESPERLINE) {
                    put(o, '\n');
                    column = 0;
                }
            }
        }
        len -= (uint32_t)n;
        if (n < want) {
            fontwarning("premature EOF in MS-DOS font file");
            return false;
        }
    }
    return true;
}

static bool readlength(FILE *f, uint32_t *len)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) {
        int c = getc(f);
        if (c == EOF)
            return false;
        v |= (uint32_t)c << (8 * i);
    }
    *len = v;
    return true;
}

static void copysegmented(FILE *f)
{
    outbuf o;
    for (;;) {
        int c = getc(f);
        if (c == EOF)
            break;
        if (c != 128) {
            fontwarning("saw non-MSDOS header in MSDOS font file");
            break;
        }
        int type = getc(f);
        if (type == 3)
            break;
        if (type == EOF) {
            fontwarning("premature EOF in MS-DOS font file");
            break;
        }
        if (type != 1 && type != 2) {
            fontwarning("saw type other than 1, 2, or 3 in MS-DOS font file");
            continue;
        }
        uint32_t len;
        if (!readlength(f, &len)) {
            fontwarning("premature EOF in MS-DOS font file");
            break;
        }
        if (!copysegment(f, o, len, type))
            break;
    }
    put(o, '\n');
    flushout(o);
}

// --- Copying a file into the document -------------------------------------

static void showname(const char *s)
{
    int len = (int)strlen(s);
    progressroom(len);
    fprintf(stderr, "<%s>", s);
    fflush(stderr);
    progresswritten(len + 2);
}

void copyfile(const char *s)
{
    // Figures come from the figure path; headers, and figures named as
    // commands, from the header path.
    const char *path = infigure == 1 ? figpath : headerpath;
    FILE *f = searchregular(path, s, "r");
    if (!f) {
        if (infigure == 1 && *passedover) {
            warning("Figure file %s is not a regular file; left out", passedover);
            return;
        }
        if (infigure == 1) {
            warning("Couldn't find figure file %s; continuing", s);
            return;
        }
        noheader(s);
    }
    long start, length;
    if (!postscriptsection(f, &start, &length)) {
        warning("DOS EPS header of %s points outside the file; left out", s);
        fclose(f);
        return;
    }
    int c = getc(f);
    fseek(f, start, SEEK_SET);
    bool segmented = c == 128 && start == 0;
    if (infigure && !segmented) {
        if (const char *kind = notpostscript(f, start)) {
            warning("Figure file %s is %s, not PostScript; left out", s, kind);
            fclose(f);
            return;
        }
    }
    if (!quiet)
        showname(s);
    if (linepos != 0)
        fputc('\n', outstream());
    if (!disablecomments) {
        fputs(infigure ? "%%BeginDocument: " : "%%BeginProcSet: ", outstream());
        commenttext(s);
        fputc('\n', outstream());
    }
    const std::string *subset = infigure ? nullptr : t1subset(s);
    if (subset) {
        fwrite(subset->data(), 1, subset->size(), outstream());
    } else if (segmented) {
        // A segmented font file: read it again from the start, in binary,
        // from the same search path.
        fclose(f);
        f = searchregular(path, s, "rb");
        if (!f)
            noheader(s);
        copysegmented(f);
    } else if (c != EOF && length != 0) {
        copytext(f, length);
    }
    wroteline();
    fclose(f);
    if (!disablecomments)
        fputs(infigure ? "%%EndDocument\n" : "%%EndProcSet\n", outstream());
}

void figcopyfile(const char *s, int systemtype)
{
    // A figure named as a command would run it: not in secure mode.
    if (systemtype && secure) {
        std::string msg = std::string("secure mode: figure command not run: ") + s;
        specerror(msg.c_str());
        return;
    }
    if (unsafename(s)) {
        std::string msg =
            std::string("secure mode: figure name outside the search folders refused: ") + s;
        specerror(msg.c_str());
        return;
    }
    infigure = systemtype ? 2 : 1;
    copyfile(s);
    infigure = 0;
}

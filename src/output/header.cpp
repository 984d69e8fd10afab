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
#include "output/output.h"
#include "run/resident.h"
#include "run/search.h"
#include "run/trovix.h"
#include "specials/dospecial.h"

namenode *header_head;
int infigure;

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
    char buf[MAXPATHNAME + 64];
    snprintf(buf, sizeof buf, "! Couldn't find header file %s", s);
    error(buf);
    exit(1);                    // error does not come back from "!"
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

int add_header(const char *p)
{
    if (!add_name(p, &header_head))
        return 0;
    FILE *f = search(headerpath, p, "r");
    if (!f)
        noheader(p);
    int32_t cost = headercost(f);
    fclose(f);
    if (debug_flag & D_HEADER)
        fprintf(stderr, "Adding header file \"%s\" %ld\n", p, (long)cost);
    fontmem = clamp32((int64_t)fontmem - cost);
    if (fontmem > 0)
        swmem = clamp32((int64_t)swmem - cost);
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
        fwrite(o.data, 1, (size_t)o.n, bitfile);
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
struct textstate {
    bool linestart = true;
    bool skipping = false;      // inside a dropped comment line
    bool aftercr = false;
    char last = '\n';           // last byte written
};

static void copytextbyte(textstate &t, outbuf &o, int c)
{
    if (t.aftercr) {
        t.aftercr = false;
        if (c == '\n')
            return;
    }
    if (c == '\r') {
        t.aftercr = true;
        c = '\n';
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

static void copytext(FILE *f, int first)
{
    outbuf o;
    textstate t;
    copytextbyte(t, o, first);
    unsigned char buf[8192];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        for (size_t i = 0; i < n; i++)
            copytextbyte(t, o, buf[i]);
    if (t.last != '\n')
        put(o, '\n');
    flushout(o);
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
    if (prettycolumn + len > 75) {
        fputc('\n', stderr);
        prettycolumn = 0;
    }
    fprintf(stderr, "<%s>", s);
    fflush(stderr);
    prettycolumn += len + 2;
}

void copyfile(const char *s)
{
    // Figures come from the figure path; headers, and figures named as
    // commands, from the header path.
    const char *path = infigure == 1 ? figpath : headerpath;
    FILE *f = search(path, s, "r");
    if (!f) {
        if (infigure == 1) {
            char buf[MAXPATHNAME + 64];
            snprintf(buf, sizeof buf, "Couldn't find figure file %s; continuing", s);
            error(buf);
            return;
        }
        noheader(s);
    }
    if (!quiet)
        showname(s);
    if (linepos != 0)
        fputc('\n', bitfile);
    if (!disablecomments) {
        fputs(infigure ? "%%BeginDocument: " : "%%BeginProcSet: ", bitfile);
        commenttext(s);
        fputc('\n', bitfile);
    }
    int c = getc(f);
    if (c == 128) {
        // A segmented font file: read it again from the start, in binary,
        // from the same search path.
        fclose(f);
        f = search(path, s, "rb");
        if (!f)
            noheader(s);
        copysegmented(f);
    } else if (c != EOF) {
        copytext(f, c);
    }
    linepos = 0;
    fclose(f);
    if (!disablecomments)
        fputs(infigure ? "%%EndDocument\n" : "%%EndProcSet\n", bitfile);
}

void figcopyfile(const char *s, int systemtype)
{
    // A figure named as a command would run it: not in secure mode.
    if (systemtype && secure) {
        std::string msg = std::string("secure mode: figure command not run: ") + s;
        specerror(msg.c_str());
        return;
    }
    infigure = systemtype ? 2 : 1;
    copyfile(s);
    infigure = 0;
}

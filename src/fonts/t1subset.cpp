// Type 1 font programs that a map line names with "<" go to the printer
// with only the glyphs the document shows through them.
//
// A font program is clear text up to "eexec", then the private part,
// encrypted, then a trailer of zeros and "cleartomark".  The private part
// holds the Subrs (subroutines, called by number) and the CharStrings (one
// program per glyph name), each entry encrypted once more.  A subset keeps
// every byte of the font but the entries of glyphs nobody asked for: the
// glyphs the document uses through the fonts' encodings, ".notdef", the
// parts of accented glyphs built from two others (seac), and the
// subroutines these reach, directly or through other subroutines.  The
// first four subroutines, which flex and hint replacement call, always
// stay; the others that no kept glyph reaches become empty entries, so
// that the numbers of the rest still hold.  The font keeps its name, and
// the private part goes out in hexadecimal like that of a whole font.
//
// Glyphs are collected over the whole document as the prescan meets them,
// so that one subset serves every section, and each one is charged to the
// printer memory when it first joins.  A font the parser cannot follow is
// sent whole.
#include "fonts/t1subset.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>
#include <sys/stat.h>

#include "dvi/scanpage.h"
#include "output/header.h"
#include "run/resident.h"
#include "run/search.h"
#include "run/trovix.h"

int wholefonts;

namespace {

// --- Encryption ----------------------------------------------------------

enum { EEXECKEY = 55665, CHARKEY = 4330, CRYPT1 = 52845, CRYPT2 = 22719 };

std::string decrypt(const char *p, size_t n, unsigned short r)
{
    std::string out(n, 0);
    for (size_t i = 0; i < n; i++) {
        unsigned char c = (unsigned char)p[i];
        out[i] = (char)(c ^ (r >> 8));
        r = (unsigned short)(((unsigned)c + r) * CRYPT1 + CRYPT2);
    }
    return out;
}

std::string encrypt(const std::string &plain, unsigned short r)
{
    std::string out(plain.size(), 0);
    for (size_t i = 0; i < plain.size(); i++) {
        unsigned char c = (unsigned char)((unsigned char)plain[i] ^ (r >> 8));
        out[i] = (char)c;
        r = (unsigned short)(((unsigned)c + r) * CRYPT1 + CRYPT2);
    }
    return out;
}

// --- The glyph names of StandardEncoding, which seac's codes index --------

const char *const standardnames[] = {
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand",
    "quoteright", "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen",
    "period", "slash", "zero", "one", "two", "three", "four", "five", "six", "seven",
    "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question", "at",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q",
    "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "bracketleft", "backslash",
    "bracketright", "asciicircum", "underscore", "quoteleft", "a", "b", "c", "d", "e",
    "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v",
    "w", "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde",     // 32..126
};
struct highname {
    int code;
    const char *name;
};
const highname standardhigh[] = {
    {161, "exclamdown"}, {162, "cent"}, {163, "sterling"}, {164, "fraction"},
    {165, "yen"}, {166, "florin"}, {167, "section"}, {168, "currency"},
    {169, "quotesingle"}, {170, "quotedblleft"}, {171, "guillemotleft"},
    {172, "guilsinglleft"}, {173, "guilsinglright"}, {174, "fi"}, {175, "fl"},
    {177, "endash"}, {178, "dagger"}, {179, "daggerdbl"}, {180, "periodcentered"},
    {182, "paragraph"}, {183, "bullet"}, {184, "quotesinglbase"}, {185, "quotedblbase"},
    {186, "quotedblright"}, {187, "guillemotright"}, {188, "ellipsis"},
    {189, "perthousand"}, {191, "questiondown"}, {193, "grave"}, {194, "acute"},
    {195, "circumflex"}, {196, "tilde"}, {197, "macron"}, {198, "breve"},
    {199, "dotaccent"}, {200, "dieresis"}, {202, "ring"}, {203, "cedilla"},
    {205, "hungarumlaut"}, {206, "ogonek"}, {207, "caron"}, {208, "emdash"},
    {225, "AE"}, {227, "ordfeminine"}, {232, "Lslash"}, {233, "Oslash"}, {234, "OE"},
    {235, "ordmasculine"}, {241, "ae"}, {245, "dotlessi"}, {248, "lslash"},
    {249, "oslash"}, {250, "oe"}, {251, "germandbls"},
};

typedef std::vector<std::string> encoding;     // 256 glyph names

const encoding &standardencoding()
{
    static encoding e;
    if (e.empty()) {
        e.assign(256, ".notdef");
        for (int c = 32; c <= 126; c++)
            e[c] = standardnames[c - 32];
        for (const highname &h : standardhigh)
            e[h.code] = h.name;
    }
    return e;
}

// --- PostScript tokens ------------------------------------------------------

// Character classes of PostScript's scanner: 1 white space, 2 delimiter.
struct charclasses {
    unsigned char c[256] = {};
    charclasses()
    {
        for (unsigned char w : {' ', '\t', '\r', '\n', '\f', '\0'})
            c[w] = 1;
        for (const char *d = "()<>[]{}/%"; *d; d++)
            c[(unsigned char)*d] = 2;
    }
};
const charclasses classes;

bool isspace_(int c) { return classes.c[c & 255] == 1; }
bool isdelim(int c) { return classes.c[c & 255] == 2; }

// Reads the token at *p (comments and white space skipped first): a name
// with its slash, a number, or one of the brackets.  Strings count as one
// token.  Returns "" at the end; the token lies in s.
std::string_view token(const std::string &s, size_t *p)
{
    size_t i = *p, n = s.size();
    for (;;) {
        while (i < n && isspace_((unsigned char)s[i]))
            i++;
        if (i < n && s[i] == '%') {
            while (i < n && s[i] != '\n' && s[i] != '\r')
                i++;
            continue;
        }
        break;
    }
    size_t start = i;
    if (i >= n) {
        *p = i;
        return std::string_view();
    }
    char c = s[i];
    if (c == '(') {
        int depth = 0;
        for (; i < n; i++) {
            if (s[i] == '\\')
                i++;
            else if (s[i] == '(')
                depth++;
            else if (s[i] == ')' && --depth == 0) {
                i++;
                break;
            }
        }
    } else if (c == '[' || c == ']' || c == '{' || c == '}') {
        i++;
    } else if (i + 1 < n && (c == '<' || c == '>') && s[i + 1] == c) {
        i += 2;                         // a dictionary's brackets
    } else if (c == '<') {
        while (i < n && s[i] != '>')
            i++;
        if (i < n)
            i++;
    } else if (c == '>') {
        i++;
    } else {
        if (c == '/')
            i++;
        while (i < n && !isspace_((unsigned char)s[i]) && !isdelim((unsigned char)s[i]))
            i++;
    }
    *p = i > n ? n : i;
    return std::string_view(s).substr(start, *p - start);
}

bool number(std::string_view t, long *v)
{
    if (t.empty() || t.size() > 9)
        return false;
    size_t i = t[0] == '-' ? 1 : 0;
    if (i == t.size())
        return false;
    long n = 0;
    for (size_t j = i; j < t.size(); j++) {
        if (t[j] < '0' || t[j] > '9')
            return false;
        n = n * 10 + (t[j] - '0');
    }
    *v = i ? -n : n;
    return true;
}

// An encoding vector as an encoding file or a font writes it:
// "/Name [ /glyph ... ]".  Returns the name, or "" when there is none.
std::string readvector(const std::string &s, encoding *e)
{
    size_t p = 0;
    std::string_view last;
    for (std::string_view t; !(t = token(s, &p)).empty(); last = t) {
        if (t != "[" || last.size() < 2 || last[0] != '/')
            continue;
        e->assign(256, ".notdef");
        for (int code = 0; !(t = token(s, &p)).empty() && t != "]";)
            if (t[0] == '/' && code < 256)
                (*e)[code++] = std::string(t.substr(1));
        return std::string(last.substr(1));
    }
    return "";
}

// Line ends of the clear text as the copier of whole fonts writes them.
std::string textlines(const std::string &s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\r') {
            out += '\n';
            if (i + 1 < s.size() && s[i + 1] == '\n')
                i++;
        } else {
            out += s[i];
        }
    }
    return out;
}

// --- A font program taken apart ---------------------------------------------

// One Subrs or CharStrings entry in the plain private part: its text runs
// from start (at "dup" or the glyph's name) to end (past the closing
// words and the white space after them), its charstring from data for len
// bytes.
struct entry {
    size_t start, end, data, len;
};

enum { UNREAD, SUBSET, WHOLE };

struct t1font {
    std::string name;
    int state = UNREAD;
    bool isfont = false;            // a font program, whatever is done with it
    std::string clear, trailer;     // around the private part, as written
    std::string plain;              // the private part, decrypted
    int leniv = 4;
    std::vector<entry> subrs;       // by number; len 0 and start 0: absent
    std::vector<entry> glyphs;
    std::unordered_map<std::string, int> glyphindex;
    size_t dictcount = 0, dictcountend = 0;     // the N of "/CharStrings N dict"
    size_t subrsarray = 0;          // just after "/Subrs N array"
    encoding builtin;               // the font's own encoding, when it has one
    std::vector<char> keptglyph, keptsubr;
    std::vector<std::string> decoded;           // subroutines, decrypted
    bool allsubrs = false;          // a call whose number could not be followed
    long steps = 0;                 // left for following calls (STEPBUDGET)
    int64_t size = 0;               // bytes of the subset's private part
    int32_t charged = 0;            // memory charged for it so far
    int32_t filesize = 0;
    std::string out;
    bool built = false;
};

// A map entry in use and the font programs and encoding its glyphs go by.
struct t1use {
    std::vector<t1font *> fonts;
    encoding enc;
};

std::map<std::string, std::unique_ptr<t1font>> fonts;
std::unordered_map<const psfontentry *, t1use> uses;

// Why the last font could not be taken apart.
const char *whynot;

bool fail(const char *why)
{
    whynot = why;
    return false;
}

// A download file read into memory: only a regular file of a size that
// fonts have, so that a device or a pipe named in a map line is left to
// the copier.
enum { MAXFONTFILE = 64 << 20 };

std::string readwhole(const char *file)
{
    std::string s;
    FILE *f = searchregular(headerpath, file, "rb");
    if (!f)
        return s;
    // A file known to be too large is not read at all; one whose size is
    // not known (a stream without a descriptor) is read up to the limit.
    struct stat st;
    int fd = fileno(f);
    if (fd >= 0 && fstat(fd, &st) == 0 && st.st_size > MAXFONTFILE) {
        fclose(f);
        return s;
    }
    char buf[8192];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
        s.append(buf, n);
        if (s.size() > MAXFONTFILE) {
            s.clear();
            break;
        }
    }
    fclose(f);
    return s;
}

bool isfontprogram(const std::string &s)
{
    return (!s.empty() && (unsigned char)s[0] == 128) || s.rfind("%!PS-AdobeFont", 0) == 0 ||
           s.rfind("%!FontType1", 0) == 0;
}

uint32_t le32(const std::string &s, size_t p)
{
    return (unsigned char)s[p] | (uint32_t)(unsigned char)s[p + 1] << 8 |
           (uint32_t)(unsigned char)s[p + 2] << 16 | (uint32_t)(unsigned char)s[p + 3] << 24;
}

// The segments of a PFB file: clear text, binary private part, trailer.
bool splitpfb(const std::string &s, t1font *f, std::string *cipher)
{
    size_t p = 0;
    int part = 0;                   // 0 clear text, 1 private part, 2 trailer
    while (p < s.size()) {
        if (p + 2 > s.size() || (unsigned char)s[p] != 128)
            return fail("bad segment header");
        int type = (unsigned char)s[p + 1];
        if (type == 3)
            break;
        if ((type != 1 && type != 2) || p + 6 > s.size())
            return fail("bad segment header");
        uint32_t len = le32(s, p + 2);
        if (len > s.size() - p - 6)
            return fail("file ends inside a segment");
        size_t data = p + 6;
        p += 6 + (size_t)len;
        if (type == 2 && part == 2)
            return fail("binary segment after the trailer");
        if (type == 2) {
            part = 1;
            cipher->append(s, data, len);
        } else if (part == 0) {
            f->clear.append(s, data, len);
        } else {
            part = 2;
            f->trailer.append(s, data, len);
        }
    }
    if (part != 2)
        return fail("no private part");
    f->clear = textlines(f->clear);
    f->trailer = textlines(f->trailer);
    return true;
}

int hexvalue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A PFA file: the private part is written in hexadecimal after "eexec",
// and its zeros run into those of the trailer, which is written anew.
bool splitpfa(const std::string &s, t1font *f, std::string *cipher)
{
    size_t at = s.find("currentfile eexec");
    at = at == std::string::npos ? s.find("eexec") : at + 12;
    if (at == std::string::npos)
        return fail("no eexec");
    size_t p = at + 5;
    while (p < s.size() && (s[p] == '\r' || s[p] == '\n' || s[p] == ' ' || s[p] == '\t'))
        p++;
    f->clear = textlines(s.substr(0, p));
    for (size_t i = 0; i < 4; i++)
        if (p + i >= s.size() || hexvalue((unsigned char)s[p + i]) < 0)
            return fail("private part not in hexadecimal");
    // The trailer begins with the first word that is not hexadecimal
    // ("cleartomark", whose "c" alone would pass for a digit).
    int high = -1;
    size_t word = p;
    for (; p < s.size(); p++) {
        int c = (unsigned char)s[p];
        int v = hexvalue(c);
        if (v < 0) {
            if (isspace_(c)) {
                word = p + 1;
                continue;
            }
            p = word;
            break;
        }
        if (high < 0) {
            high = v;
        } else {
            *cipher += (char)(high << 4 | v);
            high = -1;
        }
    }
    if (p >= s.size())
        return fail("no trailer");
    for (int i = 0; i < 8; i++)
        f->trailer += std::string(64, '0') + "\n";
    f->trailer += textlines(s.substr(p));
    return true;
}

// Reads the entries "dup N len RD <bytes> NP" or "/name len RD <bytes> ND"
// from *p on; the closing words may be one ("NP", "|") or two ("noaccess
// put").  Stops at the first token that begins no entry.
bool readentries(t1font *f, size_t *p, bool subrs, std::vector<entry> *list)
{
    const std::string &s = f->plain;
    for (;;) {
        size_t start = *p;
        std::string_view t = token(s, &start);
        start -= t.size();
        size_t q = start + t.size();
        entry e;
        e.start = start;
        long index = -1, len;
        if (subrs) {
            if (t != "dup")
                break;
            if (!number(token(s, &q), &index) || index < 0)
                return fail("bad subroutine number");
        } else if (t.size() < 2 || t[0] != '/') {
            break;
        }
        if (!number(token(s, &q), &len) || len < 0)
            return fail("bad charstring length");
        if (token(s, &q).empty() || q >= s.size())     // the read procedure
            return fail("entry cut short");
        e.data = q + 1;                 // one blank, then the bytes
        e.len = (size_t)len;
        if (e.len > s.size() - e.data)
            return fail("charstring runs past the end");
        q = e.data + e.len;
        std::string_view close = token(s, &q);
        if (close == "noaccess")
            token(s, &q);
        while (q < s.size() && isspace_((unsigned char)s[q]) && s[q] != 0)
            q++;
        e.end = q;
        *p = q;
        if (subrs) {
            if ((size_t)index >= list->size())
                return fail("subroutine number beyond the array");
            (*list)[(size_t)index] = e;
        } else {
            list->push_back(e);
        }
    }
    return true;
}

bool parseprivate(t1font *f)
{
    const std::string &s = f->plain;
    bool havesubrs = false;
    size_t p = 4, charsend = 0;             // four random bytes first
    for (std::string_view t; !(t = token(s, &p)).empty();) {
        long v;
        if (t == "/lenIV") {
            if (!number(token(s, &p), &v) || v > 64)
                return fail("bad lenIV");
            f->leniv = (int)v;
        } else if (t == "/Subrs") {
            if (havesubrs)
                return fail("two Subrs arrays");
            havesubrs = true;
            if (!number(token(s, &p), &v) || v < 0 || v > 65535 || token(s, &p) != "array")
                return fail("bad Subrs array");
            f->subrs.assign((size_t)v, entry{0, 0, 0, 0});
            f->subrsarray = p;
            // Code may fill the array before its entries (a subset of
            // ours does): the entries start at the first "dup".
            for (size_t q = p, n = 0; n < 64; n++) {
                std::string_view u = token(s, &q);
                if (u.empty() || u == "ND" || u == "|-" || u == "def")
                    break;
                if (u == "dup") {
                    p = q - 3;
                    break;
                }
            }
            if (!readentries(f, &p, true, &f->subrs))
                return false;
        } else if (t == "/CharStrings") {
            if (charsend)
                return fail("two CharStrings dictionaries");
            std::string_view n = token(s, &p);
            f->dictcountend = p;
            f->dictcount = p - n.size();
            if (!number(n, &v) || token(s, &p) != "dict")
                return fail("bad CharStrings dictionary");
            if (token(s, &p) != "dup" || token(s, &p) != "begin")
                return fail("bad CharStrings dictionary");
            if (!readentries(f, &p, false, &f->glyphs))
                return false;
            size_t q = p;
            if (token(s, &q) != "end")
                return fail("CharStrings end unseen");
            charsend = p;
        } else if (t == "closefile") {
            if (!charsend)
                return fail("no CharStrings");
            // The interpreter stops reading the private part here.
            if (p < s.size())
                p++;
            f->plain.resize(p);
            return true;
        }
    }
    return fail("private part never closed");
}

// The font's own encoding in its clear text: StandardEncoding, or an
// array filled by "dup code /name put".
void readbuiltin(t1font *f)
{
    const std::string &s = f->clear;
    size_t p = s.find("/Encoding");
    if (p == std::string::npos)
        return;
    p += 9;
    std::string_view t = token(s, &p);
    if (t == "StandardEncoding") {
        f->builtin = standardencoding();
        return;
    }
    long n;
    if (!number(t, &n) || token(s, &p) != "array")
        return;
    f->builtin.assign(256, ".notdef");
    std::string_view a, b;
    for (; !(t = token(s, &p)).empty() && t != "def" && t != "readonly"; a = b, b = t) {
        long code;
        if (t == "put" && number(a, &code) && code >= 0 && code < 256 && b.size() > 1 &&
            b[0] == '/')
            f->builtin[(size_t)code] = std::string(b.substr(1));
    }
}

std::string glyphname(const t1font *f, const entry &e)
{
    size_t p = e.start;
    return std::string(token(f->plain, &p).substr(1));
}

bool takeapart(t1font *f, const std::string &file)
{
    std::string cipher;
    if (!((unsigned char)file[0] == 128 ? splitpfb(file, f, &cipher)
                                         : splitpfa(file, f, &cipher)))
        return false;
    if (cipher.size() < 4)
        return fail("private part too short");
    f->plain = decrypt(cipher.data(), cipher.size(), EEXECKEY);
    if (!parseprivate(f))
        return false;
    // A name defined twice shows its last program.
    for (size_t i = 0; i < f->glyphs.size(); i++)
        f->glyphindex[glyphname(f, f->glyphs[i])] = (int)i;
    if (!f->glyphindex.count(".notdef"))
        return fail("no .notdef");
    readbuiltin(f);
    return true;
}

// --- What a glyph reaches ----------------------------------------------------

std::string charstring(const t1font *f, const entry &e)
{
    std::string cs = f->leniv < 0 ? f->plain.substr(e.data, e.len)
                                  : decrypt(f->plain.data() + e.data, e.len, CHARKEY);
    return f->leniv < 0 ? cs : cs.substr(std::min(cs.size(), (size_t)f->leniv));
}

// Subroutines nest at most ten deep; a font whose calls take more steps
// than a few thousand glyphs would keeps all its subroutines.
enum { MAXCALLDEPTH = 10, STEPBUDGET = 4000000 };
const long UNKNOWN = LONG_MIN;

struct walk {
    t1font *f;
    std::vector<long> stack, psstack;
    std::vector<size_t> newsubrs;
    std::vector<int> seac;          // StandardEncoding codes
    bool ended = false, lost = false;
};

long pop(std::vector<long> &v)
{
    if (v.empty())
        return UNKNOWN;
    long x = v.back();
    v.pop_back();
    return x;
}

void run(walk &w, const std::string &cs, int depth);

void callsubr(walk &w, long n, int depth)
{
    t1font *f = w.f;
    if (n == UNKNOWN || n < 0 || (size_t)n >= f->subrs.size() || depth >= MAXCALLDEPTH) {
        w.lost = true;
        return;
    }
    size_t i = (size_t)n;
    if (f->subrs[i].end == 0)
        return;                     // absent: the printer would fail too
    if (!f->keptsubr[i]) {
        f->keptsubr[i] = 1;
        w.newsubrs.push_back(i);
    }
    if (f->decoded[i].empty())
        f->decoded[i] = charstring(f, f->subrs[i]) + '\x0b';    // never empty
    run(w, f->decoded[i], depth + 1);
}

// Follows a charstring far enough to see the subroutines it calls and the
// glyphs it is built from; the drawing itself is not done.
void run(walk &w, const std::string &cs, int depth)
{
    for (size_t i = 0; i < cs.size() && !w.ended && !w.lost; i++) {
        if (--w.f->steps < 0) {
            w.lost = true;
            return;
        }
        int v = (unsigned char)cs[i];
        if (v >= 32) {
            long x;
            if (v <= 246) {
                x = v - 139;
            } else if (v <= 254) {
                if (i + 1 >= cs.size())
                    return;
                int w2 = (unsigned char)cs[++i];
                x = v <= 250 ? (v - 247) * 256 + w2 + 108 : -(v - 251) * 256 - w2 - 108;
            } else {
                if (i + 4 >= cs.size())
                    return;
                x = (int32_t)((uint32_t)(unsigned char)cs[i + 1] << 24 |
                              (uint32_t)(unsigned char)cs[i + 2] << 16 |
                              (uint32_t)(unsigned char)cs[i + 3] << 8 | (unsigned char)cs[i + 4]);
                i += 4;
            }
            if (w.stack.size() < 64)
                w.stack.push_back(x);
            continue;
        }
        if (v == 10) {                  // callsubr
            callsubr(w, pop(w.stack), depth);
        } else if (v == 11) {           // return
            return;
        } else if (v == 14) {           // endchar
            w.ended = true;
        } else if (v == 12) {
            if (i + 1 >= cs.size())
                return;
            int op = (unsigned char)cs[++i];
            if (op == 6) {              // seac: asb adx ady bchar achar
                long a = pop(w.stack), b = pop(w.stack);
                w.seac.push_back((int)(b >= 0 && b < 256 ? b : 0));
                w.seac.push_back((int)(a >= 0 && a < 256 ? a : 0));
                w.ended = true;
            } else if (op == 16) {      // callothersubr: args n othersubr#
                long other = pop(w.stack), n = pop(w.stack);
                std::vector<long> args;
                for (long k = 0; k < n && k < 32; k++)
                    args.push_back(pop(w.stack));
                w.psstack.clear();
                // Hint replacement (3) hands its subroutine number back;
                // other results are positions, pushed as unknown.
                for (long x : args)
                    w.psstack.push_back(other == 3 ? x : UNKNOWN);
            } else if (op == 17) {      // pop
                w.stack.push_back(pop(w.psstack));
            } else if (op == 12) {      // div
                pop(w.stack);
                pop(w.stack);
                w.stack.push_back(UNKNOWN);
            } else {
                w.stack.clear();
            }
        } else {
            w.stack.clear();
        }
    }
}

int64_t entrysize(const entry &e) { return (int64_t)(e.end - e.start); }

// An empty subroutine: nothing but "return".
std::string emptycharstring(const t1font *f)
{
    std::string plain(f->leniv > 0 ? (size_t)f->leniv : 0, '\0');
    plain += '\x0b';
    return f->leniv < 0 ? plain : encrypt(plain, CHARKEY);
}

// Every subroutine from 4 on starts as one shared empty one, which the
// kept entries then replace: the numbers hold, and a dropped subroutine
// costs the printer nothing.
std::string emptysubrs(const t1font *f)
{
    static const char hex[] = "0123456789ABCDEF";
    if (f->subrs.size() <= 4)
        return "";
    std::string s = "\n4 1 " + std::to_string(f->subrs.size() - 1) + "{1 index exch <";
    for (unsigned char c : emptycharstring(f)) {
        s += hex[c >> 4];
        s += hex[c & 15];
    }
    return s + "> put}for\n";
}

// The bytes a subroutine adds to the subset when it is kept.
int64_t subrbytes(t1font *f, size_t i)
{
    return entrysize(f->subrs[i]);
}

// Adds a glyph and what it reaches; returns the bytes it adds.
int64_t keepglyph(t1font *f, const std::string &name)
{
    auto it = f->glyphindex.find(name);
    if (it == f->glyphindex.end() || f->keptglyph[(size_t)it->second])
        return 0;
    size_t g = (size_t)it->second;
    f->keptglyph[g] = 1;
    int64_t added = entrysize(f->glyphs[g]);
    walk w;
    w.f = f;
    if (!f->allsubrs)
        run(w, charstring(f, f->glyphs[g]), 0);
    for (size_t i : w.newsubrs)
        added += subrbytes(f, i);
    if (w.lost && !f->allsubrs) {
        // A subroutine number that only running the font would tell:
        // keep them all.
        f->allsubrs = true;
        for (size_t i = 0; i < f->subrs.size(); i++)
            if (!f->keptsubr[i]) {
                f->keptsubr[i] = 1;
                added += subrbytes(f, i);
            }
    }
    for (int code : w.seac)
        added += keepglyph(f, standardencoding()[(size_t)code]);
    return added;
}

// Memory of n bytes of the private part sent in hexadecimal.
int32_t hexcost(int64_t n)
{
    int64_t c = 2 * n + n / 38 + 1;
    return c > INT32_MAX ? INT32_MAX : (int32_t)c;
}

void charge(t1font *f, int32_t cost)
{
    f->charged = f->charged > INT32_MAX - cost ? INT32_MAX : f->charged + cost;
    chargeheadermemory(cost);
}

void sendwhole(t1font *f, const char *why)
{
    if (debug_flag & D_FONTS)
        fprintf(stderr, "Font file %s sent whole: %s\n", f->name.c_str(), why);
    f->state = WHOLE;
}

bool inheaders(const std::string &name)
{
    for (namenode *n = header_head; n; n = n->next)
        if (name == n->name)
            return true;
    return false;
}

// A font program met for the first time: taken apart, with the glyphs
// and subroutines every subset keeps.
t1font *openfont(const std::string &name, bool whole)
{
    auto &slot = fonts[name];
    if (slot)
        return slot.get();
    slot.reset(new t1font);
    t1font *f = slot.get();
    f->name = name;
    if (whole || wholefonts || inheaders(name)) {
        f->state = WHOLE;               // asked for whole, or already a header
        return f;
    }
    std::string file = readwhole(name.c_str());
    if (!isfontprogram(file)) {
        f->state = WHOLE;               // an encoding or some other header
        return f;
    }
    f->isfont = true;
    f->filesize = file.size() > INT32_MAX ? INT32_MAX : (int32_t)file.size();
    if (!takeapart(f, file)) {
        sendwhole(f, whynot);
        slot.reset(new t1font);         // what was read of it is not needed
        slot->name = name;
        slot->state = WHOLE;
        slot->isfont = true;
        return slot.get();
    }
    f->steps = STEPBUDGET;
    f->keptglyph.assign(f->glyphs.size(), 0);
    f->keptsubr.assign(f->subrs.size(), 0);
    f->decoded.assign(f->subrs.size(), "");
    int64_t size = (int64_t)f->plain.size();
    for (const entry &e : f->glyphs)
        size -= entrysize(e);
    for (size_t i = 4; i < f->subrs.size(); i++)
        size -= subrbytes(f, i);
    size += (int64_t)emptysubrs(f).size();
    for (size_t i = 0; i < 4 && i < f->subrs.size(); i++)
        f->keptsubr[i] = 1;
    f->size = size + keepglyph(f, ".notdef");
    f->state = SUBSET;
    return f;
}

bool named(const char *list, const std::string &name)
{
    for (const char *q = list; q && *q;) {
        const char *end = strchr(q, ' ');
        size_t n = end ? (size_t)(end - q) : strlen(q);
        if (name.compare(0, std::string::npos, q, n) == 0)
            return true;
        q += n;
        while (*q == ' ')
            q++;
    }
    return false;
}

std::vector<std::string> words(const char *list)
{
    std::vector<std::string> v;
    for (const char *q = list; q && *q;) {
        const char *end = strchr(q, ' ');
        size_t n = end ? (size_t)(end - q) : strlen(q);
        if (n)
            v.emplace_back(q, n);
        q += n;
        while (*q == ' ')
            q++;
    }
    return v;
}

// The encoding vector a map entry asks for ("NAME ReEncodeFont"), from
// the entry's download files; true with an empty name when it asks none.
bool entryencoding(const psfontentry *e, encoding *enc, std::string *wanted)
{
    wanted->clear();
    if (e->specialinstructions) {
        std::string s = e->specialinstructions;
        std::string_view last;
        size_t p = 0;
        for (std::string_view t; !(t = token(s, &p)).empty(); last = t)
            if (t == "ReEncodeFont") {
                *wanted = std::string(!last.empty() && last[0] == '/' ? last.substr(1) : last);
                break;
            }
    }
    if (wanted->empty())
        return true;
    for (const std::string &file : words(e->downloadfiles)) {
        auto it = fonts.find(file);
        if (it != fonts.end() && it->second->isfont)
            continue;
        std::string text = readwhole(file.c_str());
        if (!isfontprogram(text) && readvector(text, enc) == *wanted)
            return true;
    }
    return false;
}

}  // namespace

void resett1subset(void)
{
    wholefonts = 0;
    fonts.clear();
    uses.clear();
}

void t1fontfiles(const psfontentry *e)
{
    if (wholefonts || uses.count(e) || !e->downloadfiles)
        return;
    t1use &u = uses[e];
    for (const std::string &file : words(e->downloadfiles)) {
        t1font *f = openfont(file, named(e->wholefiles, file));
        if (f->state == SUBSET)
            u.fonts.push_back(f);
    }
    if (u.fonts.empty())
        return;
    std::string wanted;
    encoding enc;
    if (!entryencoding(e, &enc, &wanted)) {
        // Which glyph a code shows is not known here: every font of the
        // entry goes whole, and what a subset of it was charged is topped
        // up to the whole file.
        std::string why = "encoding " + wanted + " not among the font's files";
        for (t1font *f : u.fonts) {
            if (f->charged > 0)
                chargeheadermemory(f->filesize - f->charged);
            sendwhole(f, why.c_str());
        }
        u.fonts.clear();
        return;
    }
    u.enc = wanted.empty() ? encoding() : enc;
}

bool t1subsetcost(const char *file, int32_t *cost)
{
    auto it = fonts.find(file);
    if (it == fonts.end() || it->second->state != SUBSET)
        return false;
    t1font *f = it->second.get();
    *cost = (int32_t)(f->clear.size() + f->trailer.size()) + hexcost(f->size);
    f->charged = *cost;
    return true;
}

void t1usechar(const psfontentry *e, int code)
{
    auto it = uses.find(e);
    if (it == uses.end() || code < 0 || code > 255)
        return;
    for (t1font *f : it->second.fonts) {
        if (f->state != SUBSET)
            continue;
        const encoding &enc = it->second.enc.empty() ? f->builtin : it->second.enc;
        if (enc.empty()) {
            if (f->charged > 0)
                chargeheadermemory(f->filesize - f->charged);
            sendwhole(f, "no encoding to tell the glyphs by");
            continue;
        }
        int64_t added = keepglyph(f, enc[(size_t)code]);
        if (added > 0) {
            f->size += added;
            if (f->charged > 0) {
                if (debug_flag & D_HEADER)
                    fprintf(stderr, "Adding glyph %s to \"%s\" %ld\n", enc[(size_t)code].c_str(),
                            f->name.c_str(), (long)hexcost(added));
                charge(f, hexcost(added));
            }
        }
    }
}

namespace {

// The private part with only the kept entries, encrypted again.
std::string buildprivate(t1font *f)
{
    std::string out;
    out.reserve((size_t)f->size + 64);
    size_t kept = 0;
    for (char k : f->keptglyph)
        kept += k != 0;
    // Entries in the order they stand in the file.
    std::vector<std::pair<size_t, int>> order;  // start, subr i or -1 - glyph
    for (size_t i = 0; i < f->subrs.size(); i++)
        if (f->subrs[i].end)
            order.push_back({f->subrs[i].start, (int)i});
    for (size_t g = 0; g < f->glyphs.size(); g++)
        order.push_back({f->glyphs[g].start, -1 - (int)g});
    std::sort(order.begin(), order.end());
    size_t at = 0;
    auto copyto = [&](size_t to) {
        if (at < f->subrsarray && f->subrsarray <= to) {
            out.append(f->plain, at, f->subrsarray - at);
            out += emptysubrs(f);
            at = f->subrsarray;
        }
        if (at < f->dictcount && f->dictcount <= to && f->dictcountend > f->dictcount) {
            out.append(f->plain, at, f->dictcount - at);
            out += std::to_string(kept);
            at = f->dictcountend;
        }
        out.append(f->plain, at, to - at);
        at = to;
    };
    for (const auto &o : order) {
        const entry &e = o.second >= 0 ? f->subrs[(size_t)o.second] : f->glyphs[(size_t)(-1 - o.second)];
        copyto(e.start);
        bool keep = o.second >= 0 ? f->keptsubr[(size_t)o.second] != 0
                                  : f->keptglyph[(size_t)(-1 - o.second)] != 0;
        if (keep)
            out.append(f->plain, e.start, e.end - e.start);
        at = e.end;
    }
    copyto(f->plain.size());
    return encrypt(out, EEXECKEY);
}

// With -K, comment lines go as they do from any file copied.
std::string withoutcomments(const std::string &s)
{
    if (!removecomments)
        return s;
    std::string out;
    for (size_t p = 0, e; p < s.size(); p = e + 1) {
        e = s.find('\n', p);
        if (e == std::string::npos)
            e = s.size() - 1;
        if (s[p] != '%')
            out.append(s, p, e + 1 - p);
    }
    return out;
}

void writesubset(t1font *f)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string cipher = buildprivate(f);
    std::string &out = f->out;
    out = withoutcomments(f->clear);
    if (out.empty() || out.back() != '\n')
        out += '\n';
    size_t at = out.size();
    out.resize(at + cipher.size() * 2 + cipher.size() / 38 + 1);
    for (size_t i = 0; i < cipher.size(); i++) {
        unsigned char c = (unsigned char)cipher[i];
        out[at++] = hex[c >> 4];
        out[at++] = hex[c & 15];
        if (i % 38 == 37 || i + 1 == cipher.size())
            out[at++] = '\n';
    }
    out.resize(at);
    out += withoutcomments(f->trailer);
    if (out.back() != '\n')
        out += '\n';
    f->built = true;
}

}  // namespace

const std::string *t1subset(const char *file)
{
    auto it = fonts.find(file);
    if (it == fonts.end() || it->second->state != SUBSET)
        return nullptr;
    t1font *f = it->second.get();
    if (!f->built)
        writesubset(f);
    return &f->out;
}

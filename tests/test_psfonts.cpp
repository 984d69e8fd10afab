// Printer fonts, end to end: a document whose fonts the map file names as
// PostScript fonts is converted, and Ghostscript prints it.  The font
// programs and encodings travel as header files, printer-resident fonts
// are only named, and every glyph must land where TeX's widths and the
// pixel rules put it.
//
// Outline glyphs have no bitmaps to compare against, so the reference is
// a second PostScript page written here: it loads the same font program
// (turned into text by this file's own reader of segmented font files),
// applies the encoding, and shows each character by itself at the pixel
// position computed here from the TFM widths.  The two printouts are then
// compared piece by piece: each one's ink must lie within a pixel of the
// other's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/dviwriter.h"
#include "support/runner.h"
#include "support/tfmwriter.h"

namespace {

// ---------------------------------------------------------------------
// Files as a printer or TeX sees them.

// A segmented (MS-DOS) font file as plain text: text segments with
// carriage returns made line ends, binary segments as lines of 76
// hexadecimal digits after a line end of their own, and a line end after
// the last segment.
std::string segmentedastext(const std::string &file)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    size_t p = 0;
    while (p + 2 <= file.size() && (unsigned char)file[p] == 128 && file[p + 1] != 3) {
        int type = file[p + 1];
        uint32_t len = 0;
        for (int i = 3; i >= 0; i--)
            len = len << 8 | (unsigned char)file[p + 2 + i];
        std::string data = file.substr(p + 6, len);
        p += 6 + len;
        if (type == 1) {
            for (char c : data)
                out += c == '\r' ? '\n' : c;
        } else {
            out += '\n';
            for (size_t i = 0; i < data.size(); i++) {
                out += hex[(unsigned char)data[i] >> 4];
                out += hex[data[i] & 15];
                if (i % 38 == 37)
                    out += '\n';
            }
        }
    }
    return out + '\n';
}

// TeX's product of a fix_word and a scaled size, low parts truncated.
int32_t texscale(int32_t a, int32_t b)
{
    if (a < 0)
        return -texscale(-a, b);
    if (b < 0)
        return -texscale(a, -b);
    int32_t al = a & 32767, ah = a >> 15, bl = b & 32767, bh = b >> 15;
    int32_t t = ((al * bl) >> 15) + ah * bl + al * bh;
    return (t >> 5) + ah * bh * 1024;
}

int32_t pixround(double x) { return (int32_t)std::floor(x + 0.5); }

// The published advance widths of Times-Roman, in 1/1000 em.
struct AfmWidth {
    char c;
    int w;
};
const AfmWidth timeswidths[] = {
    {'A', 722}, {'H', 722}, {'T', 611}, {'V', 722}, {'W', 944},
    {'a', 444}, {'b', 500}, {'e', 444}, {'f', 333}, {'g', 500}, {'i', 278},
    {'l', 278}, {'m', 778}, {'n', 500}, {'o', 500}, {'r', 333}, {'s', 389},
    {'t', 278}, {'u', 500}, {'v', 500}, {'w', 722}, {'y', 500}, {'.', 250},
};

void writetimestfm(const std::string &path)
{
    TfmWriter t;
    for (const AfmWidth &a : timeswidths)
        t.character((unsigned char)a.c, (int32_t)std::lround(a.w * 1048.576));
    t.save(path);
}

// ---------------------------------------------------------------------
// A test page: pieces of text in some fonts, each at its own place.

struct Face {
    std::string tex;            // TeX name; its TFM lies in the run directory
    std::string psname;         // the printer's font
    std::string program;        // font program file, or "" when the printer holds it
    std::string encfile;        // encoding file and the vector it defines, or ""
    std::string encname;
    std::string matrix;         // a transformation the map line asks for, or ""
    int32_t scaled = 10 << 16;
    std::vector<int32_t> widths;
};

struct Piece {
    int face;
    double h, v;                // inches from the DVI origin
    std::string text;           // character codes
    bool rule = false;          // a 1-unit-wide rule, 1.5 em high, right after it
};

// Where things land, in device pixels from the page's top-left corner.
struct Glyph {
    int face, code, x, y;
};
struct Rule {
    int x, y, w, h;             // columns x..x+w-1, rows y-h..y-1
};
struct Box {
    int x0, x1, y0, y1;         // half open
};
struct Layout {
    std::vector<Glyph> glyphs;
    std::vector<Rule> rules;
    std::vector<Box> windows;   // one per piece, where its ink may lie
};

int32_t ruleheight(const Face &f) { return f.scaled + f.scaled / 2; }

DviWriter pagedvi(const std::vector<Face> &faces, const std::vector<int> &deforder,
                  const std::vector<Piece> &pieces)
{
    DviWriter d;
    d.pre().bop(1);
    for (int f : deforder)
        d.fontdef(f, faces[f].tex, faces[f].scaled, 10 << 16);
    for (const Piece &p : pieces) {
        d.push().right(dvi_in(p.h)).down(dvi_in(p.v)).font(p.face);
        for (unsigned char c : p.text)
            d.set(c);
        if (p.rule)
            d.rule(ruleheight(faces[p.face]), 1);
        d.pop();
    }
    d.eop().post();
    return d;
}

// The pieces placed as TeX's positions and the pixel rules put them: a
// long move sets the pixel position from the exact one; inside a word the
// rounded widths add up, held within maxdrift pixels of the exact place.
Layout predict(const std::vector<Face> &faces, const std::vector<Piece> &pieces, int dpi)
{
    double conv = 25400000.0 / 473628672.0 * dpi / 254000.0;
    int maxdrift = dpi <= 599 ? dpi / 100 : dpi / 200 + 3;
    Layout l;
    for (const Piece &p : pieces) {
        const Face &f = faces[p.face];
        int32_t h = dvi_in(p.h), v = dvi_in(p.v);
        int32_t hh = pixround(h * conv);
        int32_t vv = pixround(v * conv);
        int x0 = dpi + hh;
        for (unsigned char c : p.text) {
            l.glyphs.push_back({p.face, c, dpi + hh, dpi + vv});
            if (f.widths.at(c) < 0)
                throw std::runtime_error(f.tex + " has no character " + std::to_string(c));
            int32_t tw = texscale(f.widths[c], f.scaled);
            h += tw;
            hh += (int32_t)(conv * tw + 0.5);
            int32_t r = pixround(h * conv);
            if (r - hh > maxdrift)
                hh = r - maxdrift;
            else if (hh - r > maxdrift)
                hh = r + maxdrift;
        }
        int size = (int)(f.scaled / 65536.0 * dpi / 72.27);
        int x1 = dpi + hh;
        if (p.rule) {
            int32_t rh = (int32_t)(ruleheight(f) * conv + 0.9999999);
            l.rules.push_back({dpi + hh, dpi + vv, 1, rh});
            x1 += 1;
        }
        l.windows.push_back({x0 - size / 2, x1 + size / 2, dpi + vv - size, dpi + vv + size * 2 / 5});
    }
    return l;
}

// How many different codes of the face the pieces use.
int usedcodes(const std::vector<Piece> &pieces, int face)
{
    std::set<unsigned char> codes;
    for (const Piece &p : pieces)
        if (p.face == face)
            codes.insert(p.text.begin(), p.text.end());
    return (int)codes.size();
}

std::string psstring(int code)
{
    char buf[8];
    snprintf(buf, sizeof buf, "(\\%03o)", code);
    return buf;
}

// The reference page: each glyph shown by itself at its predicted place,
// one device pixel a unit, rows counted downwards.
std::string referenceps(const std::string &dir, const std::vector<Face> &faces,
                        const Layout &l, int dpi)
{
    std::string ps = "%!PS\n<< /PageSize [612 792] >> setpagedevice\n";
    for (size_t i = 0; i < faces.size(); i++) {
        const Face &f = faces[i];
        if (!f.program.empty())
            ps += segmentedastext(readfile(dir + "/" + f.program));
        if (!f.encfile.empty())
            ps += readfile(dir + "/" + f.encfile) + "\n";
        double size = f.scaled / 65536.0 * dpi / 72.27;
        ps += "/" + f.psname + " findfont dup length dict begin\n"
              " { 1 index /FID ne { def } { pop pop } ifelse } forall\n";
        if (!f.encname.empty())
            ps += " /Encoding " + f.encname + " def\n";
        ps += " currentdict end /Ref" + std::to_string(i) + " exch definefont\n";
        if (!f.matrix.empty())
            ps += f.matrix + " makefont ";
        char m[80];
        snprintf(m, sizeof m, "[%.6f 0 0 %.6f 0 0] makefont", size, -size);
        ps += std::string(m) + " /Face" + std::to_string(i) + " exch def\n";
    }
    ps += "0 792 translate 72 " + std::to_string(dpi) + " div dup neg scale\n";
    for (const Glyph &g : l.glyphs)
        ps += "Face" + std::to_string(g.face) + " setfont " + std::to_string(g.x) + " " +
              std::to_string(g.y) + " moveto " + psstring(g.code) + " show\n";
    for (const Rule &r : l.rules)
        ps += std::to_string(r.x) + ".1 " + std::to_string(r.y - r.h) + ".1 " +
              std::to_string(r.w) + " .2 sub " + std::to_string(r.h) + " .2 sub rectfill\n";
    return ps + "showpage\n";
}

// ---------------------------------------------------------------------
// Looking at printouts.

// What Ghostscript says while it prints the file with no fonts but its
// own and those the file brings: it names every font it substitutes.
std::string gslog(const std::string &psfile)
{
    RunResult r = runcommand("env -u GS_FONTPATH gs -dSAFER -dBATCH -dNOPAUSE -dNOPLATFONTS "
                             "-sDEVICE=nullpage '" + psfile + "' 2>&1");
    return r.out + r.err + (r.status ? "\nexit status " + std::to_string(r.status) : "");
}

void expectcleanprint(const std::string &psfile)
{
    std::string log = gslog(psfile);
    for (const char *bad : {"Error", "Substituting", "Can't find", "Didn't find", "exit status"})
        EXPECT_EQ(log.find(bad), std::string::npos) << psfile << ": " << bad << "\n" << log;
}

struct Span {
    int first, last;            // columns
};

// Runs of columns that carry ink somewhere in the box.
std::vector<Span> inkruns(const Pbm &p, const Box &b)
{
    std::vector<Span> runs;
    for (int x = std::max(b.x0, 0); x < std::min(b.x1, p.width); x++) {
        bool ink = false;
        for (int y = std::max(b.y0, 0); y < std::min(b.y1, p.height) && !ink; y++)
            ink = p.at(x, y);
        if (!ink)
            continue;
        if (!runs.empty() && runs.back().last == x - 1)
            runs.back().last = x;
        else
            runs.push_back({x, x});
    }
    return runs;
}

// First and last rows with ink in the box; {-1, -1} when none.
std::pair<int, int> inkrows(const Pbm &p, const Box &b)
{
    int top = -1, bottom = -1;
    for (int y = std::max(b.y0, 0); y < std::min(b.y1, p.height); y++)
        for (int x = std::max(b.x0, 0); x < std::min(b.x1, p.width); x++)
            if (p.at(x, y)) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
    return {top, bottom};
}

std::string describe(const std::vector<Span> &runs)
{
    std::string s;
    for (const Span &r : runs)
        s += " " + std::to_string(r.first) + "-" + std::to_string(r.last);
    return s;
}

// Ink pixels of a in the box that lie more than one pixel (in either
// direction) from every ink pixel of b; where the first one is.
long strays(const Pbm &a, const Pbm &b, const Box &box, std::string *first)
{
    long n = 0;
    for (int y = std::max(box.y0, 1); y < std::min(box.y1, a.height - 1); y++)
        for (int x = std::max(box.x0, 1); x < std::min(box.x1, a.width - 1); x++) {
            if (!a.at(x, y))
                continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; dy++)
                for (int dx = -1; dx <= 1 && !near; dx++)
                    near = b.at(x + dx, y + dy);
            if (!near && n++ == 0)
                *first = "(" + std::to_string(x) + "," + std::to_string(y) + ")";
        }
    return n;
}

// Outline rendering may differ by a pixel at an edge, so ink must match
// within one pixel both ways.  A glyph placed two pixels off, or a width
// that adds up wrongly along a line, leaves the edges of its strokes
// apart by more.
void expectsameink(const Pbm &got, const Pbm &want, const Layout &l)
{
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    for (size_t i = 0; i < l.windows.size(); i++) {
        SCOPED_TRACE("piece " + std::to_string(i));
        const Box &b = l.windows[i];
        ASSERT_FALSE(inkruns(want, b).empty()) << "the reference has no ink";
        std::string at;
        EXPECT_EQ(strays(got, want, b, &at), 0) << "printed ink not in the reference, first at " << at
            << "\nprinted columns:" << describe(inkruns(got, b)) << "\nwanted columns: "
            << describe(inkruns(want, b));
        EXPECT_EQ(strays(want, got, b, &at), 0) << "ink missing from the printout, first at " << at;
    }
}

// A rule's position is exact: it lands at the pixel position reached after
// the characters before it.  Above the text only the rule has ink.
void expectrulesexact(const Pbm &got, const Layout &l, int size)
{
    for (const Rule &r : l.rules) {
        Box above{r.x - 4 * size, r.x + 4 * size, r.y - r.h, r.y - size * 11 / 10};
        std::vector<Span> runs = inkruns(got, above);
        ASSERT_EQ(runs.size(), 1u) << "rule at " << r.x << ":" << describe(runs);
        EXPECT_EQ(runs[0].first, r.x);
        EXPECT_EQ(runs[0].last, r.x + r.w - 1);
        // The text before a rule does not descend below the baseline.
        EXPECT_EQ(inkrows(got, {r.x, r.x + 1, r.y - 2 * size, r.y + size / 2}),
                  std::make_pair(r.y - r.h, r.y - 1));
    }
}

// ---------------------------------------------------------------------
// Converting.

std::string squeezed(const std::string &s)
{
    std::string out;
    for (char c : s) {
        bool blank = c == ' ' || c == '\n' || c == '\t';
        if (!blank)
            out += c;
        else if (!out.empty() && out.back() != ' ')
            out += ' ';
    }
    return out;
}

// The rf call that makes a font of the printer font psname, from the
// opening brace of its instructions on; "" when there is none.
std::string rfcall(const std::string &flat, const std::string &psname)
{
    std::string tail = " /" + psname + " rf";
    size_t at = flat.find(tail);
    if (at == std::string::npos)
        return "";
    size_t open = flat.rfind('{', at);
    return open == std::string::npos ? "" : flat.substr(open, at + tail.size() - open);
}

// Whether the text has a line of exactly n hexadecimal digits.
bool hashexline(const std::string &s, size_t n)
{
    for (size_t p = 0, e; p < s.size(); p = e + 1) {
        e = s.find('\n', p);
        if (e == std::string::npos)
            e = s.size();
        if (e - p == n && s.find_first_not_of("0123456789ABCDEF", p) >= e)
            return true;
    }
    return false;
}

int occurrences(const std::string &s, const std::string &what)
{
    int n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1))
        n++;
    return n;
}

// The names of the header files in the order they were sent.
std::vector<std::string> procsets(const std::string &ps)
{
    std::vector<std::string> names;
    const std::string key = "%%BeginProcSet: ";
    for (size_t p = ps.find(key); p != std::string::npos; p = ps.find(key, p + 1))
        names.push_back(ps.substr(p + key.size(), ps.find('\n', p) - p - key.size()));
    return names;
}

std::string procsetbody(const std::string &ps, const std::string &name)
{
    std::string open = "%%BeginProcSet: " + name + "\n";
    size_t a = ps.find(open);
    if (a == std::string::npos)
        return "";
    a += open.size();
    return ps.substr(a, ps.find("%%EndProcSet\n", a) - a);
}

// The program's own words for the size of a printer font, in pixels.
std::string sizetext(int32_t scaled, int dpi)
{
    float s1 = (float)(scaled / 655360.0);
    float s2 = (float)(s1 * (1000 / 7200.0));
    char buf[40];
    snprintf(buf, sizeof buf, "%f", (float)(dpi * (double)s2));
    return buf;
}

const char *const lmfiles[] = {
    "lm.map", "lm-rm.enc", "lm-rmtt.enc", "lmr10.pfb", "lmbx10.pfb", "lmri10.pfb", "lmtt10.pfb",
    "rm-lmr10.tfm", "rm-lmbx10.tfm", "rm-lmri10.tfm", "rm-lmtt10.tfm",
};

// A run directory holding the Latin Modern files and a configuration
// whose map line names the resident-font map; the font programs need more
// printer memory than the default.
void setupfonts(const TempDir &t, const std::string &mapline)
{
    for (const char *f : lmfiles)
        copyfile_to(testdata(std::string("type1/") + f), t / f);
    writefile(t / "trovix.ini", "T .\n" + mapline + "\nm 4000000\n");
}

RunResult convert(const TempDir &t, const std::string &dvi, int dpi,
                  std::vector<std::string> extra = {})
{
    std::vector<std::string> args{"-q", "-D", std::to_string(dpi), "-o", t / "out.ps"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(dvi);
    return runtrovix(args, t.path);
}

Face lmface(const std::string &tex, const std::string &ps, const std::string &pfb,
            const std::string &enc, const std::string &encname)
{
    Face f;
    f.tex = tex;
    f.psname = ps;
    f.program = pfb;
    f.encfile = enc;
    f.encname = encname;
    return f;
}

// Converts the page at dpi, prints it and the reference, and compares.
void printandcompare(const TempDir &t, std::vector<Face> faces, const std::vector<int> &deforder,
                     const std::vector<Piece> &pieces, int dpi, std::string *ps)
{
    for (Face &f : faces)
        f.widths = tfmwidths(t / (f.tex + ".tfm"));
    pagedvi(faces, deforder, pieces).save(t / "page.dvi");
    RunResult r = convert(t, t / "page.dvi", dpi);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    *ps = readfile(t / "out.ps");
    expectcleanprint(t / "out.ps");

    Layout l = predict(faces, pieces, dpi);
    writefile(t / "ref.ps", referenceps(t.path, faces, l, dpi));
    expectcleanprint(t / "ref.ps");
    std::vector<Pbm> got = renderps(t / "out.ps", dpi), want = renderps(t / "ref.ps", dpi);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(want.size(), 1u);
    expectsameink(got[0], want[0], l);
    expectrulesexact(got[0], l, (int)(faces[0].scaled / 65536.0 * dpi / 72.27));
}

}  // namespace

// ---------------------------------------------------------------------

// A document set by TeX in four Latin Modern fonts, with the fonts' own
// map file: each font is named, re-encoded, and its program sent once as
// text; Ghostscript prints it from those programs alone.
TEST(PsFonts, LatinModernDocumentPrints)
{
    TempDir t;
    setupfonts(t, "p lm.map");       // the main map
    // Whole fonts (-w): the font programs go as the copier writes them.
    RunResult r = convert(t, testdata("dvi/lmodern.dvi"), 300, {"-w"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string ps = readfile(t / "out.ps");

    // In the order the text first uses them: roman, bold, italic, mono.
    EXPECT_NE(ps.find("\n%%DocumentFonts: LMRoman10-Regular LMRoman10-Bold LMRoman10-Italic\n"
                      "%%+ LMMono10-Regular\n"), std::string::npos);
    std::vector<std::string> want = {"tex.pro", "lm-rm.enc", "lmr10.pfb", "lmbx10.pfb",
                                     "lmri10.pfb", "lm-rmtt.enc", "lmtt10.pfb", "texps.pro",
                                     "special.pro", "color.pro"};  // its colour specials
    EXPECT_EQ(procsets(ps), want);
    for (const char *pfb : {"lmr10.pfb", "lmbx10.pfb", "lmri10.pfb", "lmtt10.pfb"}) {
        std::string body = procsetbody(ps, pfb);
        EXPECT_TRUE(body == segmentedastext(readfile(t / pfb))) << pfb << " not sent as text";
        EXPECT_TRUE(hashexline(body, 76)) << pfb;
    }
    for (const char *enc : {"lm-rm.enc", "lm-rmtt.enc"})
        EXPECT_EQ(procsetbody(ps, enc), readfile(t / enc));

    std::string flat = squeezed(ps);
    const std::pair<const char *, const char *> rfs[] = {
        {"LMRoman10-Regular", "enclmrm"}, {"LMRoman10-Bold", "enclmrm"},
        {"LMRoman10-Italic", "enclmrm"}, {"LMMono10-Regular", "enclmrmtt"}};
    for (auto &f : rfs) {
        std::string call = rfcall(flat, f.first);
        std::regex form(std::string("\\{ ") + f.second + " ReEncodeFont \\} [1-9][0-9]* 41\\.666668 /" +
                        f.first + " rf");
        EXPECT_TRUE(std::regex_match(call, form)) << f.first << ": " << call;
    }

    expectcleanprint(t / "out.ps");
    std::vector<Pbm> pages = renderps(t / "out.ps", 300);
    ASSERT_EQ(pages.size(), 3u);        // the text, then two empty pages
    // The paragraph is 5 inches wide and starts one inch from the edge.
    std::vector<Span> cols = inkruns(pages[0], {0, pages[0].width, 0, pages[0].height});
    ASSERT_FALSE(cols.empty());
    EXPECT_NEAR(cols.front().first, 300, 3);
    EXPECT_NEAR(cols.back().last, 300 + 5 * 300, 4);
    EXPECT_EQ(pages[1].count(), 0);
}

// Glyphs of a re-encoded downloaded font, one by one and along lines,
// against the reference page, at two resolutions.  The characters include
// codes whose glyphs differ between the font's built-in encoding and the
// one the map line asks for.  The mono font is defined first but used
// last: fonts are listed and their files sent in the order of first use.
TEST(PsFonts, DownloadedGlyphsLandWhereTexPutsThem)
{
    std::vector<Face> faces = {
        lmface("rm-lmr10", "LMRoman10-Regular", "lmr10.pfb", "lm-rm.enc", "enclmrm"),
        lmface("rm-lmtt10", "LMMono10-Regular", "lmtt10.pfb", "lm-rmtt.enc", "enclmrmtt"),
    };
    const std::vector<Piece> pieces = {
        {0, 0.5, 0.5, "A"},
        {0, 2.0, 0.5, "\x0c"},                  // fi
        {0, 3.5, 0.5, "\x7b"},                  // en dash
        {0, 5.0, 0.5, "\x5c"},                  // left double quote
        {0, 0.5, 1.0, "g"},
        {0, 2.0, 1.0, "\x7c"},                  // em dash
        {0, 3.5, 1.0, "Q\x27"},                 // Q, right quote
        {0, 0.5, 1.5, "Hamburgefonstiv"},
        {0, 0.5, 2.0, std::string(40, 'l'), true},
        {1, 0.5, 2.5, "typewritertypewritertypewriter", true},
    };
    for (int dpi : {300, 600}) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi");
        TempDir t;
        setupfonts(t, "p +lm.map");
        std::string ps;
        printandcompare(t, faces, {1, 0}, pieces, dpi, &ps);
        EXPECT_NE(ps.find("\n%%DocumentFonts: LMRoman10-Regular LMMono10-Regular\n"), std::string::npos);
        std::vector<std::string> want = {"tex.pro", "lm-rm.enc", "lmr10.pfb", "lm-rmtt.enc",
                                         "lmtt10.pfb", "texps.pro"};
        EXPECT_EQ(procsets(ps), want);
        std::string flat = squeezed(ps), size = sizetext(10 << 16, dpi);
        EXPECT_EQ(rfcall(flat, "LMRoman10-Regular"), "{ enclmrm ReEncodeFont } " +
                  std::to_string(usedcodes(pieces, 0)) + " " + size + " /LMRoman10-Regular rf");
        EXPECT_EQ(rfcall(flat, "LMMono10-Regular"), "{ enclmrmtt ReEncodeFont } " +
                  std::to_string(usedcodes(pieces, 1)) + " " + size + " /LMMono10-Regular rf");
    }
}

// A font the printer holds (one of Ghostscript's own) is named, never
// sent, and prints at TeX's widths, taken from its published metrics.
TEST(PsFonts, PrinterFontIsNamedNotSent)
{
    Face times;
    times.tex = "ptmr";
    times.psname = "Times-Roman";
    const std::vector<Piece> pieces = {
        {0, 0.5, 0.5, "W"},
        {0, 2.0, 0.5, "g"},
        {0, 0.5, 1.0, "Hamburgefonstiv"},
        {0, 0.5, 1.5, std::string(40, 'l'), true},
        {0, 0.5, 2.0, "AVAT.Wolf.way.AVAT.Wolf.way.AVAT.Wolf.AVAT", true},
    };
    for (int dpi : {300, 600}) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi");
        TempDir t;
        writetimestfm(t / "ptmr.tfm");
        writefile(t / "printer.map", "ptmr Times-Roman\n");
        writefile(t / "trovix.ini", "T .\np +printer.map\n");
        std::string ps;
        printandcompare(t, {times}, {0}, pieces, dpi, &ps);
        std::vector<std::string> want = {"tex.pro", "texps.pro"};
        EXPECT_EQ(procsets(ps), want);
        EXPECT_NE(ps.find("\n%%DocumentFonts: Times-Roman\n"), std::string::npos);
        EXPECT_EQ(rfcall(squeezed(ps), "Times-Roman"), "{ } " + std::to_string(usedcodes(pieces, 0)) +
                  " " + sizetext(10 << 16, dpi) + " /Times-Roman rf");
    }
}

// With -h - no header file goes out, not even the font programs, yet the
// fonts are still named and used.
TEST(PsFonts, NoHeadersMeansNoFontFiles)
{
    TempDir t;
    setupfonts(t, "p +lm.map");
    RunResult r = convert(t, testdata("dvi/lmodern.dvi"), 300, {"-h", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string ps = readfile(t / "out.ps");
    for (const char *absent : {"%%BeginProcSet", "%%EndProcSet", "eexec", "/enclmrm[", "/TeXDict"})
        EXPECT_EQ(ps.find(absent), std::string::npos) << absent;
    EXPECT_NE(ps.find("%%DocumentFonts: LMRoman10-Regular"), std::string::npos);
    EXPECT_NE(rfcall(squeezed(ps), "LMRoman10-Regular"), "");
    EXPECT_NE(ps.find("%%EndProlog"), std::string::npos);
    EXPECT_NE(ps.find("%%EOF"), std::string::npos);
}

// Two TeX fonts made from one printer font, the second slanted: the
// encoding and the program they share are sent once, the font is listed
// once, and both print from that one program.
TEST(PsFonts, SharedDownloadFileIsSentOnce)
{
    TempDir t;
    setupfonts(t, "p +two.map");
    writefile(t / "two.map",
              "uprt LMRoman10-Regular \"enclmrm ReEncodeFont\" <lm-rm.enc <lmr10.pfb\n"
              "slnt LMRoman10-Regular \"0.25 SlantFont enclmrm ReEncodeFont\" <lm-rm.enc <lmr10.pfb\n");
    copyfile_to(t / "rm-lmr10.tfm", t / "uprt.tfm");
    copyfile_to(t / "rm-lmr10.tfm", t / "slnt.tfm");
    std::vector<Face> faces = {
        lmface("uprt", "LMRoman10-Regular", "lmr10.pfb", "lm-rm.enc", "enclmrm"),
        lmface("slnt", "LMRoman10-Regular", "", "", "enclmrm"),   // loaded with the first
    };
    faces[1].matrix = "[1 0 0.25 1 0 0]";
    const std::vector<Piece> pieces = {
        {0, 0.5, 0.5, "Hamburgefonstiv"},
        {1, 0.5, 1.0, "Hamburgefonstiv"},
        {1, 0.5, 1.5, std::string(40, 'l'), true},
    };
    std::string ps;
    printandcompare(t, faces, {0, 1}, pieces, 300, &ps);
    std::vector<std::string> want = {"tex.pro", "lm-rm.enc", "lmr10.pfb", "texps.pro"};
    EXPECT_EQ(procsets(ps), want);
    EXPECT_NE(ps.find("\n%%DocumentFonts: LMRoman10-Regular\n"), std::string::npos);
    EXPECT_EQ(occurrences(squeezed(ps), "/LMRoman10-Regular rf"), 2);
}

// groff writes DVI files in its own units, 1/57816 inch, and its font
// sizes in them.  A printer font must still print at its size: the text
// in the Latin Modern outline has the pixels it has in TeX's units, and
// the height of the same text from a bitmap font.
TEST(PsFonts, GroffUnitsPrintAtTheFontsSize)
{
    TempDir t;
    setupfonts(t, "p +lm.map\nP .");
    for (const char *f : {"cmr10.tfm", "cmr10.300pk"})
        copyfile_to(testdata(std::string("fonts/") + f), t / f);
    struct Units {
        int32_t num, den, perinch;
    };
    const Units tex = {25400000, 473628672, dvi_in(1)}, groff = {254000, 57816, 57816};
    auto page = [&](const Units &u, const char *font, const std::string &file) {
        int32_t size = (int32_t)std::lround(10 * u.perinch / 72.27);
        DviWriter w;
        w.pre(1000, " units", u.num, u.den).bop(1);
        w.fontdef(1, font, size, size).font(1);
        w.right(u.perinch).down(u.perinch).text("HIH");
        w.eop().post();
        w.save(t / file);
        RunResult r = convert(t, t / file, 300);
        EXPECT_EQ(r.status, 0) << r.err;
        expectcleanprint(t / "out.ps");
        std::vector<Pbm> pages = renderps(t / "out.ps", 300);
        return pages.size() == 1 ? pages[0] : Pbm();
    };
    Pbm outlinetex = page(tex, "rm-lmr10", "tex.dvi");
    Pbm outline = page(groff, "rm-lmr10", "groff.dvi");
    Pbm bitmap = page(groff, "cmr10", "bitmap.dvi");
    ASSERT_GT(outline.width, 0);
    EXPECT_EQ(pbmdiff(outline, outlinetex), "");
    Box all = {0, outline.width, 0, outline.height};
    std::pair<int, int> o = inkrows(outline, all), b = inkrows(bitmap, all);
    ASSERT_GE(b.first, 0);
    EXPECT_NEAR(b.second - b.first, 28, 1);     // 6.83pt capitals at 300 dpi
    EXPECT_NEAR(o.first, b.first, 1);
    EXPECT_NEAR(o.second, b.second, 1);
}

// A map line whose PostScript name is no name is skipped with its place,
// and one whose font program is not installed (a distribution's map lists
// more fonts than a machine may hold) is not taken: either way the font
// prints from its bitmaps, and the document names no printer font.
TEST(PsFonts, MapLinesThatCannotServePrintFromBitmaps)
{
    struct Case {
        const char *line, *psname, *message;
    } cases[] = {
        {"cmr10 Times(Roman\n", "Times",
         "trovix: ./bad.map:1: Times(Roman is not a PostScript name; line skipped\n"},
        {"cmr10 CMR10 <nosuch.pfb\n", "CMR10",
         "trovix: font program nosuch.pfb of CMR10 not found; cmr10 is printed from bitmaps\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        TempDir t;
        for (const char *f : {"cmr10.tfm", "cmr10.300pk"})
            copyfile_to(testdata(std::string("fonts/") + f), t / f);
        writefile(t / "bad.map", c.line);
        writefile(t / "trovix.ini", "T .\nP .\np +bad.map\n");
        DviWriter w;
        w.pre().bop(1).fontdef(1, "cmr10").font(1).right(dvi_in(1)).down(dvi_in(1)).text("HIH");
        w.eop().post().save(t / "doc.dvi");
        RunResult r = convert(t, t / "doc.dvi", 300);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(readfile(t / "out.ps").find(c.psname), std::string::npos);
        expectcleanprint(t / "out.ps");
        std::vector<Pbm> pages = renderps(t / "out.ps", 300);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_GT(pages[0].count(), 300);
    }
}

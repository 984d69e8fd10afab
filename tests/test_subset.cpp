// Type 1 font programs sent as subsets: only the glyphs the converted
// pages use, with what those glyphs are built from.  A subset must print
// exactly the pixels of the whole font, so most tests convert a document
// twice, with subsets and with whole fonts (-w), and compare Ghostscript's
// pages.  Which glyphs went is read back from the document: the font's
// private part is decrypted here and its CharStrings listed.
//
// The fixtures are the suite's Latin Modern fonts, some rewritten here: as
// PFA, with another lenIV, with an accented glyph built by seac, damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/dviwriter.h"
#include "support/runner.h"

namespace {

// ---------------------------------------------------------------------
// Type 1 encryption and the parts of a font program.

std::string crypt(const std::string &s, unsigned short r, bool encrypting)
{
    std::string out(s.size(), 0);
    for (size_t i = 0; i < s.size(); i++) {
        unsigned char in = (unsigned char)s[i];
        unsigned char o = (unsigned char)(in ^ (r >> 8));
        out[i] = (char)o;
        r = (unsigned short)(((unsigned)(encrypting ? o : in) + r) * 52845u + 22719u);
    }
    return out;
}

struct Font {
    std::string clear, priv, trailer;   // priv decrypted
};

Font readpfb(const std::string &file)
{
    Font f;
    std::string cipher;
    for (size_t p = 0; p + 6 <= file.size() && file[p + 1] != 3;) {
        uint32_t len = 0;
        for (int i = 3; i >= 0; i--)
            len = len << 8 | (unsigned char)file[p + 2 + i];
        std::string data = file.substr(p + 6, len);
        if (file[p + 1] == 2)
            cipher += data;
        else
            (cipher.empty() ? f.clear : f.trailer) += data;
        p += 6 + len;
    }
    f.priv = crypt(cipher, 55665, false);
    return f;
}

std::string segment(int type, const std::string &data)
{
    std::string s = {'\x80', (char)type};
    for (int i = 0; i < 4; i++)
        s += (char)(data.size() >> (8 * i) & 255);
    return s + data;
}

std::string pfb(const Font &f)
{
    return segment(1, f.clear) + segment(2, crypt(f.priv, 55665, true)) + segment(1, f.trailer) +
           "\x80\x03";
}

std::string pfa(const Font &f)
{
    static const char hex[] = "0123456789abcdef";
    std::string s = f.clear, cipher = crypt(f.priv, 55665, true);
    for (size_t i = 0; i < cipher.size(); i++) {
        s += hex[(unsigned char)cipher[i] >> 4];
        s += hex[cipher[i] & 15];
        if (i % 32 == 31)
            s += '\n';
    }
    return s + "\n" + f.trailer;
}

// Each charstring entry of a private part ("dup N len RD ..." or "/name
// len RD ..."), handed to edit with its name ("#N" for subroutines) and
// decrypted program; the part comes back with the programs edit returns,
// encrypted with newleniv (-1: not at all).
typedef std::function<std::string(const std::string &, const std::string &)> Edit;

std::string rewrite(const std::string &priv, int newleniv, const Edit &edit)
{
    std::string out;
    size_t p = 0;
    for (size_t q; (q = priv.find(" RD ", p)) != std::string::npos;) {
        size_t line = priv.rfind('\n', q) + 1;
        std::string head = priv.substr(line, q - line);    // "dup 5 8" or "/A 87"
        size_t blank = head.rfind(' ');
        size_t len = std::stoul(head.substr(blank + 1));
        std::string name = head.rfind("dup ", 0) == 0 ? "#" + head.substr(4, blank - 4)
                                                       : head.substr(1, blank - 1);
        std::string program = crypt(priv.substr(q + 4, len), 4330, false);
        program.erase(0, std::min<size_t>(4, program.size()));
        std::string now = edit(name, program);
        if (newleniv >= 0)
            now = crypt(std::string((size_t)newleniv, 'x') + now, 4330, true);
        out += priv.substr(p, line - p) + head.substr(0, blank + 1) + std::to_string(now.size()) +
               " RD " + now;
        p = q + 4 + len;
    }
    return out + priv.substr(p);
}

std::string keep(const std::string &, const std::string &program) { return program; }

std::string procsetbody(const std::string &ps, const std::string &file)
{
    std::string open = "%%BeginProcSet: " + file + "\n";
    size_t a = ps.find(open);
    if (a == std::string::npos)
        return "";
    a += open.size();
    return ps.substr(a, ps.find("%%EndProcSet\n", a) - a);
}

// The glyphs and subroutines of a font program as the document sends it.
struct Sent {
    bool found = false;
    std::set<std::string> glyphs;
    int subrs = 0;
    size_t bytes = 0;
};

Sent sentfont(const std::string &ps, const std::string &file)
{
    Sent s;
    std::string body = procsetbody(ps, file);
    s.found = !body.empty();
    s.bytes = body.size();
    if (!s.found)
        return s;
    std::string cipher;
    size_t p = body.find("eexec") + 5;
    int high = -1;
    for (; p < body.size() && body.compare(p, 33, "\n" + std::string(32, '0')) != 0; p++) {
        int c = body[p], v = isdigit(c) ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (v < 0)
            continue;
        if (high < 0) {
            high = v;
        } else {
            cipher += (char)(high << 4 | v);
            high = -1;
        }
    }
    std::string priv = crypt(cipher, 55665, false);
    size_t chars = priv.find("/CharStrings");
    rewrite(priv, -1, [&](const std::string &name, const std::string &program) {
        if (name[0] == '#')
            s.subrs++;
        else
            s.glyphs.insert(name);
        return program;
    });
    EXPECT_NE(chars, std::string::npos) << file;
    return s;
}

// ---------------------------------------------------------------------
// Documents.

const char lmline[] = "rm-lmr10 LMRoman10-Regular \"enclmrm ReEncodeFont\" <lm-rm.enc <";

// A folder with the Latin Modern files, a map file of the given lines
// and a configuration that reads it.
void setup(const TempDir &t, const std::string &map, const std::string &config = "")
{
    for (const char *f : {"lm-rm.enc", "lm-rmtt.enc", "lmr10.pfb", "lmbx10.pfb", "lmri10.pfb",
                          "lmtt10.pfb", "rm-lmr10.tfm", "rm-lmbx10.tfm", "rm-lmri10.tfm",
                          "rm-lmtt10.tfm"})
        copyfile_to(testdata(std::string("type1/") + f), t / f);
    writefile(t / "t.map", map);
    writefile(t / "trovix.ini", "T .\np t.map\nm 4000000\n" + config);
}

// One page per text, each in the given font, on the baseline 1in down.
void writedvi(const std::string &path, const std::vector<std::string> &fonts,
              const std::vector<std::pair<int, std::string>> &pages)
{
    DviWriter d;
    d.pre();
    int n = 0;
    for (const auto &page : pages) {
        d.bop(++n);
        if (n == 1)
            for (size_t f = 0; f < fonts.size(); f++)
                d.fontdef((int32_t)f, fonts[f]);
        d.push().right(dvi_in(0.5)).down(dvi_in(1)).font(page.first);
        for (unsigned char c : page.second)
            d.set(c);
        d.pop().eop();
    }
    d.post();
    d.save(path);
}

RunResult convert(const TempDir &t, const std::string &out, std::vector<std::string> args,
                  const std::string &dvi = "t.dvi")
{
    args.insert(args.begin(), {"-q", "-o", out});
    args.push_back(dvi);
    return runtrovix(args, t.path);
}

// Converts with subsets and with whole fonts; both must print alike.
void expectsameprint(const TempDir &t, std::vector<std::string> args = {}, int dpi = 300)
{
    RunResult r = convert(t, "sub.ps", args);
    ASSERT_EQ(r.status, 0) << r.err;
    args.push_back("-w");
    r = convert(t, "whole.ps", args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string gserr;
    std::vector<Pbm> got = renderps(t / "sub.ps", dpi, 0, &gserr), want = renderps(t / "whole.ps", dpi);
    EXPECT_EQ(gserr, "");
    ASSERT_EQ(got.size(), want.size());
    ASSERT_FALSE(got.empty());
    long ink = 0;
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(pbmdiff(got[i], want[i]), "") << "page " << i + 1;
        ink += want[i].count();
    }
    EXPECT_GT(ink, 0) << "nothing printed";
}

std::set<std::string> glyphs(std::initializer_list<const char *> names)
{
    std::set<std::string> s = {".notdef"};
    s.insert(names.begin(), names.end());
    return s;
}

const char texmf[] = "/usr/share/texmf/fonts";

std::set<std::string> basefonts(const std::string &pdf)
{
    std::set<std::string> names;
    std::regex basefont("/BaseFont */(?:[A-Z]{6}\\+)?([A-Za-z0-9-]+)");
    for (std::sregex_iterator it(pdf.begin(), pdf.end(), basefont), end; it != end; ++it)
        names.insert((*it)[1]);
    return names;
}

}  // namespace

// The three-page Latin Modern document with the installed package's map
// and fonts: a document under 100 KB instead of nearly a megabyte that
// prints the same pixels at 600 dpi, and that ps2pdf turns into a PDF with
// the same fonts.
TEST(Subset, LatinModernPrintsAsFromWholeFonts)
{
    TempDir t;
    copyfile_to(testdata("dvi/lmodern.dvi"), t / "t.dvi");
    writefile(t / "trovix.ini", std::string("T ") + texmf + "/tfm//\n" + "H :" + texmf +
                                    "//\n" + "p +lm.map\n");
    expectsameprint(t, {}, 600);
    std::string sub = readfile(t / "sub.ps"), whole = readfile(t / "whole.ps");
    EXPECT_LE(sub.size(), 100000u);
    EXPECT_GT(whole.size(), 900000u);
    for (const char *f : {"lmr10.pfb", "lmbx10.pfb", "lmri10.pfb", "lmtt10.pfb"}) {
        Sent s = sentfont(sub, f);
        EXPECT_TRUE(s.found) << f;
        EXPECT_GT(s.glyphs.size(), 3u) << f;
        EXPECT_LT(s.glyphs.size(), sentfont(whole, f).glyphs.size() / 2) << f;
    }
    for (const char *ps : {"sub", "whole"}) {
        RunResult r = runcommand("cd '" + t.path + "' && ps2pdf " + ps + ".ps " + ps + ".pdf 2>&1");
        EXPECT_EQ(r.status, 0) << r.out;
    }
    std::set<std::string> want = {"LMRoman10-Regular", "LMRoman10-Bold", "LMRoman10-Italic",
                                  "LMMono10-Regular"};
    EXPECT_EQ(basefonts(readfile(t / "sub.pdf")), want);
    EXPECT_EQ(basefonts(readfile(t / "whole.pdf")), want);
}

// Every glyph of a font, a few at a time, so that each subset holds only
// the subroutines its own glyphs reach: hints, flex and hint replacement
// must all survive.
TEST(Subset, EveryGlyphPrintsAsFromTheWholeFont)
{
    TempDir t;
    setup(t, std::string(lmline) + "lmr10.pfb\n"
             "rm-lmri10 LMRoman10-Italic \"enclmrm ReEncodeFont\" <lm-rm.enc <lmri10.pfb\n");
    const int groups = 8;
    for (int font = 0; font < 2; font++)
        for (int g = 0; g < groups; g++) {
            SCOPED_TRACE((font ? "italic, codes " : "roman, codes ") + std::to_string(g) +
                         " mod " + std::to_string(groups));
            // 32 glyphs on four lines.
            DviWriter d;
            d.pre().bop(1).fontdef(0, font ? "rm-lmri10" : "rm-lmr10").font(0).push();
            for (int c = g, n = 0; c < 256; c += groups, n++) {
                if (n % 8 == 0)
                    d.pop().push().down(dvi_in(1 + n / 8 * 0.5)).right(dvi_in(0.5));
                d.set(c).right(dvi_pt(6));
            }
            d.pop().eop().post();
            d.save(t / "t.dvi");
            expectsameprint(t);
        }
}

// The font program in its forms, and the glyphs a page of "Ag" sends: the
// characters through the map line's encoding, and the parts of an accented
// glyph built with seac, which no page names.
TEST(Subset, FormsOfFontProgram)
{
    const Font lmr10 = readpfb(readfile(testdata("type1/lmr10.pfb")));
    // cacute (code 162 of the encoding) becomes c (99 in the standard
    // encoding) with acute (194) on it.
    auto seac = [](const std::string &name, const std::string &program) {
        if (name != "cacute")
            return program;
        size_t i = 0;                   // its hsbw: numbers, a div, command 13
        for (unsigned char b; (b = (unsigned char)program[i]) != 13;)
            i += b == 12 ? 2 : b <= 246 ? 1 : b < 255 ? 2 : 5;
        std::string p = program.substr(0, i + 1);
        for (int v : {0, 100, 0, 99, 194}) {
            if (v <= 107) {
                p += (char)(v + 139);
            } else {
                p += (char)(247 + (v - 108) / 256);
                p += (char)((v - 108) % 256);
            }
        }
        return p + "\x0c\x06";
    };
    Font seacfont = lmr10;
    seacfont.priv = rewrite(lmr10.priv, 4, seac);
    // A's program moves into the last subroutine, and A calls it: the
    // subroutines it calls are reached only through another one.
    std::string aprogram;
    rewrite(lmr10.priv, 4, [&](const std::string &name, const std::string &program) {
        if (name == "A")
            aprogram = program;
        return program;
    });
    Font nested = lmr10;
    nested.priv = rewrite(lmr10.priv, 4, [&](const std::string &name, const std::string &program) {
        if (name == "#881")
            return aprogram;
        return name == "A" ? std::string("\xfa\x05\x0a") : program;     // 881 callsubr
    });
    auto leniv = [&](int n) {
        Font f = lmr10;
        f.priv = rewrite(lmr10.priv, n, keep);
        f.priv.insert(f.priv.find("/Subrs"), "/lenIV " + std::to_string(n) + " def\n");
        return pfb(f);
    };
    struct Case {
        const char *what, *file;
        std::string data;
        std::string text;
        std::set<std::string> want;
    };
    const Case cases[] = {
        {"PFB", "lmr10.pfb", readfile(testdata("type1/lmr10.pfb")), "Ag", glyphs({"A", "g"})},
        {"PFA", "lmr10.pfa", pfa(lmr10), "Ag", glyphs({"A", "g"})},
        {"lenIV 0", "lmr10.pfb", leniv(0), "Ag", glyphs({"A", "g"})},
        {"lenIV 7", "lmr10.pfb", leniv(7), "Ag", glyphs({"A", "g"})},
        {"lenIV -1, charstrings in clear", "lmr10.pfb", leniv(-1), "Ag", glyphs({"A", "g"})},
        {"seac", "lmr10.pfb", pfb(seacfont), "\xa2", glyphs({"cacute", "c", "acute"})},
        {"nested subroutines", "lmr10.pfb", pfb(nested), "A", glyphs({"A"})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        setup(t, std::string(lmline) + c.file + "\n");
        writefile(t / c.file, c.data);
        writedvi(t / "t.dvi", {"rm-lmr10"}, {{0, c.text}});
        expectsameprint(t);
        Sent s = sentfont(readfile(t / "sub.ps"), c.file);
        EXPECT_EQ(s.glyphs, c.want);
        EXPECT_LT(s.subrs, 100);        // of 882
        EXPECT_GE(s.subrs, 4);
    }
}

// Glyphs come from the converted pages only, over all sections: one subset
// serves the whole document, and with -i every file carries it.  A font
// that only unconverted pages use is not sent.
TEST(Subset, GlyphsOfTheConvertedPages)
{
    TempDir t;
    setup(t, std::string(lmline) + "lmr10.pfb\n"
             "rm-lmbx10 LMRoman10-Bold \"enclmrm ReEncodeFont\" <lm-rm.enc <lmbx10.pfb\n");
    writedvi(t / "t.dvi", {"rm-lmr10", "rm-lmbx10"},
             {{1, "Z"}, {0, "B"}, {0, "C"}, {0, "D"}, {0, "E"}});
    struct Case {
        std::vector<std::string> args;
        std::set<std::string> want;
    };
    const Case cases[] = {
        {{"-p", "2", "-l", "3"}, glyphs({"B", "C"})},
        {{"-p", "2", "-l", "3", "-a"}, glyphs({"B", "C"})},
        {{"-p", "4", "-n", "1"}, glyphs({"D"})},
        {{"-p", "2", "-S", "1"}, glyphs({"B", "C", "D", "E"})},
        {{"-p", "2", "-S", "2", "-r", "-C", "2"}, glyphs({"B", "C", "D", "E"})},
    };
    for (const Case &c : cases) {
        std::string what;
        for (const std::string &a : c.args)
            what += a + " ";
        SCOPED_TRACE(what);
        RunResult r = convert(t, "out.ps", c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string ps = readfile(t / "out.ps");
        EXPECT_EQ(sentfont(ps, "lmr10.pfb").glyphs, c.want);
        EXPECT_FALSE(sentfont(ps, "lmbx10.pfb").found);
        EXPECT_EQ(ps.find("%%BeginProcSet: lmr10.pfb"), ps.rfind("%%BeginProcSet: lmr10.pfb"));
    }
    RunResult r = convert(t, "part.ps", {"-p", "2", "-i", "-S", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char *file : {"part.001.ps", "part.002.ps"})
        EXPECT_EQ(sentfont(readfile(t / file), "lmr10.pfb").glyphs, glyphs({"B", "C", "D", "E"}))
            << file;
    expectsameprint(t, {"-S", "1"});
}

// Whole fonts: named with "<<", by the switch or its configuration key,
// and a font file that cannot be taken apart, which font debugging reports.
TEST(Subset, WholeFonts)
{
    std::string lmr10 = readfile(testdata("type1/lmr10.pfb"));
    // The length of a glyph's program says more than the file holds.
    Font garbled = readpfb(lmr10);
    size_t notdef = garbled.priv.find("/.notdef ") + 9;
    garbled.priv.replace(notdef, garbled.priv.find(' ', notdef) - notdef, "900000");
    struct Case {
        const char *what;
        std::string map, file, config;
        std::vector<std::string> args;
        const char *warning;            // under -d 4
    };
    const std::string sane = std::string(lmline) + "lmr10.pfb\n";
    const Case cases[] = {
        {"<<", "rm-lmr10 LMRoman10-Regular \"enclmrm ReEncodeFont\" <lm-rm.enc <<lmr10.pfb\n",
         lmr10, "", {}, nullptr},
        {"-w", sane, lmr10, "", {"-w"}, nullptr},
        {"key w", sane, lmr10, "w\n", {}, nullptr},
        {"private part damaged", sane, pfb(garbled), "", {},
         "Font file lmr10.pfb sent whole: charstring runs past the end\n"},
        {"file cut short", sane, lmr10.substr(0, 60000), "", {},
         "Font file lmr10.pfb sent whole: file ends inside a segment\n"},
        {"encoding not sent", "rm-lmr10 LMRoman10-Regular \"enclmrm ReEncodeFont\" <lmr10.pfb\n",
         lmr10, "", {},
         "Font file lmr10.pfb sent whole: encoding enclmrm not among the font's files\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        setup(t, c.map, c.config);
        writefile(t / "lmr10.pfb", c.file);
        writedvi(t / "t.dvi", {"rm-lmr10"}, {{0, "Ag"}});
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), {"-d", "4"});
        RunResult r = convert(t, "out.ps", args);
        ASSERT_EQ(r.status, 0) << r.err;
        if (c.warning)
            EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
        else
            EXPECT_EQ(r.err.find("sent whole"), std::string::npos) << r.err;
        r = convert(t, "whole.ps", {"-w"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::string body = procsetbody(readfile(t / "out.ps"), "lmr10.pfb");
        EXPECT_GT(body.size(), c.file.size() / 2);
        EXPECT_TRUE(body == procsetbody(readfile(t / "whole.ps"), "lmr10.pfb"));
    }
}

// The printer's memory is charged with the subset, not the file: the
// part every subset has when the font is first used, then each glyph as
// a page first uses it, adding up to what is sent.  A document whose one
// font program would fill the memory fits when only its glyphs go.
TEST(Subset, MemoryCountsTheSubset)
{
    TempDir t;
    setup(t, std::string(lmline) + "lmr10.pfb\n", "m 130000\n");
    writedvi(t / "t.dvi", {"rm-lmr10"}, {{0, "Ag"}, {0, "gAmbit"}});
    RunResult r = convert(t, "sub.ps", {"-d", "16"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("may be too complex"), std::string::npos) << r.err;
    std::regex charge("Adding (header file|glyph ([A-Za-z]+) to) \"lmr10.pfb\" ([0-9]+)\n");
    std::vector<std::string> order;
    long charged = 0;
    for (std::sregex_iterator it(r.err.begin(), r.err.end(), charge), end; it != end; ++it) {
        order.push_back((*it)[2]);
        charged += std::stol((*it)[3]);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"", "A", "g", "m", "b", "i", "t"}));
    double sent = (double)sentfont(readfile(t / "sub.ps"), "lmr10.pfb").bytes;
    EXPECT_NEAR(charged / sent, 1.0, 0.02) << charged << " charged, " << sent << " sent";
    r = convert(t, "whole.ps", {"-w"});
    EXPECT_NE(r.err.find("may be too complex"), std::string::npos) << r.err;
}

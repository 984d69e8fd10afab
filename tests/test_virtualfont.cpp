// Virtual fonts: read from VF files made here, expanded by the prescan and
// the page interpreter, and printed by Ghostscript.  A virtual character
// must print exactly as its packet's commands typeset directly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "dvi/fontdef.h"
#include "dvi/prescan.h"
#include "fonts/virtualfont.h"
#include "run/resident.h"
#include "run/trovix.h"
#include "support/dviwriter.h"
#include "support/runner.h"
#include "support/settings.h"
#include "support/tfmwriter.h"
#include "support/vfwriter.h"

namespace {

// A dimension of a packet, as a fix_word of the virtual font and in DVI
// units at 10pt: multiples of 8 convert exactly (10pt is 10 * 2^16).
int32_t dvi10(int32_t fix) { return fix / 8 * 5; }

// Writes the commands of a character once for a VF packet (fix_words,
// font numbers of the virtual font) and once for a DVI page (DVI units,
// the page's font numbers, which are chosen to be the same).
using Commands = std::function<void(DviWriter &, int32_t (*)(int32_t))>;

int32_t asfix(int32_t fix) { return fix; }

// A composite character's width: the fix_word that scales to exactly the
// DVI units its pieces add up to, so both pages keep the same h.
int32_t fixfor(int32_t dvi) { return (int32_t)((8 * (int64_t)dvi + 4) / 5); }
int32_t scaled10(int32_t fix) { return (int32_t)((int64_t)fix * 5 / 8); }

struct VirtualChar {
    int code;
    int32_t width;              // fix_word
    Commands cmds;
};

struct Printed {
    RunResult run;
    std::vector<Pbm> pages;
};

Printed convert(const TempDir &t, const DviWriter &d, const std::string &dviname,
                std::vector<std::string> extra, int dpi = 300)
{
    d.save(t / dviname);
    std::vector<std::string> args{"-q", "-D", std::to_string(dpi), "-o", t / (dviname + ".ps")};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(t / dviname);
    Printed p;
    p.run = runtrovix(args, t.path, {{"VFFONTS", t.path}, {"TEXPKS", t.path}, {"TEXFONTS", t.path}});
    if (p.run.status == 0)
        p.pages = renderps(t / (dviname + ".ps"), dpi);
    return p;
}

void expectsamepages(const Printed &got, const Printed &want)
{
    ASSERT_EQ(got.run.status, 0) << got.run.err;
    ASSERT_EQ(want.run.status, 0) << want.run.err;
    ASSERT_EQ(got.pages.size(), want.pages.size());
    for (size_t i = 0; i < got.pages.size(); i++) {
        EXPECT_GT(want.pages[i].count(), 0) << "page " << i + 1 << " is blank";
        EXPECT_EQ(pbmdiff(got.pages[i], want.pages[i]), "") << "page " << i + 1;
    }
}

void copyfonts(const TempDir &t)
{
    for (const char *f : {"cmr10.300pk", "cmr10.600pk", "cmr10.tfm", "cmbx10.300pk",
                          "cmbx10.600pk", "cmbx10.tfm"})
        copyfile_to(testdata(std::string("fonts/") + f), t / f);
}

// A page of lines of text in font 9, then the same with every virtual
// character replaced by its commands, preceded by a selection of the
// packet's first font.
struct Pages {
    DviWriter withvf, direct;
};

Pages twopages(const std::vector<VirtualChar> &chars, const std::vector<std::string> &lines,
               const std::function<void(DviWriter &)> &defs, int firstfont)
{
    Pages p;
    for (int pass = 0; pass < 2; pass++) {
        DviWriter &d = pass ? p.direct : p.withvf;
        d.pre().bop(1);
        defs(d);
        double v = 0.5;
        for (const std::string &line : lines) {
            d.push().right(dvi_in(0.5)).down(dvi_in(v));
            if (!pass)
                d.font(9);
            for (unsigned char c : line) {
                if (!pass) {
                    d.set(c);
                    continue;
                }
                for (const VirtualChar &vc : chars)
                    if (vc.code == c) {
                        d.font(firstfont);
                        vc.cmds(d, dvi10);
                    }
            }
            d.pop();
            v += 0.4;
        }
        d.eop().post();
    }
    return p;
}

}  // namespace

// Characters made of characters of two real fonts, moves, rules and a
// character of a second virtual font print the pixels of the same
// commands typeset directly, in plain and compressed output and at both
// resolutions the fonts come in.
TEST(VirtualFont, PrintsAsItsPacketsTypesetDirectly)
{
    std::vector<int32_t> rm = tfmwidths(testdata("fonts/cmr10.tfm"));
    std::vector<int32_t> bx = tfmwidths(testdata("fonts/cmbx10.tfm"));
    auto setc = [](int c) { return [c](DviWriter &d, int32_t (*)(int32_t)) { d.set(c); }; };
    // The inner virtual font: an x with a bar put over it.
    std::vector<VirtualChar> inner = {
        {'x', rm['x'], [](DviWriter &d, int32_t (*u)(int32_t)) {
             d.set('x').push().down(u(-600000)).rule(u(40000), u(400000), false).pop();
         }},
    };
    std::vector<VirtualChar> outer = {
        {'A', rm['A'], setc('A')},
        {'B', bx['B'], [](DviWriter &d, int32_t (*)(int32_t)) { d.font(1).set('B'); }},
        // o with a circumflex placed over it, the accent from the bold font
        {'C', rm['o'], [](DviWriter &d, int32_t (*u)(int32_t)) {
             d.push().right(u(8000)).down(u(-16000)).font(1).set(94).pop().font(0).set('o');
         }},
        {'R', 300000, [](DviWriter &d, int32_t (*u)(int32_t)) { d.rule(u(500000), u(300000)); }},
        // moves with w, x, y and z, and a small kern between two letters
        {'K', fixfor(scaled10(rm['k']) + scaled10(rm['i']) - 10000), [](DviWriter &d, int32_t (*u)(int32_t)) {
             d.set('k').w(u(-16000)).push().y(u(80000)).z(u(-160000)).y0().z0().x(u(24)).pop().set('i');
         }},
        {'N', rm['x'], [](DviWriter &d, int32_t (*u)(int32_t)) {
             // in the page version the inner character is expanded too
             if (u == asfix)
                 d.font(2).set('x');
             else
                 d.set('x').push().down(u(-600000)).rule(u(40000), u(400000), false).pop();
         }},
        {'a', rm['a'], setc('a')},
        {'e', rm['e'], setc('e')},
        {'i', rm['i'], setc('i')},
        {'n', rm['n'], setc('n')},
        {'t', rm['t'], setc('t')},
    };
    TempDir t;
    copyfonts(t);
    auto writevf = [&](const std::string &name, const std::vector<VirtualChar> &chars,
                       bool withinner) {
        VfWriter vf;
        vf.pre(0, 10 << 20).fontdef(0, "cmr10").fontdef(1, "cmbx10");
        if (withinner)
            vf.fontdef(2, "vfinner");
        for (const VirtualChar &c : chars) {
            DviWriter d;
            c.cmds(d, asfix);
            vf.packet(c.code, c.width, d);
        }
        vf.post().save(t / (name + ".vf"));
    };
    writevf("vfinner", inner, false);
    writevf("vfmix", outer, true);
    Pages p = twopages(outer, {"AntenaBCNRK", "CKNNaBBRRtie", "iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii"},
                       [](DviWriter &d) {
                           d.fontdef(0, "cmr10").fontdef(1, "cmbx10").fontdef(9, "vfmix");
                       }, 0);
    for (int dpi : {300, 600})
        for (std::vector<std::string> opt : {std::vector<std::string>{}, {"-Z"}, {"-a"}, {"-a", "-Z"}}) {
            std::string name;
            for (const std::string &o : opt)
                name += " " + o;
            SCOPED_TRACE(std::to_string(dpi) + name);
            expectsamepages(convert(t, p.withvf, "vf.dvi", opt, dpi),
                            convert(t, p.direct, "direct.dvi", opt, dpi));
        }
}

// A printer font used through a virtual font, the way TeX documents set
// Times: the virtual characters print Times-Roman's glyphs at TeX's
// positions, as the printer font's characters set directly do.
TEST(VirtualFont, OverAPrinterFont)
{
    const std::pair<char, int> afm[] = {{'T', 611}, {'e', 444}, {'x', 500}, {'W', 944},
                                        {'o', 500}, {'l', 278}, {'f', 333}, {'A', 722}};
    TempDir t;
    TfmWriter tfm;
    std::vector<VirtualChar> chars;
    for (auto [c, w] : afm) {
        int32_t fix = (int32_t)std::lround(w * 1048.576);
        tfm.character((unsigned char)c, fix);
        chars.push_back({(unsigned char)c, fix, [c = (unsigned char)c](DviWriter &d, int32_t (*)(int32_t)) {
                             d.set(c);
                         }});
    }
    tfm.save(t / "ptmr.tfm");
    // a ligature-like pair and an underlined letter
    int32_t wA = chars.back().width;
    chars.push_back({'V', fixfor(2 * scaled10(wA) - 50000), [](DviWriter &d, int32_t (*u)(int32_t)) {
                         d.set('A').right(u(-80000)).set('A');
                     }});
    chars.push_back({'L', chars[5].width, [](DviWriter &d, int32_t (*u)(int32_t)) {
                         d.push().down(u(16000)).rule(u(40000), u(278528), false).pop().set('l');
                     }});
    VfWriter vf;
    vf.pre(0, 10 << 20).fontdef(0, "ptmr");
    for (const VirtualChar &c : chars) {
        DviWriter d;
        c.cmds(d, asfix);
        vf.packet(c.code, c.width, d);
    }
    vf.post().save(t / "vtmr.vf");
    writefile(t / "printer.map", "ptmr Times-Roman\n");
    writefile(t / "trovix.ini", "p +printer.map\n");
    Pages p = twopages(chars, {"TeWolfVLeT", "AVAxVxAAAALLLoffee"},
                       [](DviWriter &d) { d.fontdef(0, "ptmr").fontdef(9, "vtmr"); }, 0);
    for (int dpi : {300, 600}) {
        SCOPED_TRACE(dpi);
        Printed vfout = convert(t, p.withvf, "vf.dvi", {}, dpi);
        expectsamepages(vfout, convert(t, p.direct, "direct.dvi", {}, dpi));
        std::string ps = readfile(t / "vf.dvi.ps");
        EXPECT_NE(ps.find("/Times-Roman rf"), std::string::npos);
    }
}

// Nine levels of virtual characters, each made of the next, print the
// real character at the bottom; a tenth level is refused.
TEST(VirtualFont, NestsNineLevels)
{
    TempDir t;
    copyfonts(t);
    int32_t wa = tfmwidths(testdata("fonts/cmr10.tfm"))['a'];
    for (int level = 1; level <= 10; level++) {
        VfWriter vf;
        bool last = level == 10;
        vf.pre().fontdef(0, last ? "cmr10" : "vlevel" + std::to_string(level + 1));
        DviWriter d;
        d.set('a');
        vf.packet('a', wa, d).post().save(t / ("vlevel" + std::to_string(level) + ".vf"));
    }
    auto page = [](const std::string &font) {
        DviWriter d;
        d.pre().bop(1).fontdef(0, font).push().right(dvi_in(1)).down(dvi_in(1)).font(0);
        d.text("aaa").pop().eop().post();
        return d;
    };
    // vlevel2 is nine levels above cmr10
    expectsamepages(convert(t, page("vlevel2"), "nine.dvi", {}), convert(t, page("cmr10"), "cmr.dvi", {}));
    Printed ten = convert(t, page("vlevel1"), "ten.dvi", {});
    EXPECT_EQ(ten.run.status, 1);
    EXPECT_NE(ten.run.err.find("! virtual recursion stack overflow"), std::string::npos) << ten.run.err;
}

// Damaged VF files end the run with their message, never a crash; a
// packet of the greatest length is still read.
TEST(VirtualFont, DamagedFilesEndWithTheirMessage)
{
    auto packet = [](int n) { return std::vector<uint8_t>((size_t)n, 138); };   // nops
    struct Case {
        const char *message;        // "" when the file is good
        std::function<void(VfWriter &)> build;
    };
    const Case cases[] = {
        {"expected pre", [](VfWriter &v) { v.u8(248); }},
        {"wrong id byte", [](VfWriter &v) { v.u8(247).u8(89); }},
        {"unexpected eof", [](VfWriter &v) { v.pre().fontdef(0, "cmr10").u8(3).u8('a'); }},
        {"unexpected eof", [](VfWriter &v) { v.pre().u8(20).u8('a').be(0, 3).u8(138); }},
        {"unexpected command in preamble", [](VfWriter &v) { v.pre().fontdef(0, "cmr10").post(); }},
        {"missing postamble", [&](VfWriter &v) {
             v.pre().packet('a', 0, packet(1)).fontdef(0, "cmr10").post();
         }},
        {"negative length packet", [](VfWriter &v) { v.pre().u8(242).be(-1, 4); }},
        {"packet too long", [&](VfWriter &v) { v.pre().packet('a', 0, packet(65534)).post(); }},
        {"character code out of range", [&](VfWriter &v) { v.pre().packet(256, 0, packet(1), true).post(); }},
        {"character code out of range", [&](VfWriter &v) { v.pre().packet(-1, 0, packet(1), true).post(); }},
        {"", [&](VfWriter &v) { v.pre().fontdef(0, "cmr10").packet('a', 0, packet(65533)).post(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        TempDir t;
        copyfonts(t);
        VfWriter v;
        c.build(v);
        v.save(t / "vbad.vf");
        DviWriter d;
        d.pre().bop(1).fontdef(0, "vbad").font(0).set('a').eop().post();
        Printed p = convert(t, d, "bad.dvi", {});
        if (!*c.message) {
            EXPECT_EQ(p.run.status, 0) << p.run.err;
            continue;
        }
        EXPECT_EQ(p.run.status, 1) << p.run.err;
        EXPECT_NE(p.run.err.find(std::string("! Bad VF file vbad.vf: ") + c.message), std::string::npos)
            << p.run.err;
    }
}

namespace {

char *keep(const std::string &s)
{
    static auto *kept = new std::deque<std::string>;   // never destroyed
    return &kept->emplace_back(s)[0];
}

fontdesc *newvf(const std::string &nm, int32_t scaled = 10 << 16, int32_t design = 10 << 16,
                int32_t checksum = 0)
{
    static auto *fonts = new std::deque<fontdesc>;
    fontdesc *f = &fonts->emplace_back();
    f->name = keep(nm);
    f->area = keep("");
    f->scaledsize = scaled;
    f->designsize = design;
    f->checksum = checksum;
    return f;
}

void setup(const TempDir &t)
{
    initialize();                       // 300 dpi
    setunits(25400000, 473628672, 1000);
    usepath('V', t.path);
    usedebug(0);
}

std::string loadcapturing(fontdesc *f, int *result)
{
    testing::internal::CaptureStderr();
    *result = virtualfont(f);
    return testing::internal::GetCapturedStderr();
}

}  // namespace

// What the reader keeps: widths scaled to the font's size and rounded to
// pixels (negative ones by their magnitude), the packets behind their
// lengths, the fonts in the order of their definitions with the first
// one leading, and one font description for one font at one size.
TEST(VirtualFont, KeepsWidthsPacketsAndFontsInFileOrder)
{
    TempDir t;
    setup(t);
    DviWriter pk;
    pk.set('a').right(1000);
    VfWriter a;
    a.pre().fontdef(7, "cmbx10", 1 << 19).fontdef(300, "cmr10").fontdef(2, "cmbx10", 1 << 19);
    a.packet('a', 1 << 19, pk).packet('b', -(1 << 18), pk.bytes, true).post().save(t / "va.vf");
    VfWriter bb;
    bb.pre().fontdef(0, "cmr10").packet('z', 0, pk).post().save(t / "vb.vf");

    fontdesc *fa = newvf("va", 20 << 16), *fb = newvf("vb", 20 << 16), *fn = newvf("none");
    int r;
    EXPECT_EQ(loadcapturing(fa, &r), "");
    EXPECT_EQ(r, 1);
    EXPECT_EQ(fa->loadstate, LS_VIRTUAL);
    chardesc &ca = fa->chars['a'], &cb = fa->chars['b'];
    EXPECT_EQ(ca.tfmwidth, 10 << 16);           // half of 20pt
    EXPECT_EQ(ca.pixelwidth, 42);               // 10pt at 300 dpi, 41.5 rounded up
    EXPECT_EQ(cb.tfmwidth, -(5 << 16));
    EXPECT_EQ(cb.pixelwidth, -21);              // -20.75
    EXPECT_EQ(ca.flags, CH_DEFINED);
    EXPECT_EQ(fa->chars['c'].flags, 0);
    EXPECT_EQ(fa->chars['c'].glyphdata, nullptr);
    ASSERT_NE(cb.glyphdata, nullptr);
    std::vector<uint8_t> stored(cb.glyphdata, cb.glyphdata + 2 + pk.bytes.size());
    std::vector<uint8_t> want{0, (uint8_t)pk.bytes.size()};
    want.insert(want.end(), pk.bytes.begin(), pk.bytes.end());
    EXPECT_EQ(stored, want);

    std::vector<int32_t> nums;
    for (fontmap *m = fa->vfmap; m; m = m->next)
        nums.push_back(m->fontnum);
    EXPECT_EQ(nums, (std::vector<int32_t>{7, 300, 2}));
    fontmap *m = fa->vfmap;
    EXPECT_EQ(m->desc->scaledsize, 10 << 16);   // half of the virtual font's size
    EXPECT_EQ(m->desc, m->next->next->desc);    // cmbx10 twice at 10pt: one font
    EXPECT_NE(m->desc, m->next->desc);

    loadcapturing(fb, &r);
    ASSERT_EQ(r, 1);
    EXPECT_EQ(fb->vfmap->desc, fa->vfmap->next->desc);   // cmr10 at 20pt, shared
    EXPECT_EQ(loadcapturing(fn, &r), "");
    EXPECT_EQ(r, 0);
    EXPECT_EQ(fn->loadstate, LS_NONE);
}

// Checksum and design size disagreements are reported and the font is
// still used; the design size is allowed 2 DVI units.
TEST(VirtualFont, ReportsChecksumAndDesignSize)
{
    struct Case {
        int32_t vfchecksum, dvichecksum, vfdesign;
        std::string report;
    };
    const Case cases[] = {
        {0, 0, (10 << 20) + 32, ""},            // 2 units off
        {0, 0, (10 << 20) - 32, ""},
        {0, 0, (10 << 20) + 48, "Design size mismatch in font vc.vf"},
        {5, 6, 10 << 20, "Checksum mismatch in font vc.vf"},
        {5, 0, 10 << 20, ""},                   // a zero checksum is not compared
        {0, 6, 10 << 20, ""},
        {5, 5, 10 << 20, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.report + " " + std::to_string(c.vfdesign));
        TempDir t;
        setup(t);
        VfWriter v;
        v.pre(c.vfchecksum, c.vfdesign).packet('a', 0, std::vector<uint8_t>{138}).post().save(t / "vc.vf");
        int r;
        std::string err = loadcapturing(newvf("vc", 10 << 16, 10 << 16, c.dvichecksum), &r);
        EXPECT_EQ(r, 1);
        if (c.report.empty())
            EXPECT_EQ(err, "");
        else
            EXPECT_NE(err.find(c.report), std::string::npos) << err;
    }
}

// The character-usage pre-pass (-a): which characters it marks, on which
// pages, and that a run with it prints exactly what a run without it does
// while keeping fewer rasters.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "dvi/dviinput.h"
#include "dvi/fontdef.h"
#include "dvi/pprescan.h"
#include "dvi/prescan.h"
#include "run/trovix.h"
#include "support/dvistate.h"
#include "support/figwriter.h"
#include "support/runner.h"
#include "support/settings.h"
#include "support/vfwriter.h"

using ::testing::ExitedWithCode;

namespace {

bool marked(const fontdesc *f, const std::string &used)
{
    if (f->loadstate != LS_MARKED)
        return false;
    for (int c = 0; c < 256; c++) {
        int want = used.find((char)c) != std::string::npos ? CH_DEFINED : 0;
        if (f->chars[c].flags != want)
            return false;
    }
    return true;
}

}  // namespace

// Pages numbered 1 5 2 5 3 3 7; page i typesets character 'a'+i of its own
// font "f<i>", all defined on the first page, so skipped pages must still
// read the definitions.  Only the fonts of the pages the prescan would
// convert are marked.
TEST(PrePass, MarksTheFontsOfTheSelectedPagesOnly)
{
    TempDir dir;
    const std::vector<int32_t> numbers = {1, 5, 2, 5, 3, 3, 7};
    DviWriter w;
    w.pre();
    for (size_t i = 0; i < numbers.size(); i++) {
        w.bop(numbers[i]);
        if (i == 0)
            for (size_t k = 0; k < numbers.size(); k++)
                w.fontdef((int32_t)k, "f" + std::to_string(k));
        w.font((int32_t)i).set('a' + (int)i).eop();
    }
    w.post();

    struct {
        std::vector<std::string> options;
        int32_t maxpages;
        std::set<int> pages;
    } cases[] = {
        {{}, 100000, {0, 1, 2, 3, 4, 5, 6}},
        {{"-p", "5"}, 100000, {1, 2, 3, 4, 5, 6}},
        {{"-p", "5.1"}, 100000, {3, 4, 5, 6}},
        {{"-l", "3"}, 100000, {0, 1, 2, 3, 4}},
        {{"-l", "3.1"}, 100000, {0, 1, 2, 3, 4, 5}},
        {{"-l", "9"}, 100000, {0, 1, 2, 3, 4, 5, 6}},   // never comes
        {{"-p", "5", "-l", "5.1"}, 100000, {1, 2, 3}},
        {{"-p", "=2", "-l", "=4"}, 100000, {1, 2, 3}},
        {{"-p", "2", "-n", "2"}, 2, {2, 3}},
        {{"-n", "0"}, 0, {}},
    };
    for (auto &c : cases) {
        resetdvistate();
        std::vector<fontdesc *> f;
        for (size_t k = 0; k < numbers.size(); k++) {
            f.push_back(handfont(("f" + std::to_string(k)).c_str(), 10 << 16, LS_NONE));
            f[k]->chars['#'].flags = CH_SECTION | CH_LARGE;     // left from nowhere
        }
        useoptions(c.options);
        std::string what;
        for (const std::string &o : c.options)
            what += o + " ";
        opendvi(w, dir);
        pprescanpages();

        for (int k = 0; k < (int)numbers.size(); k++) {
            if (c.pages.count(k))
                EXPECT_TRUE(marked(f[k], std::string(1, (char)('a' + k))))
                    << what << ": font of page " << k;
            else
                EXPECT_EQ(f[k]->loadstate, LS_NONE) << what << ": font of page " << k;
        }
        EXPECT_EQ(maxpages, c.maxpages) << what << ": the pass counts a copy";
        EXPECT_EQ(pprescan, 0) << what;
        EXPECT_EQ(dvitell(), 0) << what;
        EXPECT_STREQ(preamblecomment, "") << what << ": the comment is the prescan's";

        // The prescan that follows selects with its own counts.  The
        // marked fonts stand for loaded ones here.
        for (fontdesc *m : f)
            if (m->loadstate == LS_MARKED)
                m->loadstate = LS_REAL;
        prescanpages();
        ASSERT_EQ(selectedpages(), (int32_t)c.pages.size()) << what;
    }
}

// Characters typeset from virtual characters' packets are marked in the
// real fonts the packets select, through nested virtual characters and
// font changes inside a packet; the page's own fonts come back after it.
TEST(PrePass, MarksWhatVirtualCharactersTypeset)
{
    TempDir dir;
    resetdvistate();
    fontdesc *r1 = handfont("r1", 10 << 16, LS_NONE);
    fontdesc *r2 = handfont("r2", 10 << 16, LS_NONE);
    fontdesc *r3 = handfont("r3", 10 << 16, LS_NONE);
    fontdesc *page = handfont("page", 10 << 16, LS_NONE);
    fontdesc *inner = handfont("inner", 10 << 16, LS_VIRTUAL);
    inner->vfmap = mapentry(0, r3);
    inner->chars['i'].glyphdata = vfpacket({'z'});
    fontdesc *vf = handfont("vf", 10 << 16, LS_VIRTUAL);
    vf->vfmap = mapentry(0, r1, mapentry(1, r2, mapentry(7, inner)));
    // x in r1 (the packet's first font), y in r2 by fnt_num_1, then the
    // virtual character i of font 7, then q in r2 again by put1.
    vf->chars['v'].glyphdata = vfpacket({'x', FNT_NUM_0 + 1, 'y', FNT1, 7, 'i',
                                         FNT_NUM_0 + 1, PUT1, 'q'});
    fontdesc *empty = handfont("empty", 10 << 16, LS_VIRTUAL);
    empty->chars['e'].glyphdata = vfpacket({});

    DviWriter w;
    w.pre().bop(1).fontdef(0, "page").fontdef(1, "vf").fontdef(2, "empty");
    w.font(1).set('v').set('v').font(2).set('e').font(0).set('p').eop();
    w.bop(2).font(1).put('v').font(0).eop().post();
    opendvi(w, dir);
    pprescanpages();

    EXPECT_TRUE(marked(r1, "x"));
    EXPECT_TRUE(marked(r2, "yq"));
    EXPECT_TRUE(marked(r3, "z"));
    EXPECT_TRUE(marked(page, "p")) << "after the packets the page's font is current";
    EXPECT_EQ(vf->loadstate, LS_VIRTUAL);
    EXPECT_EQ(vf->chars['v'].flags, 0) << "virtual characters are not marked";
    EXPECT_EQ(framedepth, 0);
    EXPECT_EQ(curpos, nullptr);
}

TEST(PrePass, NineNestedVirtualCharactersAreRead)
{
    for (int depth : {9, 10}) {
        TempDir dir;
        resetdvistate();
        fontdesc *real = handfont("real", 10 << 16, LS_NONE);
        fontdesc *next = real;
        for (int i = depth; i >= 1; i--) {
            fontdesc *v = handfont(("v" + std::to_string(i)).c_str(), 10 << 16, LS_VIRTUAL);
            v->vfmap = mapentry(0, next);
            v->chars['A'].glyphdata = vfpacket({'A'});
            next = v;
        }
        DviWriter w;
        w.pre().bop(1).fontdef(0, "v1").font(0).set('A').eop().post();
        opendvi(w, dir);
        if (depth == 9) {
            pprescanpages();
            EXPECT_TRUE(marked(real, "A"));
        } else {
            EXPECT_EXIT(pprescanpages(), ExitedWithCode(1), "! virtual recursion stack overflow");
        }
    }
}

TEST(PrePassDeath, MalformedDocuments)
{
    TempDir dir;
    auto page = [] { DviWriter w; w.pre().bop(1).fontdef(0, "r").fontdef(1, "vf"); return w; };
    struct { const char *what; DviWriter w; const char *message; int32_t first; } cases[] = {
        {"character before any font", page().set('A').eop().post(),
         "! Bad DVI file: no font selected", 0},
        {"character of an empty virtual font list", page().font(1).set('e').eop().post(),
         "! Bad DVI file: no font selected", 0},
        {"unknown font number", page().font(5).eop().post(), "! no font selected", 0},
        {"virtual character without packet", page().font(1).set('B').eop().post(),
         "! a non-existent virtual char is being used; check vf/tfm files", 0},
        {"set2", page().font(0).raw({129, 0, 65}).eop().post(),
         "! DVI file contains unexpected command \\(129\\)", 0},
        {"bop inside a page", page().bop(2).eop().post(),
         "! DVI file contains unexpected command \\(139\\)", 0},
        {"ends inside a page", page().font(0).raw({132, 0, 0}),
         "! unexpected eof on DVI file", 0},
        {"garbage between pages", page().eop().raw({65}).post(),
         "! Bad DVI file: expected bop", 0},
        {"-p page never comes", page().eop().post(),
         "! End of document before first specified page", 7},
    };
    for (auto &c : cases) {
        resetdvistate();
        handfont("r", 10 << 16, LS_NONE);
        fontdesc *vf = handfont("vf", 10 << 16, LS_VIRTUAL);
        vf->chars['e'].glyphdata = vfpacket({'A'});    // and no fonts to set it in
        if (c.first)
            useoptions({"-p" + std::to_string(c.first)});
        opendvi(c.w, dir);
        EXPECT_EXIT(pprescanpages(), ExitedWithCode(1), c.message) << c.what;
    }
}

// ---- Whole runs ----

namespace {

struct Font {
    const char *name;
    int pt;
    const char *chars;
};

// A few characters from each of many bitmap fonts, one font without
// bitmaps (and a character not even in its metrics), a printer font sent
// as a header, and specials, on three pages; -p 2 leaves page 1 and its
// font out.
void fewofmany(const std::string &path)
{
    const Font fonts[] = {
        {"cmr10", 10, "Tex"}, {"cmbx10", 10, "Bold"}, {"cmti10", 10, "it"},
        {"cmtt10", 10, "tt"}, {"cmmi10", 10, "xy"}, {"cmsy10", 10, "AB"},
        {"cmex10", 10, "PQ"}, {"cmr7", 7, "ab"}, {"cmmi7", 7, "n"},
        {"cmsy7", 7, "0"}, {"cmr5", 5, "12"}, {"nopk10", 10, "Mm\xc8"},
        {"rm-lmr10", 10, "Latin"},
    };
    DviWriter d;
    d.pre(1000, " few of many");
    d.bop(1).fontdef(99, "cmr10").font(99).text("Skipped page").eop();
    for (int pg = 2; pg <= 3; pg++) {
        d.bop(pg);
        // Colour pushed on page 2 carries over to page 3.
        if (pg == 2)
            d.special("papersize=8.5in,11in").special("landscape").special("color push rgb 1 0 0");
        int i = 0;
        for (const Font &f : fonts) {
            if (pg == 2)
                d.fontdef(i, f.name, f.pt << 16, f.pt << 16);
            d.push().down(dvi_pt(16) * (i + 1)).right(dvi_pt(20) * pg).font(i);
            d.text(f.chars).pop();
            i++;
        }
        d.eop();
    }
    d.post();
    d.save(path);
}

// The document without the lines that name the run's date and command.
std::string withoutrunlines(const std::string &s)
{
    return std::regex_replace(s, std::regex("%(%CreationDate|TROVIXCommandLine):[^\n]*\n"), "");
}

// "" when the texts are equal, else their first differing lines.
std::string firstdifference(const std::string &a, const std::string &b)
{
    size_t i = 0, line = 1;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        if (a[i++] == '\n')
            line++;
    if (i == a.size() && i == b.size())
        return "";
    size_t sa = a.rfind('\n', i ? i - 1 : 0), sb = b.rfind('\n', i ? i - 1 : 0);
    sa = sa == std::string::npos || i == 0 ? 0 : sa + 1;
    sb = sb == std::string::npos || i == 0 ? 0 : sb + 1;
    return "line " + std::to_string(line) + ":\n  " + a.substr(sa, a.find('\n', i) - sa) +
           "\n  " + b.substr(sb, b.find('\n', i) - sb);
}

long totalmemory(const std::string &err)
{
    std::smatch m;
    if (!std::regex_search(err, m, std::regex("Total memory allocated: +([0-9]+)")))
        return -1;
    return std::stol(m[1]);
}

std::string withoutmemorylines(const std::string &err)
{
    return std::regex_replace(err, std::regex("(Alloc [0-9]+|Total memory allocated: +[0-9]+)\n"), "");
}

struct Runs {
    long mem[2];                // memory totals without and with -a
    std::string plainps;        // the document without -a
    std::string passerr;        // the messages with -a, without memory lines
};

// Converts dvi in t's folder with args, without and with -a, and expects
// the same messages, the same document (but for the lines naming the run)
// and the same pixels from both, on the given number of pages.
void expectsameruns(const TempDir &t, const std::string &dvi, std::vector<std::string> args,
                    const std::vector<std::pair<std::string, std::string>> &env, size_t pages,
                    Runs *out)
{
    RunResult r[2];
    std::string ps[2];
    for (int pass = 0; pass < 2; pass++) {
        std::vector<std::string> a = args;
        if (pass)
            a.push_back("-a");
        a.insert(a.end(), {"-d", "128", "-o", t / "out.ps", t / dvi});
        r[pass] = runtrovix(a, t.path, env);
        ASSERT_EQ(r[pass].status, writtenstatus(r[pass].err)) << r[pass].err;
        ps[pass] = t / (pass ? "pass.ps" : "plain.ps");
        std::rename((t / "out.ps").c_str(), ps[pass].c_str());
        out->mem[pass] = totalmemory(r[pass].err);
    }
    out->passerr = withoutmemorylines(r[1].err);
    EXPECT_EQ(firstdifference(out->passerr, withoutmemorylines(r[0].err)), "");
    out->plainps = readfile(ps[0]);
    EXPECT_EQ(firstdifference(withoutrunlines(readfile(ps[1])), withoutrunlines(out->plainps)), "");

    std::string gserr;
    std::vector<Pbm> pa = renderps(ps[0], 300, 0, &gserr);
    ASSERT_EQ(pa.size(), pages) << gserr;
    std::vector<Pbm> pb = renderps(ps[1], 300, 0, &gserr);
    ASSERT_EQ(pb.size(), pages) << gserr;
    for (size_t i = 0; i < pages; i++) {
        EXPECT_GT(pa[i].count(), 500) << "page " << i;
        EXPECT_EQ(pbmdiff(pb[i], pa[i]), "") << "page " << i;
    }
}

}  // namespace

// With and without -a the document and the messages are the same, the
// pages carry the same pixels, and the run with -a allocates less.
TEST(PrePassRun, SamePagesWithLessRasterMemory)
{
    TempDir t;
    copyfile_to(std::string(TROVIX_DATA_ROOT) + "/tfm/cmr10.tfm", t / "nopk10.tfm");
    for (const char *f : {"lm.map", "lm-rm.enc", "lmr10.pfb", "rm-lmr10.tfm"})
        copyfile_to(testdata(std::string("type1/") + f), t / f);
    writefile(t / "trovix.ini", "p +lm.map\nm 4000000\n");
    fewofmany(t / "few.dvi");
    for (std::string z : {"-Z0", "-Z"}) {
        SCOPED_TRACE(z);
        Runs r{};
        expectsameruns(t, "few.dvi", {z, "-p", "2"}, {{"TEXFONTS", ";" + t.path}}, 2, &r);
        EXPECT_NE(r.plainps.find("%%DocumentFonts: LMRoman10-Regular\n"), std::string::npos);
        EXPECT_LT(r.mem[1], r.mem[0] - 4 * 8192) << r.mem[1] << " against " << r.mem[0];
        printf("memory %s: %ld without -a, %ld with -a\n", z.c_str(), r.mem[0], r.mem[1]);
        const std::string comment = "' few of many' -> ";
        size_t first = r.passerr.find(comment);
        EXPECT_NE(first, std::string::npos) << r.passerr;
        EXPECT_EQ(r.passerr.find(comment, first + 1), std::string::npos)
            << "the comment is shown once:\n" << r.passerr;
    }
}

// A figure's labels in TeX's fonts, one that only the figure names and one
// the page uses too, for other characters: the pass marks the characters
// the figure's comments name in both.
TEST(PrePassRun, FigureLabelsKeepTheirRasters)
{
    TempDir t;
    FigWriter fig;
    fig.labels = {{24, 12, "cmr10", "9.96265", "Figure"},
                  {24, -12, "cmbx10", "9.96265", "1:2"}};
    fig.save(t / "fig.eps");
    // Comments the prescan warns about, once.
    writefile(t / "bad.eps", "%!PS-Adobe-2.0 EPSF-2.0\n%%BoundingBox: 0 0 10 10\n"
                             "%*Font: cmr10 x 10 41:8\n%*Font: cmr10 10 10 zz\n"
                             "%%VMusage: 1000 2000\n%%EndComments\n");
    DviWriter d;
    d.pre().bop(1).fontdef(0, "cmr10").font(0).text("Page");
    d.push().right(dvi_in(1)).down(dvi_in(2)).special("psfile=fig.eps").pop();
    d.special("psfile=bad.eps").eop().post();
    d.save(t / "fig.dvi");
    Runs r{};
    expectsameruns(t, "fig.dvi", {}, {}, 1, &r);
    EXPECT_NE(r.plainps.find("%%BeginProcSet: finclude.pro"), std::string::npos);
    for (const char *warning : {"No scaled size for included font",
                                "Bad syntax in included font usage table"}) {
        size_t at = r.passerr.find(warning);
        EXPECT_NE(at, std::string::npos) << warning << "\n" << r.passerr;
        EXPECT_EQ(r.passerr.find(warning, at + 1), std::string::npos) << warning;
    }
}

// Characters that only virtual characters typeset are marked in the real
// fonts their packets select, the first font of the packet and one it
// changes to: with -a they print the same, from fewer rasters.
TEST(PrePassRun, VirtualCharactersKeepTheRastersTheyTypeset)
{
    TempDir t;
    DviWriter a, b;
    a.set('A');
    b.font(1).set('B').font(0).set('x');
    VfWriter vf;
    vf.pre(0, 10 << 20).fontdef(0, "cmr10").fontdef(1, "cmbx10");
    vf.packet('A', 1 << 19, a).packet('B', 1 << 20, b).post().save(t / "few.vf");
    DviWriter d;
    d.pre().bop(1).fontdef(3, "few").font(3).text("ABBA").eop().post();
    d.save(t / "v.dvi");
    Runs r{};
    expectsameruns(t, "v.dvi", {}, {{"VFFONTS", t.path}}, 1, &r);
    EXPECT_NE(r.plainps.find("/Fa "), std::string::npos);
    EXPECT_NE(r.plainps.find("/Fb "), std::string::npos) << "both real fonts are sent";
    EXPECT_LT(r.mem[1], r.mem[0]);
}

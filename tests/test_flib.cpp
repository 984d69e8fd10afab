// Font libraries: directories read at the start, fonts served from the
// library streams, at most four of them open at a time.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <dirent.h>
#include <string>
#include <vector>

#include "dvi/prescan.h"
#include "fonts/flib.h"
#include "fonts/loadfont.h"
#include "run/resident.h"
#include "run/trovix.h"
#include "support/dviwriter.h"
#include "support/fliwriter.h"
#include "support/refrender.h"
#include "support/runner.h"
#include "support/settings.h"

namespace {

FliFont font(const std::string &name, const std::string &file)
{
    return flifont(name, testdata("fonts/" + file));
}

// The libraries named, looked for in dir.
void loadlibraries(const TempDir &dir, const std::string &names)
{
    initialize();
    usedebug(0);
    useconfig("L " + dir.path + "/;" + names + "\n");     // folders end in "/"
    fliload();
}

std::string searchcapturing(const char *fontname, unsigned dpi, FILE **found)
{
    testing::internal::CaptureStderr();
    *found = flisearch(fontname, dpi);
    return testing::internal::GetCapturedStderr();
}

// The libraries whose streams are open, most recently used first, as the
// font debugging output lists them.
std::string openlibraries(void)
{
    usedebug(D_FONTS);
    FILE *f;
    std::string err = searchcapturing("nosuchfont", 1, &f);
    usedebug(0);
    size_t a = err.find("fli open:"), b = err.find('\n', a);
    return err.substr(a + 9, b - a - 9);
}

int openfiles(void)
{
    int n = 0;
    DIR *d = opendir("/proc/self/fd");
    while (readdir(d))
        n++;
    closedir(d);
    return n;
}

}  // namespace

TEST(FontLibrary, ParseSplitsDirectoriesFromNames)
{
    struct Case {
        const char *list, *dirs, *names;
    };
    const Case cases[] = {
        {"/usr/fonts/;cmfonts;extra", "/usr/fonts", "cmfonts;extra"},
        {"cmfonts", "", "cmfonts"},
        {";a/;b/;lib.x", ";a;b", "lib.x"},      // an empty element is a directory
        {"/;one", "/", "one"},                   // the root keeps its slash
        {"", "", ""},
    };
    for (const Case &c : cases) {
        char path[64], names[64] = "junk";
        strcpy(path, c.list);
        EXPECT_EQ(fliparse(path, names), path);
        EXPECT_STREQ(path, c.dirs) << c.list;
        EXPECT_STREQ(names, c.names) << c.list;
    }
}

// A document whose fonts come only from a library prints the pixels of
// the PK files the library was made of, at either resolution.
TEST(FontLibrary, ServesFontsAtTwoResolutions)
{
    TempDir t;
    FliWriter w;
    w.size(300, {font("cmr10", "cmr10.300pk"), font("cmbx10", "cmbx10.300pk")});
    w.size(600, {font("cmbx10", "cmbx10.600pk"), font("cmr10", "cmr10.600pk")});
    w.save(t / "cm.fli");
    writefile(t / "trovix.ini", "L " + t.path + "/;cm\n");
    DviWriter d;
    d.pre().bop(1).fontdef(0, "cmr10").fontdef(1, "cmbx10");
    d.push().right(dvi_in(0.5)).down(dvi_in(0.5)).font(0).text("Library fonts").pop();
    d.push().right(dvi_in(0.5)).down(dvi_in(1.0)).font(1).text("in bold").pop();
    d.eop().post();
    d.save(t / "lib.dvi");
    for (int dpi : {300, 600}) {
        SCOPED_TRACE(dpi);
        RunResult r = runtrovix({"-q", "-D", std::to_string(dpi), "-o", t / "lib.ps", t / "lib.dvi"},
                                t.path, {{"TEXPKS", t / "nothing"}, {"TEXFONTS", t / "nothing"}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        std::vector<Pbm> got = renderps(t / "lib.ps", dpi);
        RefOptions o;
        o.dpi = dpi;
        o.pkdir = std::string(TROVIX_TEST_DATA) + "/fonts";
        std::vector<Pbm> want = refrender(t / "lib.dvi", o);
        ASSERT_EQ(got.size(), want.size());
        EXPECT_GT(want[0].count(), 0);
        EXPECT_EQ(pbmdiff(got[0], want[0]), "");
    }
}

// A size stored as 329.5 dpi answers for 330 only; the library named first
// wins; a name with a dot is taken as it is, one without gets ".fli".
TEST(FontLibrary, RoundedSizesAndLibraryOrder)
{
    TempDir t;
    FliWriter a, b;
    a.size(329.5, {font("cmr10", "cmr10.300pk")}).save(t / "first.lib");
    b.size(329.5, {font("cmr10", "cmr10.300pk")});
    b.size(300, {font("cmr10", "cmr10.300pk")});
    b.save(t / "second.fli");
    loadlibraries(t, "first.lib;second");
    FILE *f;
    struct Case {
        unsigned dpi;
        const char *found;      // the name buffer after a hit, or null
    };
    const Case cases[] = {
        {330, "first.lib cmr10 330dpi"},
        {329, nullptr},
        {300, "second.fli cmr10 300dpi"},
    };
    for (const Case &c : cases) {
        resetloadfont();                // no library stream in use
        EXPECT_EQ(searchcapturing("cmr10", c.dpi, &f), "");
        if (!c.found) {
            EXPECT_EQ(f, nullptr) << c.dpi;
            continue;
        }
        ASSERT_NE(f, nullptr) << c.dpi;
        EXPECT_STREQ(name, c.found);
        EXPECT_EQ(flib, 1);
        EXPECT_EQ(getc(f), 247);         // at the font's preamble
    }
    EXPECT_EQ(searchcapturing("CMR10", 330, &f), "");
    EXPECT_EQ(f, nullptr);               // names are compared exactly
    resetflib();
}

// Five libraries: four streams stay open; a hit in the fifth closes the
// least recently used one, and each hit moves its library to the front.
TEST(FontLibrary, FiveLibrariesKeepFourStreams)
{
    TempDir t;
    std::string names;
    for (char c = 'a'; c <= 'e'; c++) {
        FliWriter w;
        w.size(300, {font(std::string("font") + c, "cmr10.300pk")});
        w.save(t / (std::string(1, c) + ".fli"));
        names += std::string(names.empty() ? "" : ";") + c;
    }
    int before = openfiles();
    loadlibraries(t, names);
    EXPECT_EQ(openfiles(), before + 4);
    EXPECT_EQ(openlibraries(), "   a.fli   b.fli   c.fli   d.fli");
    FILE *f;
    struct Step {
        const char *font, *open;
    };
    const Step steps[] = {
        {"fonte", "   e.fli   a.fli   b.fli   c.fli"},     // d was the least recent
        {"fontb", "   b.fli   e.fli   a.fli   c.fli"},
        {"fontd", "   d.fli   b.fli   e.fli   a.fli"},
        {"fontd", "   d.fli   b.fli   e.fli   a.fli"},
    };
    for (const Step &s : steps) {
        searchcapturing(s.font, 300, &f);
        ASSERT_NE(f, nullptr) << s.font;
        EXPECT_EQ(openlibraries(), s.open) << s.font;
        EXPECT_EQ(openfiles(), before + 4) << s.font;
    }
    // A library that has gone away is reported, and leaves no stale slot.
    ASSERT_EQ(remove((t / "c.fli").c_str()), 0);
    resetloadfont();
    std::string err = searchcapturing("fontc", 300, &f);
    EXPECT_EQ(f, nullptr);
    EXPECT_NE(err.find("Can't reopen font library c.fli"), std::string::npos) << err;
    EXPECT_EQ(flib, 0);
    EXPECT_EQ(openlibraries(), "   d.fli   b.fli   e.fli");
    EXPECT_EQ(openfiles(), before + 3);
    searchcapturing("fonta", 300, &f);
    EXPECT_EQ(openlibraries(), "   a.fli   d.fli   b.fli   e.fli");
    resetflib();
    EXPECT_EQ(openfiles(), before);
}

// An entry whose data are not a PK font is reported and the next entry
// of the same name and size is tried.
TEST(FontLibrary, DamagedEntryIsSkipped)
{
    TempDir t;
    FliWriter w;
    FliFont bad{"cmr10", {'n', 'o', 't', ' ', 'p', 'k'}};
    w.size(300, {bad, font("cmr10", "cmr10.300pk")});
    w.save(t / "cm.fli");
    loadlibraries(t, "cm");
    FILE *f;
    std::string err = searchcapturing("cmr10", 300, &f);
    EXPECT_EQ(err, "trovix: cm.fli cmr10 300dpi isn't PK format, ignoring\n");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(getc(f), 247);
    EXPECT_EQ(getc(f), 89);
    resetflib();
}

// A malformed directory ends the run with the library's name, never a
// read past the tables.
TEST(FontLibrary, MalformedDirectoryEndsTheRun)
{
    struct Case {
        const char *name;
        std::function<std::vector<uint8_t>(FliWriter &)> make;
        const char *message;
    };
    auto plain = [](FliWriter &w) { return w.bytes(); };
    const Case cases[] = {
        {"magic", [](FliWriter &w) { auto b = w.bytes(); b[0] = 'X'; return b; },
         "incorrect font library format"},
        {"version", [](FliWriter &w) { w.version = 3; return w.bytes(); },
         "incorrect font library format"},
        {"zero byte", [](FliWriter &w) { auto b = w.bytes(); b[5] = 1; return b; },
         "incorrect font library format"},
        {"more fonts than the file holds", [](FliWriter &w) { w.sizes[0].countdelta = 1; return w.bytes(); },
         "incorrect font library format"},
        {"file count too small", [](FliWriter &w) { w.totaldelta = -1; return w.bytes(); },
         "incorrect font library format"},
        {"name too long", [](FliWriter &w) { w.sizes[0].fonts[0].name = std::string(52, 'n'); return w.bytes(); },
         "incorrect font library format"},
        {"truncated", [](FliWriter &w) { auto b = w.bytes(); b.resize(40); return b; },
         "unexpected eof"},
        {"longest name", [](FliWriter &w) { w.sizes[0].fonts[0].name = std::string(51, 'n'); return w.bytes(); },
         nullptr},
        {"well formed", plain, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        FliWriter w;
        w.size(300, {font("cmr10", "cmr10.300pk"), font("cmbx10", "cmbx10.300pk")});
        std::vector<uint8_t> b = c.make(w);
        writefile(t / "cm.fli", std::string(b.begin(), b.end()));
        writefile(t / "trovix.ini", "L " + t.path + "/;cm\n");
        DviWriter d;
        d.pre().bop(1).fontdef(0, "cmr10").font(0).text("x").eop().post();
        d.save(t / "x.dvi");
        RunResult r = runtrovix({"-q", "-o", t / "x.ps", t / "x.dvi"}, t.path,
                                {{"TEXPKS", t / "nothing"}});
        if (!c.message) {
            EXPECT_EQ(r.status, writtenstatus(r.err)) << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(std::string("! Bad PK file cm.fli: ") + c.message), std::string::npos) << r.err;
    }
}

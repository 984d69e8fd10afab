// The manual page and the README against the program: the page renders
// without warnings, both describe every option the program knows, and an
// installed copy works from wherever it was installed.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "support/dviwriter.h"
#include "support/runner.h"

namespace {

std::string sourcefile(const std::string &name)
{
    return std::string(TROVIX_TEST_DATA) + "/../../" + name;
}

// The option letters of the help text: two columns, a letter at the start
// of each.
std::set<std::string> helpoptions()
{
    RunResult r = runtrovix({"--help"}, TempDir().path);
    std::set<std::string> opts;
    size_t at = 0;
    for (size_t nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1) {
        std::string line = r.out.substr(at, nl - at);
        if (line.size() > 36 && line[1] != ' ') {
            opts.insert(std::string("-") + line[1]);
            if (line[36] != ' ')
                opts.insert(std::string("-") + line[36]);
        }
    }
    opts.insert("--help");
    opts.insert("--version");
    opts.insert("-?");
    return opts;
}

}  // namespace

TEST(Manual, RendersWithoutWarnings)
{
    RunResult r = runcommand("groff -man -ww -z -Tutf8 '" + sourcefile("doc/trovix.1") + "' 2>&1");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
}

// The lines of text that start with prefix (the prefix dropped), or with
// after the line that is prefix.
std::string lines(const std::string &text, const std::string &prefix, bool after)
{
    std::string out;
    bool take = false;
    size_t at = 0;
    for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
        std::string line = text.substr(at, nl - at);
        if (take)
            out += line + "\n";
        take = after && line == prefix;
        if (!after && line.rfind(prefix, 0) == 0)
            out += line + "\n";
    }
    return out;
}

// Whether word stands in text on its own: after a blank or backquote, and
// before a blank, quote, backquote, comma or line end.
bool hasword(const std::string &text, const std::string &word)
{
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        char before = at ? text[at - 1] : ' ';
        char after = at + word.size() < text.size() ? text[at + word.size()] : '\n';
        if (strchr(" `", before) && strchr(" \"`,\n", after))
            return true;
    }
    return false;
}

TEST(Manual, PageAndReadmeDescribeEveryOption)
{
    std::set<std::string> opts = helpoptions();
    ASSERT_EQ(opts.size(), 43u);    // 39 letters, -?, --, --help, --version
    // The items of the page's option list, and the rows of the README's
    // option table.
    std::string items = lines(readfile(sourcefile("doc/trovix.1")), ".TP", true);
    std::string rows = lines(readfile(sourcefile("README.md")), "| `-", false);
    for (const std::string &o : opts) {
        std::string roff;
        for (char c : o)
            roff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_TRUE(hasword(items, roff)) << o << " not in the manual page";
        EXPECT_TRUE(hasword(rows, o)) << o << " not in the README's table";
    }
}

TEST(Manual, InstalledCopyWorks)
{
    TempDir t;
    std::string build = std::string(TROVIX_BINARY);
    build = build.substr(0, build.rfind("/bin/"));
    RunResult r = runcommand("cmake --install '" + build + "' --prefix '" + t.path + "/usr' 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(readfile(t / "usr/share/man/man1/trovix.1"), readfile(sourcefile("doc/trovix.1")));

    DviWriter().pre().bop(1).fontdef(0, "cmr10").font(0).text("Hello").eop().post().save(t / "t.dvi");
    r = runprogram(t / "usr/bin/trovix", {"-q", "t.dvi"}, t.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");                       // metrics, bitmaps and prologue all found
    EXPECT_NE(readfile(t / "t.ps").find("%%BeginProcSet: tex.pro\n"), std::string::npos);
}

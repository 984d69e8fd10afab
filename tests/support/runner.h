// Running the real program, and looking at what a PostScript interpreter
// makes of its output.
#ifndef TROVIX_TESTS_RUNNER_H
#define TROVIX_TESTS_RUNNER_H

#include <string>
#include <utility>
#include <vector>

// A fresh directory under /tmp, removed with its contents at the end.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    std::string operator/(const std::string &file) const { return path + "/" + file; }
};

struct RunResult {
    int status = -1;            // exit code; 128 + signal when killed
    std::string out, err;
};

// Runs trovix with args in directory dir.  The environment is cleared of
// the variables the program reads, HOME is dir, TROVIXTREES and MAKETEXPK
// are empty (no TeX trees, no font generator), and env adds NAME=VALUE
// pairs; a pair {"-NAME", ""} unsets NAME.  input is given as standard
// input.
RunResult runtrovix(const std::vector<std::string> &args, const std::string &dir,
                    const std::vector<std::pair<std::string, std::string>> &env = {},
                    const std::string &input = "");

// The exit status of a run that wrote its document and said err: 2 when
// it reported a font not found, else 0.
int writtenstatus(const std::string &err);

// The same for a copy of the program elsewhere (as installed, say).
RunResult runprogram(const std::string &binary, const std::vector<std::string> &args,
                     const std::string &dir,
                     const std::vector<std::pair<std::string, std::string>> &env = {},
                     const std::string &input = "");

// Runs a shell command line; returns its exit status and output.
RunResult runcommand(const std::string &cmdline, const std::string &input = "");

std::string readfile(const std::string &path);
void writefile(const std::string &path, const std::string &data);
void copyfile_to(const std::string &from, const std::string &to);
std::string testdata(const std::string &name);     // tests/data/name

// One page rendered to a bitmap; 1 is black.
struct Pbm {
    int width = 0, height = 0;
    std::vector<unsigned char> bits;        // one byte per pixel
    bool at(int x, int y) const { return bits[(size_t)y * width + x] != 0; }
    long count() const;                     // black pixels
};

// Reads a raw PBM (P4) file; false when it cannot.
bool readpbm(const std::string &path, Pbm &p);

// "" when two pages carry the same pixels, else where they differ.
std::string pbmdiff(const Pbm &a, const Pbm &b);

// The page turned a quarter counterclockwise, as a landscape page lies on
// portrait paper: its top edge along the paper's left edge.
Pbm rotateleft(const Pbm &p);

// Renders every page of a PostScript file with Ghostscript at dpi (and
// vdpi, when not 0); gserr receives what Ghostscript printed.
std::vector<Pbm> renderps(const std::string &psfile, int dpi, int vdpi = 0,
                          std::string *gserr = nullptr);

// One page rendered in colour: three bytes per pixel, red, green, blue.
struct Ppm {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char *at(int x, int y) const { return &rgb[((size_t)y * width + x) * 3]; }
};

// Renders every page of a PostScript file in colour with Ghostscript.
std::vector<Ppm> renderppm(const std::string &psfile, int dpi, std::string *gserr = nullptr);

#endif

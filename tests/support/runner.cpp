/*
 * Runs programs as child processes with their streams captured, and turns what Ghostscript renders
 * into bitmaps that tests can count, rotate and compare. The run functions end in runchild, which
 * forks, feeds and drains the pipes, then reaps the child. The two render functions go through
 * runcommand, have pages written into a temporary directory, and load them into memory before that
 * directory is removed. The first run leaves SIGPIPE ignored for the rest of the test process.
 */
#include "support/runner.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

TempDir::TempDir()
{
    // A writable array, since mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/trovix-test-XXXXXX";
    if (!mkdtemp(tmpl))
        throw std::runtime_error("mkdtemp failed");
    path = tmpl;
}

TempDir::~TempDir()
{
    // With an error code remove_all reports failure instead of throwing; an exception leaving a
    // destructor would end the process.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

// The closing nullptr ends the loop over each list. MAKETEXPK is in both lists: unset first, then
// set to the empty string, so the child sees it as present but empty.
static const char *const cleared[] = {
    "PRINTER", "TEXCONFIG", "TEXFONTS", "VFFONTS", "TEXPICTS", "TEXINPUTS",
    "TROVIXHEADERS", "TEXPKS", "TEXPACKED", "PKFONTS", "MAKETEXPK", "TEXMFHOME", nullptr
};

// The machine's TeX trees and font generator stay out of a test's run
// unless the test names them.
static const char *const emptied[] = {"TROVIXTREES", "MAKETEXPK", nullptr};

// Forks, wires the three standard streams through pipes, and collects the
// child's output while feeding its input, so neither side can block.
static RunResult runchild(const std::vector<std::string> &argv, const std::string &dir,
                          const std::vector<std::pair<std::string, std::string>> &env,
                          const std::string &input, bool throughshell)
{
    // In each pair [0] is the reading end and [1] the writing end; the parent writes to in and
    // reads from out and err.
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err))
        throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The copies on 0, 1 and 2 remain. A child still holding in[1] would never see the end of
        // its own input.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        // Shell commands keep the caller's environment, PATH included, so that the shell can find
        // gs.
        if (!throughshell) {
            for (int i = 0; cleared[i]; i++)
                unsetenv(cleared[i]);
            for (int i = 0; emptied[i]; i++)
                setenv(emptied[i], "", 1);
            setenv("HOME", dir.c_str(), 1);
            // The machine's paper stays out of the tests: a test may
            // write dir/papersize, or set PAPERSIZE.
            unsetenv("PAPERSIZE");
            setenv("PAPERCONF", (dir + "/papersize").c_str(), 1);
        }
        // Applied last, so a test's pairs win over the settings above.
        for (auto &kv : env) {
            if (kv.first[0] == '-')
                unsetenv(kv.first.c_str() + 1);
            else
                setenv(kv.first.c_str(), kv.second.c_str(), 1);
        }
        // The directory changes before execv, so a relative program path is resolved against dir.
        // _exit leaves out the exit handlers and buffered output inherited from the test process.
        if (!dir.empty() && chdir(dir.c_str()) != 0)
            _exit(126);
        std::vector<char *> args;
        for (auto &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    // While the parent held a writing end of out or err, read would never report the end and the
    // loop below would not finish.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // A child may exit without reading its input. Writing to it then fails with an error, which
    // closes the pipe below, instead of killing the tests.
    signal(SIGPIPE, SIG_IGN);
    RunResult r;
    size_t fed = 0;
    // With nothing to send, closing now gives the child an immediate end of file.
    if (input.empty()) {
        close(in[1]);
        in[1] = -1;
    }
    // A descriptor of -1 marks a finished stream; the loop ends when all three are finished.
    while (true) {
        struct pollfd fds[3];
        int n = 0;
        if (out[0] >= 0) fds[n++] = {out[0], POLLIN, 0};
        if (err[0] >= 0) fds[n++] = {err[0], POLLIN, 0};
        if (in[1] >= 0) fds[n++] = {in[1], POLLOUT, 0};
        if (n == 0)
            break;
        if (poll(fds, n, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < n; i++) {
            // Hangups and errors are reported here too, unasked; the read or write that follows
            // then ends the stream.
            if (!fds[i].revents)
                continue;
            int fd = fds[i].fd;
            if (fd == in[1]) {
                ssize_t k = write(fd, input.data() + fed, input.size() - fed);
                if (k > 0)
                    fed += (size_t)k;
                // Closing after the last byte is what tells the child that its input is complete.
                if (k <= 0 || fed == input.size()) {
                    close(in[1]);
                    in[1] = -1;
                }
                continue;
            }
            char buf[65536];
            ssize_t k = read(fd, buf, sizeof buf);
            std::string &dst = fd == out[0] ? r.out : r.err;
            if (k > 0) {
                dst.append(buf, (size_t)k);
            } else {
                close(fd);
                if (fd == out[0]) out[0] = -1; else err[0] = -1;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // An exit code of 2 stays 2; death by signal 11 gives 128 + 11 = 139.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

RunResult runprogram(const std::string &binary, const std::vector<std::string> &args,
                     const std::string &dir,
                     const std::vector<std::pair<std::string, std::string>> &env,
                     const std::string &input)
{
    std::vector<std::string> argv{binary};
    argv.insert(argv.end(), args.begin(), args.end());
    return runchild(argv, dir, env, input, false);
}

RunResult runtrovix(const std::vector<std::string> &args, const std::string &dir,
                    const std::vector<std::pair<std::string, std::string>> &env,
                    const std::string &input)
{
    return runprogram(TROVIX_BINARY, args, dir, env, input);
}

// The empty dir means no chdir, so relative paths in cmdline start from the tests' own directory.
RunResult runcommand(const std::string &cmdline, const std::string &input)
{
    return runchild({"/bin/sh", "-c", cmdline}, "", {}, input, true);
}

// Depends on the exact wording of the program's message, so the two must change together.
int writtenstatus(const std::string &err)
{
    return err.find(" not found, characters will be left blank.") == std::string::npos ? 0 : 2;
}

std::string readfile(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        throw std::runtime_error("cannot read " + path);
    std::string s;
    char buf[65536];
    size_t k;
    while ((k = fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, k);
    fclose(f);
    return s;
}

void writefile(const std::string &path, const std::string &data)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot write " + path);
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
}

// The source is read in full before the target is opened, so an unreadable source throws and
// leaves the target untouched.
void copyfile_to(const std::string &from, const std::string &to)
{
    writefile(to, readfile(from));
}

std::string testdata(const std::string &name)
{
    return std::string(TROVIX_TEST_DATA) + "/" + name;
}

long Pbm::count() const
{
    long n = 0;
    for (unsigned char b : bits)
        n += b != 0;
    return n;
}

std::string pbmdiff(const Pbm &a, const Pbm &b)
{
    if (a.width != b.width || a.height != b.height)
        return "size " + std::to_string(a.width) + "x" + std::to_string(a.height) + " vs " +
               std::to_string(b.width) + "x" + std::to_string(b.height);
    long n = 0;
    size_t first = 0;
    // n++ runs just for differing pixels, so first keeps the earliest one. With width 100, index
    // 250 is reported as (50,2).
    for (size_t i = 0; i < a.bits.size(); i++)
        if (a.bits[i] != b.bits[i] && n++ == 0)
            first = i;
    if (n == 0)
        return "";
    return std::to_string(n) + " pixels differ, first at (" + std::to_string(first % a.width) +
           "," + std::to_string(first / a.width) + ")";
}

Pbm rotateleft(const Pbm &p)
{
    Pbm r;
    r.width = p.height;
    r.height = p.width;
    r.bits.assign(p.bits.size(), 0);
    // Pixel (x,y) moves to column y of row width-1-x. On a page 3 wide and 2 high, the top right
    // pixel (2,0) lands at (0,0) and the top left one at (0,2).
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++)
            r.bits[(size_t)(p.width - 1 - x) * r.width + y] = p.bits[(size_t)y * p.width + x];
    return r;
}

// Opens a raw Netpbm file of the given kind ("P4", "P6") and reads the n
// numbers of its header, comments skipped; null when it is not one.
static FILE *opennetpbm(const std::string &path, const char *kind, int n, int *vals)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return nullptr;
    char magic[3] = {0};
    int c, got = 0;
    if (fscanf(f, "%2s", magic) == 1 && strcmp(magic, kind) == 0) {
        while (got < n && (c = fgetc(f)) != EOF) {
            if (c == '#') {
                while ((c = fgetc(f)) != EOF && c != '\n') {}
            } else if (c >= '0' && c <= '9') {
                // The digit goes back so that fscanf reads the whole number; blanks between
                // numbers fall through and are skipped.
                ungetc(c, f);
                if (fscanf(f, "%d", &vals[got]) != 1)
                    break;
                got++;
            }
        }
    }
    // Also catches a wrong magic, which leaves got at 0.
    if (got < n) {
        fclose(f);
        return nullptr;
    }
    // Left unread, it would be taken for the first byte of pixels.
    fgetc(f);   // the single blank after the last number
    return f;
}

// Reads a raw PBM (P4) file.
bool readpbm(const std::string &path, Pbm &p)
{
    int vals[2];
    FILE *f = opennetpbm(path, "P4", 2, vals);
    if (!f)
        return false;
    p.width = vals[0];
    p.height = vals[1];
    // Rows are padded to whole bytes: a width of 10 takes 2.
    int rowbytes = (p.width + 7) / 8;
    std::vector<unsigned char> row(rowbytes);
    p.bits.assign((size_t)p.width * p.height, 0);
    for (int y = 0; y < p.height; y++) {
        if (fread(row.data(), 1, rowbytes, f) != (size_t)rowbytes)
            break;
        // The highest bit is the leftmost pixel: x = 10 is bit 5 of the second byte.
        for (int x = 0; x < p.width; x++)
            p.bits[(size_t)y * p.width + x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
    fclose(f);
    return true;
}

std::vector<Pbm> renderps(const std::string &psfile, int dpi, int vdpi, std::string *gserr)
{
    TempDir t;
    std::string res = std::to_string(dpi);
    // Gives "300" or "300x600"; a single number serves both directions.
    if (vdpi)
        res += "x" + std::to_string(vdpi);
    // Ghostscript replaces %d with the page number, from 1. The exit status is not looked at: a
    // failed run shows as absent pages and in gserr.
    RunResult r = runcommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pbmraw -r" + res +
                             " -sOutputFile=" + t.path + "/page-%d.pbm '" + psfile + "' 2>&1");
    if (gserr)
        *gserr = r.out + r.err;
    std::vector<Pbm> pages;
    // The first page that cannot be read ends the list.
    for (int i = 1;; i++) {
        Pbm p;
        if (!readpbm(t.path + "/page-" + std::to_string(i) + ".pbm", p))
            break;
        pages.push_back(std::move(p));
    }
    return pages;
}

// Reads a raw PPM (P6) file with 8-bit samples.
static bool readppm(const std::string &path, Ppm &p)
{
    int vals[3];
    FILE *f = opennetpbm(path, "P6", 3, vals);
    if (!f)
        return false;
    p.width = vals[0];
    p.height = vals[1];
    p.rgb.assign((size_t)p.width * p.height * 3, 0);
    size_t n = fread(p.rgb.data(), 1, p.rgb.size(), f);
    fclose(f);
    // A maximum of 255 means one byte per sample, as Ppm::at expects. Unlike readpbm, this refuses
    // a file with too few pixels.
    return vals[2] == 255 && n == p.rgb.size();
}

std::vector<Ppm> renderppm(const std::string &psfile, int dpi, std::string *gserr)
{
    TempDir t;
    RunResult r = runcommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r" +
                             std::to_string(dpi) + " -sOutputFile=" + t.path +
                             "/page-%d.ppm '" + psfile + "' 2>&1");
    if (gserr)
        *gserr = r.out + r.err;
    std::vector<Ppm> pages;
    for (int i = 1;; i++) {
        Ppm p;
        if (!readppm(t.path + "/page-" + std::to_string(i) + ".ppm", p))
            break;
        pages.push_back(std::move(p));
    }
    return pages;
}

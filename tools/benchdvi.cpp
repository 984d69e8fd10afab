// Helpers of the benchmark (tools/bench.sh).
//
//   benchdvi out.dvi [pages]          writes a DVI file of many pages: each
//                                     has forty lines of words in cmr10,
//                                     cmbx10 and cmti10, and a few rules
//   benchdvi --cut in.dvi pages out.dvi
//                                     the first pages of a DVI file, found
//                                     through the chain of bop pointers
//   benchdvi --floor in.dvi bytes scratch
//                                     the io floor: the CPU seconds it takes
//                                     to read in.dvi and to write as many
//                                     bytes as a conversion wrote, through
//                                     64 KB blocks, and a byte at a time
//                                     through stdio (means of five runs)
//   benchdvi --time command...       runs the command; its CPU seconds
//                                     (user and system) and peak memory
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "support/dviwriter.h"

static int synthetic(const char *out, int pages)
{
    const char *words[] = {"Every", "morning", "the", "printer", "woke", "before",
                           "town", "and", "waited", "for", "first", "sheet."};
    DviWriter d;
    d.pre(1000, " benchmark");
    unsigned seed = 1;
    for (int p = 1; p <= pages; p++) {
        d.bop(p);
        if (p == 1) {
            d.fontdef(0, "cmr10").fontdef(1, "cmbx10").fontdef(2, "cmti10");
        }
        d.font(0);
        for (int line = 0; line < 40; line++) {
            d.push().down(dvi_pt(12) * (line + 1));
            for (int k = 0; k < 10; k++) {
                seed = seed * 1103515245 + 12345;
                int f = (seed >> 16) % 10 == 0 ? 1 + (seed >> 20) % 2 : 0;
                d.font(f).text(words[(seed >> 8) % 12]).right(dvi_pt(3.33));
            }
            d.pop();
        }
        d.push().down(dvi_pt(500)).rule(dvi_pt(0.4), dvi_in(4.5)).pop();
        d.push().right(dvi_in(2)).down(dvi_pt(510)).rule(dvi_pt(5), dvi_pt(5)).pop();
        d.eop();
    }
    d.post();
    d.save(out);
    return 0;
}

static std::vector<unsigned char> slurp(const char *name)
{
    std::vector<unsigned char> v;
    FILE *f = fopen(name, "rb");
    if (!f) {
        perror(name);
        exit(2);
    }
    unsigned char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        v.insert(v.end(), buf, buf + n);
    fclose(f);
    return v;
}

static long quad(const std::vector<unsigned char> &v, size_t at)
{
    if (at + 4 > v.size()) {
        fprintf(stderr, "benchdvi: not a DVI file with a postamble\n");
        exit(2);
    }
    return (long)(int32_t)((uint32_t)v[at] << 24 | v[at + 1] << 16 | v[at + 2] << 8 | v[at + 3]);
}

// Cuts after the last page kept; a post command ends the pages.
static int cut(const char *in, int pages, const char *out)
{
    std::vector<unsigned char> v = slurp(in);
    size_t e = v.size();
    while (e > 0 && v[e - 1] == 223)
        e--;
    long post = quad(v, e - 5);
    std::vector<long> bops;
    for (long p = quad(v, (size_t)post + 1); p >= 0; p = quad(v, (size_t)p + 41))
        bops.insert(bops.begin(), p);
    if (pages >= (int)bops.size()) {
        fprintf(stderr, "benchdvi: %s has only %d pages\n", in, (int)bops.size());
        return 2;
    }
    FILE *f = fopen(out, "wb");
    fwrite(v.data(), 1, (size_t)bops[pages], f);
    putc(248, f);
    fclose(f);
    return 0;
}

static double cpuseconds(void)
{
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 +
           u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

static void blockcopy(const char *in, long bytes, const char *scratch)
{
    static char buf[65536];
    memset(buf, 'x', sizeof buf);
    FILE *f = fopen(in, "rb");
    while (fread(buf, 1, sizeof buf, f) > 0)
        ;
    fclose(f);
    FILE *o = fopen(scratch, "wb");
    for (long left = bytes; left > 0; left -= (long)sizeof buf)
        fwrite(buf, 1, left < (long)sizeof buf ? (size_t)left : sizeof buf, o);
    fclose(o);
}

static void bytecopy(const char *in, long bytes, const char *scratch)
{
    FILE *f = fopen(in, "rb");
    unsigned sum = 0;
    for (int c; (c = getc(f)) != EOF;)
        sum += (unsigned)c;
    fclose(f);
    FILE *o = fopen(scratch, "wb");
    for (long i = 0; i < bytes; i++)
        putc((int)('a' + (sum + i) % 26), o);
    fclose(o);
}

static int iofloor(const char *in, long bytes, const char *scratch)
{
    const int runs = 5;
    double start = cpuseconds();
    for (int r = 0; r < runs; r++)
        blockcopy(in, bytes, scratch);
    double middle = cpuseconds();
    for (int r = 0; r < runs; r++)
        bytecopy(in, bytes, scratch);
    printf("%.4f %.4f\n", (middle - start) / runs, (cpuseconds() - middle) / runs);
    remove(scratch);
    return 0;
}

static int timed(char **argv)
{
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv);
        perror(argv[0]);
        _exit(127);
    }
    int status;
    struct rusage u;
    if (pid < 0 || wait4(pid, &status, 0, &u) < 0) {
        perror("benchdvi");
        return 2;
    }
    printf("%.4f %ld\n", u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 +
                             u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6,
           u.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

int main(int argc, char **argv)
{
    if (argc == 5 && strcmp(argv[1], "--cut") == 0)
        return cut(argv[2], atoi(argv[3]), argv[4]);
    if (argc > 2 && strcmp(argv[1], "--time") == 0)
        return timed(argv + 2);
    if (argc == 5 && strcmp(argv[1], "--floor") == 0)
        return iofloor(argv[2], atol(argv[3]), argv[4]);
    if (argc < 2 || argv[1][0] == '-') {
        fprintf(stderr, "usage: benchdvi out.dvi [pages]\n"
                        "       benchdvi --cut in.dvi pages out.dvi\n"
                        "       benchdvi --floor in.dvi bytes scratch\n"
                        "       benchdvi --time command...\n");
        return 2;
    }
    return synthetic(argv[1], argc > 2 ? atoi(argv[2]) : 1000);
}

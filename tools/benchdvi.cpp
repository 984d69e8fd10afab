// Writes a DVI file of many pages for the benchmark: each page has forty
// lines of words in cmr10, cmbx10 and cmti10, and a few rules.
#include <cstdio>
#include <cstdlib>
#include <string>
#include "support/dviwriter.h"

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: benchdvi out.dvi [pages]\n");
        return 2;
    }
    int pages = argc > 2 ? atoi(argv[2]) : 1000;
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
    d.save(argv[1]);
    return 0;
}

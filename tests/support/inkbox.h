// The ink of a region of a printed page: its first and last column and
// row, and how many pixels it has.
#ifndef TROVIX_TESTS_INKBOX_H
#define TROVIX_TESTS_INKBOX_H

#include <algorithm>

struct Box {
    int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
    long n = 0;
};

// ink(page, x, y) tells an inked pixel; x1 and y1 < 0 mean the page's edge.
template <class Page, class Pred>
Box inkof(const Page &p, Pred ink, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1)
{
    Box b;
    if (x1 < 0) x1 = p.width;
    if (y1 < 0) y1 = p.height;
    for (int y = y0; y < y1 && y < p.height; y++)
        for (int x = x0; x < x1 && x < p.width; x++) {
            if (!ink(p, x, y))
                continue;
            if (b.n++ == 0) {
                b.x0 = b.x1 = x;
                b.y0 = b.y1 = y;
            }
            b.x0 = std::min(b.x0, x);
            b.x1 = std::max(b.x1, x);
            b.y0 = std::min(b.y0, y);
            b.y1 = std::max(b.y1, y);
        }
    return b;
}

#endif

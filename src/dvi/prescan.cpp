// The prescan: reads the preamble, selects the pages, and cuts the selected
// pages into sections whose fonts fit into the printer's memory together.
#include "dvi/pprescan.h"
#include "dvi/prescan.h"
#include "dvi/dviinput.h"
#include "dvi/fontdef.h"
#include "dvi/scalewidth.h"
#include "dvi/scanpage.h"
#include "dvi/skippage.h"
#include "run/trovix.h"
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

static int32_t pagesselected;          // in all sections
int32_t mag;
int32_t fsizetol;
int32_t num, den;
double conv, vconv, alpha;
char preamblecomment[256];
int32_t pagenum, pagecount;
int32_t firstmatch = -1, lastmatch = -1;
sectionrec *sections;

enum { SECTIONRESERVE = 30000, MINFONTMEM = 1000, MAXSECPAGES = 65535 };

// The prescan's own counts for the page selection.
static pagecounts counts = {&firstmatch, &lastmatch, 0};

void resetprescan(void)
{
    num = den = 0;
    mag = 0;
    fsizetol = 0;
    pagesselected = 0;
    conv = vconv = alpha = 0;
    preamblecomment[0] = 0;
    pagenum = pagecount = 0;
    firstmatch = lastmatch = -1;
    sections = nullptr;
    counts.position = 0;
}

// The magnification of the run: the file's, or -x's, or the file's times
// -y's factor.
static int32_t runmag(int32_t filemag)
{
    if (overridemag == 1)
        return magoption;
    if (overridemag == -1)
        return (int32_t)(((int64_t)filemag * magoption + 500) / 1000);
    return filemag;
}

void setunits(int32_t n, int32_t d, int32_t m)
{
    num = n;
    den = d;
    mag = m;
    double h = (double)num * actualdpi * mag / ((double)den * 254000000.0);
    double v = (double)num * vactualdpi * mag / ((double)den * 254000000.0);
    setconversions(h, v, ((double)den / 7227.0 / 1048576.0) * (25400000.0 / (double)num),
                   toint32(1.0 + std::trunc(actualdpi / (72270.0 * h))));
}

void setconversions(double h, double v, double fixtodvi, int32_t tolerance)
{
    conv = h;
    vconv = v;
    alpha = fixtodvi;
    fsizetol = tolerance;
}

void readpreamble(void)
{
    if (dvibyte() != PRE)
        fatal("! Bad DVI file: first byte not preamble");
    if (dvibyte() != 2)
        fatal("! Bad DVI file: id byte not 2");
    int32_t n = signedquad();
    int32_t d = signedquad();
    int32_t m = runmag(signedquad());
    // Every conversion divides by these.
    if (n <= 0 || d <= 0)
        fatal("! Bad DVI file: units not positive");
    if (m <= 0)
        fatal("! Bad DVI file: magnification not positive");
    setunits(n, d, m);
    int k = dvibyte();
    if (pprescan) {
        skipover(k);
        return;
    }
    for (int i = 0; i < k; i++)
        preamblecomment[i] = (char)dvibyte();
    preamblecomment[k] = 0;
    if (!quiet)
        fprintf(stderr, "'%s' -> %s\n", preamblecomment, oname ? oname : "");
}

// The counts of the page-selection options.  `number' is the first count,
// or the page's position in the file with abspage.
static int32_t selectnumber(const pagecounts *pc)
{
    return abspage ? pc->position : pagenum;
}

static int matchesfirst(const pagecounts *pc)
{
    return notfirst && selectnumber(pc) == firstpage;
}

static int matcheslast(const pagecounts *pc)
{
    return notlast && selectnumber(pc) == lastpage;
}

int32_t selectedpages(void)
{
    return pagesselected;
}

void readcount0(void)
{
    pagenum = signedquad();
}

int32_t nextbop(int cmd, pagecounts *pc)
{
    if (cmd != BOP)
        fatal("! Bad DVI file: expected bop");
    int32_t pos = (int32_t)dvitell();
    if (debug_flag & D_PAGE)
        fprintf(stderr, "bop at %ld\n", (long)pos);
    readcount0();
    pc->position++;
    return pos;
}

int32_t skiptofirstpage(pagecounts *pc)
{
    for (;;) {
        int cmd = skipnop();
        if (cmd == POST)
            fatal("! End of document before first specified page");
        int32_t pos = nextbop(cmd, pc);
        if (matchesfirst(pc))
            ++*pc->firstmatch;
        if (matcheslast(pc))
            ++*pc->lastmatch;
        if (notfirst && (selectnumber(pc) != firstpage || *pc->firstmatch != firstseq)) {
            skippage();
            continue;
        }
        if (matcheslast(pc))
            --*pc->lastmatch;           // counted again when accepted
        return pos;
    }
}

int lastselected(pagecounts *pc)
{
    return matcheslast(pc) && ++*pc->lastmatch == lastseq;
}

static void startsection(void)
{
    for (fontdesc *f = fonthead; f; f = f->next) {
        f->psfontnum = 0;
        if (f->loadstate == LS_REAL)
            for (int c = 0; c < 256; c++)
                f->chars[c].flags &= CH_KEEP;
    }
    takemarks(false);
    opensectionmemory(swmem - SECTIONRESERVE);
    if (fontmem <= MINFONTMEM)
        fatal("! Too little VM in printer");
    pagecount = 0;
}

// The page's marks become the section's.  They are taken from the list
// of marks rather than from all 256 characters of every font.
static void acceptpage(void)
{
    for (fontdesc *f = fonthead; f; f = f->next)
        if (f->loadstate == LS_REAL && (f->inclflag & 4))
            f->inclflag = 2;
    takemarks(true);
}

static int sectionfontused(const fontdesc *f)
{
    return f->loadstate == LS_REAL && f->psfontnum != 0;
}

// The positions of the accepted pages, one list per section.  Reverse
// order walks them backwards instead of trusting each page's pointer to
// the one before it, which a damaged file may get wrong.  (A deque: the
// lists stay where they are while more are added.)
static std::deque<std::vector<int32_t>> pagelists;
static std::vector<int32_t> sectionpages;

static sectionrec *makesection(int32_t startpos)
{
    int nfonts = 0;
    for (fontdesc *f = fonthead; f; f = f->next)
        nfonts += sectionfontused(f);
    sectionrec *s = (sectionrec *)mymalloc((int32_t)sizeof(sectionrec));
    s->startpos = startpos;
    s->next = nullptr;
    s->npages = (uint16_t)pagecount;
    pagelists.push_back(std::move(sectionpages));
    sectionpages.clear();
    s->pagepos = pagelists.back().data();
    s->fontuse = (sectionfont *)mymalloc(
        (int32_t)((nfonts + 1) * (int64_t)sizeof(sectionfont)));
    sectionfont *sf = s->fontuse;
    for (fontdesc *f = fonthead; f; f = f->next) {
        if (!sectionfontused(f))
            continue;
        memset(sf, 0, sizeof(*sf));
        sf->font = f;
        sf->inclused = f->inclflag & 2;
        f->inclflag = 0;
        for (int c = 0; c < 256; c++)
            if (f->chars[c].flags & CH_SECTION)
                sf->usedchars[c >> 4] |= (uint16_t)(0x8000 >> (c & 15));
        sf++;
    }
    memset(sf, 0, sizeof(*sf));
    return s;
}

void prescanpages(void)
{
    readpreamble();
    counts.position = 0;
    int32_t pagepos = skiptofirstpage(&counts);
    int cmd = BOP;

    sectionrec **tail = &sections;
    while (*tail)
        tail = &(*tail)->next;

    int32_t pagesleft = maxpages;
    while (pagesleft > 0 && cmd != POST) {
        startsection();
        sectionpages.clear();
        dviseek(pagepos);
        readcount0();
        skipover(40);
        int32_t secstart = pagepos;
        int64_t memused = 0;
        while (pagesleft > 0) {
            int r = scanpage();
            if (r == 0)
                break;                  // this page opens the next section
            memused = (int64_t)swmem - fontmem - SECTIONRESERVE;
            if (lastselected(&counts))
                pagesleft = -1;         // the last page to convert
            if (reverse)
                secstart = pagepos;
            sectionpages.push_back(pagepos);
            pagecount++;
            pagesleft--;
            acceptpage();
            cmd = skipnop();
            if (cmd == POST)
                break;
            pagepos = nextbop(cmd, &counts);
            skipover(40);
            if (r == 2 || (maxsecsize != 0 && pagecount >= maxsecsize))
                break;
            if (pagecount >= MAXSECPAGES)
                break;                  // npages is 16 bits wide
        }
        if (pagecount == 0)
            continue;
        pagesselected += pagecount;
        sectionrec *s = makesection(secstart);
        if (reverse) {
            s->next = sections;
            sections = s;
        } else {
            *tail = s;
            tail = &s->next;
        }
        if (debug_flag & D_PAGE)
            fprintf(stderr, "Have a section: %ld pages at %ld fontmem %ld\n",
                    (long)pagecount, (long)secstart, (long)memused);
    }
}

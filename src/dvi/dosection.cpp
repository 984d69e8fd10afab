// Writing one section: its opening, the download of its fonts, and its
// pages, each as often as the copy counts ask.  Pages are read again from
// the DVI file for every copy; nothing of a page is kept in memory.
#include "dvi/dosection.h"

#include <cstdio>

#include "dvi/dopage.h"
#include "dvi/dviinput.h"
#include "dvi/fontdef.h"
#include "dvi/prescan.h"
#include "fonts/download.h"
#include "fonts/loadfont.h"
#include "output/finclude.h"
#include "output/output.h"
#include "output/papersiz.h"
#include "output/pronames.h"
#include "run/trovix.h"

static int psfont;              // the next PostScript font number to give

void resetdosection(void)
{
    psfont = 0;
}

static void opensection(void)
{
    if (multiplesects) {
        setup();
    } else {
        cmdout(PRO_DICT);
        cmdout(PRO_BEGIN);
    }
    if (isepsf)
        cmdout(PRO_EPSF);
    numout(hpapersize);
    numout(vpapersize);
    numout(mag);
    numout(actualdpi);
    numout(vactualdpi);
    nameout(fulliname ? fulliname : "");
    cmdout(PRO_START);
    if (multiplesects)
        cmdout(PRO_BOS);
}

static void downloadfonts(sectionrec *s)
{
    // Character records are allocated from the raster pool by the
    // encoder; keep its next allocation at an even address.
    alignraster();
    psfont = 1;
    for (sectionfont *fu = s->fontuse; fu && fu->font; fu++) {
        // A font's number in the section is kept in 16 bits.
        if (psfont > MAXSECTIONFONTS)
            fatal("! more than %d fonts in one section", MAXSECTIONFONTS);
        if (fu->inclused)
            fu->font->inclflag = 1;
        download(fu, psfont++);
    }
    if (!multiplesects) {
        cmdout(PRO_END);
        setup();
    } else {
        fonttableout();         // setup came before the fonts were known
    }
    for (sectionfont *fu = s->fontuse; fu && fu->font; fu++)
        fu->font->inclflag = 0;
}

static void closesection(void)
{
    if (!multiplesects) {
        if (!disablecomments) {
            newline();
            fputs("%%Trailer\n", outstream());
        }
    } else {
        if (!disablecomments) {
            newline();
            fputs("%TROVIXSectionTrailer\n", outstream());
        }
        cmdout(PRO_EOS);
    }
    cmdout(PRO_END);
    if (multiplesects && !disablecomments) {
        newline();
        fputs("%TROVIXEndSection\n", outstream());
        wroteline();
    }
}

static void pagemark(void)
{
    int n = 1;
    for (int32_t m = pagenum / 10; m != 0; m /= 10)
        n++;
    if (pagenum < 0)
        n++;
    if (pagecopies < 20)
        n += pagecopies - 1;
    progressroom(n);
    progresswritten(n + 1);
    fprintf(stderr, "[%ld", (long)pagenum);
    fflush(stderr);
}

// One page, its copies and its progress marks.  In reverse order the page
// is found at p, the position the prescan recorded for it.
static void writepage(int32_t p)
{
    if (reverse)
        dviseek(p);
    readcount0();
    if (!quiet)
        pagemark();
    skipover(40);
    long pagestart = 0;
    for (int copy = 0; copy < pagecopies; copy++) {
        if (copy == 0) {
            if (pagecopies > 1)
                pagestart = dvitell();
        } else {
            dviseek(pagestart);
            if (!quiet) {
                progressroom(1);
                fputc('.', stderr);
                fflush(stderr);
                progresswritten(1);
            }
        }
        dopage();
    }
    if (!quiet) {
        fputs("] ", stderr);
        fflush(stderr);
        progresswritten(2);
    }
    if (!reverse)
        skipnop();
}

void dosection(sectionrec *s, int c)
{
    opensection();
    downloadfonts(s);
    startwalk();                // the pages come from the file
    for (int i = 0; i < c; i++) {
        if (!reverse)
            dviseek(s->startpos);
        for (unsigned k = s->npages; k-- > 0;)
            writepage(reverse ? s->pagepos[k] : 0);
    }
    closesection();
}

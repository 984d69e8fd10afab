// Colour specials.  Colours nest: a push saves the colour in force, a pop
// returns to the one below.  Pages may be written in any order, selected or
// repeated, so the prescan, which meets the pages in document order,
// records for each page the stack as the page begins and the page's
// background; the renderer restores that record at every page it writes.
//
// The stack is one text: each entry is a line end followed by the colour
// exactly as the special wrote it.
#include "specials/color.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "dvi/dviinput.h"
#include "dvi/prescan.h"
#include "output/output.h"
#include "run/textscan.h"
#include "run/trovix.h"

enum { CSTACKSIZE = 3000, CSTACKLIMIT = CSTACKSIZE - 3, MAXBACKGROUND = 120, COLORHASH = 89 };

static char cstack[CSTACKSIZE] = "\nBlack";
static char *csp = cstack + 6;          // the stack text's terminating zero

struct pagecolor {
    pagecolor *next;
    int32_t loc;                        // DVI position of the page's start
    char *bg;                           // the background, behind the stack
    char stack[1];                      // stack text, then room for bg
};
static pagecolor *colorhash[COLORHASH];
static char *bg;                        // background of the current page

static const char bottom[] = "\nBlack";

// Colours color.pro does not define are told once each.
static std::set<std::string> warnedcolors;

static void setstack(const char *text)
{
    size_t n = strlen(text);
    memcpy(cstack, text, n + 1);
    csp = cstack + n;
}

void resetcolor(void)
{
    for (pagecolor *&head : colorhash) {
        while (head) {
            pagecolor *next = head->next;
            free(head);
            head = next;
        }
    }
    setstack(bottom);
    bg = nullptr;
    warnedcolors.clear();
}

void initcolor(void)
{
    resetcolor();
}

// The procedures color.pro defines: the models, joined to "TeXcolor",
// and the named colours.
static const char *const knownprocs[] = {
    "TeXcolorrgb", "TeXcolorcmyk", "TeXcolorgray", "TeXcolorhsb",
    "GreenYellow", "Yellow", "Goldenrod", "Dandelion", "Apricot", "Peach",
    "Melon", "YellowOrange", "Orange", "BurntOrange", "Bittersweet",
    "RedOrange", "Mahogany", "Maroon", "BrickRed", "Red", "OrangeRed",
    "RubineRed", "WildStrawberry", "Salmon", "CarnationPink", "Magenta",
    "VioletRed", "Rhodamine", "Mulberry", "RedViolet", "Fuchsia", "Lavender",
    "Thistle", "Orchid", "DarkOrchid", "Purple", "Plum", "Violet",
    "RoyalPurple", "BlueViolet", "Periwinkle", "CadetBlue", "CornflowerBlue",
    "MidnightBlue", "NavyBlue", "RoyalBlue", "Blue", "Cerulean", "Cyan",
    "ProcessBlue", "SkyBlue", "Turquoise", "TealBlue", "Aquamarine",
    "BlueGreen", "Emerald", "JungleGreen", "SeaGreen", "Green", "ForestGreen",
    "PineGreen", "LimeGreen", "YellowGreen", "SpringGreen", "OliveGreen",
    "RawSienna", "Sepia", "Brown", "Tan", "Gray", "Black", "White",
};

static bool knownproc(const std::string &name)
{
    for (const char *k : knownprocs)
        if (name == k)
            return true;
    return false;
}

// A word PostScript reads as a name: a letter first, no delimiter.
static bool isname(const std::string &w)
{
    if (w.empty() || !((w[0] >= 'A' && w[0] <= 'Z') || (w[0] >= 'a' && w[0] <= 'z')))
        return false;
    return w.find_first_of("()<>[]{}/%") == std::string::npos;
}

static void unknowncolor(const std::string &what, bool dropped)
{
    if (!warnedcolors.insert(what).second)
        return;
    if (dropped)
        warning("Unknown color %s; ignored", what.c_str());
    else
        warning("Unknown color %s; left as it is unless the document defines it", what.c_str());
}

// The colour as page code, "args proc" (args may be empty); to paint
// the page with it, inside "gsave" and "clippath fill grestore".
static void colortokens(const char *args, const char *proc, bool paint)
{
    if (paint)
        cmdout("gsave");
    if (*args)
        cmdout(args);
    cmdout(proc);
    if (paint) {
        cmdout("clippath");
        cmdout("fill");
        cmdout("grestore");
    }
}

// A procedure color.pro does not define would stop the page as an
// undefined name: it is called only where the printer knows it (a header
// or "!" code may define it), and otherwise the colour stays as it is
// and nothing is painted.
static void colorcall(const char *args, const std::string &proc, const std::string &what, bool paint)
{
    if (knownproc(proc)) {
        colortokens(args, proc.c_str(), paint);
        return;
    }
    if (!isname(proc)) {
        unknowncolor(what, true);
        return;
    }
    unknowncolor(what, false);
    cmdout(("/" + proc).c_str());
    cmdout("where");
    cmdout("{pop");
    colortokens(args, proc.c_str(), paint);
    cmdout("}");
    cmdout("if");
}

static void writecolor(const char *p, bool paint)
{
    while (*p && isspecialblank(*p))
        p++;
    if (*p == '"') {
        colortokens("", p + 1, paint);
        return;
    }
    const char *q = p;
    while (*q && !isspecialblank(*q))
        q++;
    std::string word(p, (size_t)(q - p));
    while (*q && isspecialblank(*q))
        q++;
    if (*q == 0)
        colorcall("", word, word, paint);
    else
        colorcall(q, "TeXcolor" + word, "model " + word, paint);
}

void colorcmdout(const char *p)
{
    writecolor(p, false);
}

// The entry on top of the stack: the text after its line end.
static const char *topcolor(void)
{
    const char *p = csp;
    while (p > cstack && *p != '\n')
        p--;
    return p + 1;
}

void pushcolor(char *p, int outtops)
{
    size_t k = strlen(p);
    if ((size_t)(csp - cstack) + k > CSTACKLIMIT)
        fatal("! out of color stack space");
    *csp++ = '\n';
    char *entry = csp;
    // A line end inside the text would split it into two entries, and
    // the pops would no longer match the pushes.
    for (const char *q = p; *q; q++)
        *csp++ = *q == '\n' ? ' ' : *q;
    *csp = 0;
    if (outtops)
        colorcmdout(entry);
}

void popcolor(int outtops)
{
    char *p = csp;
    while (p > cstack && *p != '\n')
        p--;
    if (p == cstack)
        return;                 // only the bottom entry is left
    *p = 0;
    csp = p;
    if (outtops)
        colorcmdout(topcolor());
}

void resetcolorstack(char *p, int outtops)
{
    if (!outtops && strchr(cstack + 1, '\n')) {
        fprintf(stderr, "You've mistakenly made a global color change ");
        fprintf(stderr, "to %s within nested colors\n", p);
        fprintf(stderr, "on page %ld. Will try to recover.\n", (long)pagenum);
    }
    csp = cstack;
    *csp = 0;
    pushcolor(p, outtops);
}

void background(char *p)
{
    if (*p == 0)
        return;
    if (strlen(p) > MAXBACKGROUND) {
        error(" color name too long; ignored");
        return;
    }
    if (bg)
        strcpy(bg, p);
}

void bopcolor(int outtops)
{
    int32_t loc = (int32_t)dvitell();
    pagecolor **head = &colorhash[(uint32_t)loc % COLORHASH];
    pagecolor *rec = *head;
    while (rec && rec->loc != loc)
        rec = rec->next;
    if (rec) {
        setstack(rec->stack);
        bg = rec->bg;
        if (outtops && *bg && strcmp(bg, "White") != 0)
            writecolor(bg, true);
    } else {
        size_t n = (size_t)(csp - cstack);
        rec = (pagecolor *)malloc(sizeof(pagecolor) + n + MAXBACKGROUND + 1);
        if (!rec)
            fatal("! no memory");
        rec->loc = loc;
        memcpy(rec->stack, cstack, n + 1);
        rec->bg = rec->stack + n + 1;
        strcpy(rec->bg, bg ? bg : "");
        rec->next = *head;
        *head = rec;
        bg = rec->bg;
    }
    if (outtops && strcmp(topcolor(), "Black") != 0)
        colorcmdout(topcolor());
}

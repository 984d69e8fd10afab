// TEMPORARY: a minimal dispatcher for the graphics and em: specials only,
// with the throttled error reports; the full dispatcher replaces it.
#include "specials/dospecial.h"

#include <cstring>
#include <string>
#include "dvi/dviinput.h"
#include "run/trovix.h"
#include "specials/drawps.h"
#include "specials/emspecial.h"

int usesspecial;
int usescolor;
static int specialerrors = 20;

static int prefix(const char *s, const char *p) { return strncmp(s, p, strlen(p)) == 0; }

// Only the drawing specials need the special prologue here.
void predospecial(int32_t numbytes, int scanning)
{
    (void)scanning;
    char head[4] = {0};
    for (int32_t i = 0; i < numbytes; i++) {
        int c = dvibyte();
        if (i < 3)
            head[i] = (char)c;
    }
    static const char *const drawing[] = {"pn", "pa", "fp", "ip", "da", "dt", "sp",
                                          "ar", "ia", "sh", "wh", "bk", "tx"};
    if (prefix(head, "em:"))
        usesspecial = 1;
    for (const char *d : drawing)
        if (prefix(head, d) && (head[2] == ' ' || head[2] == 0))
            usesspecial = 1;
}

void dospecial(int32_t numbytes)
{
    std::string text;
    for (int32_t i = 0; i < numbytes; i++)
        text += (char)dvibyte();
    while (!text.empty() && (signed char)text.back() <= ' ')
        text.pop_back();
    size_t s = 0;
    while (s < text.size() && (signed char)text[s] <= ' ')
        s++;
    text = text.substr(s);
    if (text.empty())
        return;
    char *p = &text[0];
    if (prefix(p, "em:")) emspecial(p);
    else if (prefix(p, "pn ")) setPenSize(p + 2);
    else if (prefix(p, "pa ")) addPath(p + 2);
    else if (!strcmp(p, "fp")) flushPath(0);
    else if (!strcmp(p, "ip")) flushPath(1);
    else if (prefix(p, "da ")) flushDashed(p + 2, 0);
    else if (prefix(p, "dt ")) flushDashed(p + 2, 1);
    else if (!strcmp(p, "sp")) flushSpline((char *)"");
    else if (prefix(p, "sp ")) flushSpline(p + 3);
    else if (prefix(p, "ar ")) arc(p + 2, 0);
    else if (prefix(p, "ia ")) arc(p + 2, 1);
    else if (!strcmp(p, "sh")) shadeLast((char *)"");
    else if (prefix(p, "sh ")) shadeLast(p + 3);
    else if (!strcmp(p, "wh")) whitenLast();
    else if (!strcmp(p, "bk")) blackenLast();
    else if (prefix(p, "tx ")) SetShade(p + 3);
}

void outbangspecials(void)
{
}

void specerror(const char *s)
{
    if (specialerrors > 0) {
        error(s);
        specialerrors--;
    } else if (specialerrors == 0) {
        error("more errors in special, being ignored . . .");
        specialerrors--;
    }
}

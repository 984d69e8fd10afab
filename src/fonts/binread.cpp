// The one reader of the binary font files.
#include "fonts/binread.h"

#include "run/trovix.h"

void badbinary(const binsource *s, const char *why)
{
    fatal("! Bad %s file %s: %s", s->kind, s->name, why);
}

static int nextbyte(binsource *s)
{
    // A non-null stream takes precedence, and pos and end are then not looked at.
    if (s->file) {
        int c = getc(s->file);
        if (c == EOF)
            badbinary(s, "unexpected eof");
        return c;
    }
    if (s->pos == s->end)
        badbinary(s, "unexpected eof");
    return *s->pos++;
}

int32_t binread(binsource *s, int n)
{
    // Unsigned, so a top byte of 128 or more shifts without signed overflow; bytes 1, 2 give 1 *
    // 256 + 2 = 258.
    uint32_t v = 0;
    for (int i = 0; i < n; i++)
        v = (v << 8) | (uint32_t)nextbyte(s);
    return (int32_t)v;
}

// The small readers of text that the modules share: blanks, digits,
// prefixes.  A blank has one of two meanings, each with a name of its own:
// between the words of a line (options, configuration and map lines,
// dimensions) it is white space; in the text of a special, which is
// whatever TeX wrote, any byte up to the space is a separator, bytes above
// 127 included.
#ifndef TROVIX_RUN_TEXTSCAN_H
#define TROVIX_RUN_TEXTSCAN_H

#include <cstdint>
#include <cstring>

static inline bool isblankbyte(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

static inline bool isspecialblank(char c)
{
    return (signed char)c <= ' ';
}

static inline bool isdigitbyte(int c)
{
    return c >= '0' && c <= '9';
}

static inline bool startswith(const char *s, const char *prefix)
{
    return strncmp(s, prefix, strlen(prefix)) == 0;
}

static inline const char *skipblanks(const char *p)
{
    while (isblankbyte((unsigned char)*p))
        p++;
    return p;
}

static inline char *skipspecialblanks(char *p)
{
    while (*p && isspecialblank(*p))
        p++;
    return p;
}

// A decimal integer after blanks and an optional sign; 0 when no digits
// come.  A value beyond 32 bits is held at the nearest bound, so that a
// range check still finds it too large.  *end, when asked for, is where
// the digits end: what follows is the caller's to judge.
static inline int readnumber(const char *s, int32_t *v, const char **end = nullptr)
{
    const char *p = skipblanks(s);
    bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        p++;
    if (!isdigitbyte((unsigned char)*p))
        return 0;
    int64_t n = 0;
    for (; isdigitbyte((unsigned char)*p); p++)
        if (n <= INT32_MAX)
            n = n * 10 + (*p - '0');
    if (negative)
        n = -n;
    *v = (int32_t)(n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : n);
    if (end)
        *end = p;
    return 1;
}

// The same for a text that must be a number and nothing else.
static inline int readwholenumber(const char *s, int32_t *v)
{
    const char *end;
    return readnumber(s, v, &end) && *end == 0;
}

#endif

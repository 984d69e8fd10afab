// The small readers of text that the modules share: blanks, digits,
// prefixes.  A blank has one of two meanings, each with a name of its own:
// between the words of a line (options, configuration and map lines,
// dimensions) it is white space; in the text of a special, which is
// whatever TeX wrote, any byte up to the space is a separator, bytes above
// 127 included.
#ifndef TROVIX_RUN_TEXTSCAN_H
#define TROVIX_RUN_TEXTSCAN_H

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

#endif

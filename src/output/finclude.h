// Fonts named by included PostScript files.
#ifndef TROVIX_OUTPUT_FINCLUDE_H
#define TROVIX_OUTPUT_FINCLUDE_H

#include <cstdint>
#include "dvi/records.h"

extern int includesfonts;               // some figure names fonts

void resetfinclude(void);

// The prescan's side: a figure's header comments.
void scanfontcomments(const char *filename);
void scan1fontcomment(char *s);         // the text after "%*Font:"
int32_t scanvm(char *s);                // the text after "%%VMusage:"
void includechars(fontdesc *f, char *table);
void setfamily(fontdesc *f);

// The section's side: which downloaded font stands for which name and size.
void fonttableout(void);
void nameout(const char *area, const char *name);
int okascmd(const char *s);

#endif

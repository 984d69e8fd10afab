// Type 1 font programs sent with only the glyphs the document shows.
#ifndef TROVIX_FONTS_T1SUBSET_H
#define TROVIX_FONTS_T1SUBSET_H

#include <cstdint>
#include <string>

struct psfontentry;

extern int wholefonts;          // -w: every font program sent whole

void resett1subset(void);

// The download files of a map entry whose font the document uses, before
// they are added as headers: font programs named with "<" become subsets.
void t1fontfiles(const psfontentry *e);

// The memory a header file takes as a subset, when it goes as one.
bool t1subsetcost(const char *file, int32_t *cost);

// The first use in the document of a character of a resident font: its
// glyph joins the subsets of the entry's font programs, and the memory it
// adds is charged.
void t1usechar(const psfontentry *e, int code);

// What to send for a header file: its subset, or null to send it whole.
const std::string *t1subset(const char *file);

#endif

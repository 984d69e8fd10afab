// Configuration files, environment variables and the resident-font map.
#ifndef TROVIX_RUN_RESIDENT_H
#define TROVIX_RUN_RESIDENT_H

#include "dvi/records.h"

// Settings of the configuration, written by the configuration reader alone.
extern char *tfmpath, *pkpath, *vfpath, *figpath, *headerpath;  // search paths
extern char *configpath, *pictpath, *flipath, *fliname, *psmapfile;
extern char *warningmsg;                // a "W" line's message, or null

enum { RESORTSIZES = 40 };
extern int lastresortsizes[RESORTSIZES];        // the "R" line: ascending, then an end

struct psfontentry {
    psfontentry *next;
    char *texname, *postscriptname, *tfmname;
    char *specialinstructions;          // or null
    char *downloadfiles;                // blank-separated, or null
    char *wholefiles;                   // those of them named with "<<", or null
    int missing;                        // 1: a download file is not to be found
};

enum { RESHASHPRIME = 73 };
extern psfontentry *reshash[RESHASHPRIME];      // the map entries, by name
extern struct namenode *ps_fonts_used;  // list of header.h
extern int usesPSfonts;                 // a printer font is used: texps.pro goes

void setdefaultpaths(void);             // built-in values under the data root
void resetresident(void);               // the state of a new run, paths included
void getdefaults(const char *file);
void checkenv(int which);
char *getpath(const char *newpath, char *oldpath);
void getpsinfo(const char *name);
psfontentry *add_entry(const char *texname, const char *psname,
                       const char *specinfo, const char *downloadinfo);
psfontentry *lookup(const char *name);
void revpslists(void);
int residentfont(fontdesc *f);

#endif

// STUB: being written.
#include "run/resident.h"
char *tfmpath, *pkpath, *vfpath, *figpath, *headerpath;
char *configpath, *pictpath, *flipath, *fliname, *psmapfile;
char *warningmsg;
int lastresortsizes[RESORTSIZES];
psfontentry *reshash[RESHASHPRIME];
namenode *ps_fonts_used;
int usesPSfonts;
void setdefaultpaths(void) {}
void getdefaults(const char *file) {}
void checkenv(int which) {}
char *getpath(const char *newpath, char *oldpath) { return oldpath; }
void getpsinfo(const char *name) {}
void add_entry(const char *texname, const char *psname,
               const char *specinfo, const char *downloadinfo) {}
psfontentry *lookup(const char *name) { return nullptr; }
void revpslists(void) {}
int residentfont(fontdesc *f) { return 0; }

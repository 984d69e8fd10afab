// STUB: being written. Defines the run settings.
#include "run/trovix.h"
#include <cstdlib>

int dopprescan, pagecopies = 1, numcopies = 1, collatedcopies = 1, sectioncopies = 1;
int debug_flag, maxdrift = -1, vmaxdrift = -1, filter, noenv, sendcontrolD;
int headers_off, sepfiles, cropmarks, manualfeed;
int32_t maxpages = 100000, firstpage, firstseq, lastpage, lastseq;
int notfirst, notlast, abspage;
char *mfjobname;
int quiet, reverse, safetyenclose;
char *paperfmt;
int landscape;
int32_t mag;
int overridemag, actualdpi = 300, vactualdpi = 300, tryepsf, removecomments;
int dontmakefont, disablecomments;
int32_t hoff, voff, hpapersize, vpapersize;
char *printer;
int secure, maxsecsize, nosmallchars, compressed;
char *oname, *iname, *fulliname;
int32_t swmem = 180000, totalpages, totalalloc;
int prettycolumn, multiplesects;
char *headerfile;
const char *progname = "trovix";
char **gargv;
int gargc;
const char banner[] = "This is trovix 5.495 Copyright 2026 the trovix developers\n";
uint8_t xdig[256];
char *strings, *nextstring, *maxstring;

void initialize(void) {}
void help(void) {}
void error(const char *msg) { if (msg[0] == '!') exit(1); }
void *mymalloc(int32_t size) { return malloc(size > 0 ? size : 1); }
char *newstring(const char *s) { return s ? (char *)s : nullptr; }
void newoutname(void) {}
void *revlist(void *head) { return head; }
const char *dataroot(void) { return "."; }
int trovixmain(int argc, char **argv) { return 0; }

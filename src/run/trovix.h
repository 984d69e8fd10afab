// The run driver: settings of the run, and the helpers every module uses
// for errors, memory and strings.
#ifndef TROVIX_RUN_TROVIX_H
#define TROVIX_RUN_TROVIX_H

#include <cstdint>
#include <cstdio>

// Run settings, set by the command line (this module) and the configuration
// files (the configuration reader), and read by everyone.
extern int dopprescan;          // -a: character-usage pre-pass
extern int pagecopies;          // -b
extern int numcopies;           // -c
extern int collatedcopies;      // -C
extern int sectioncopies;       // copies made inside one section
extern int debug_flag;          // -d, bit set (D_* below)
extern int maxdrift, vmaxdrift; // -e, pixels; -1 until derived
extern int filter;              // -f
extern int noenv;               // do not read the PRINTER file
extern int sendcontrolD;        // -F
extern int headers_off;         // -h -
extern int sepfiles;            // -i
extern int cropmarks;           // -k
extern int manualfeed;          // -m
extern int32_t maxpages;        // -n
extern int32_t firstpage, firstseq; // -p
extern int notfirst;            // -p was given
extern int32_t lastpage, lastseq;   // -l
extern int notlast;             // -l was given
extern int abspage;             // "=" on -p or -l
extern char *mfjobname;         // -pj
extern int quiet;               // -q
extern int reverse;             // -r
extern int safetyenclose;       // -s
extern char *paperfmt;          // -t
extern int32_t magoption;       // -x, -y
extern int overridemag;         // 1 = -x replaces, -1 = -y multiplies
extern int actualdpi, vactualdpi;       // -D, -X, -Y
extern int tryepsf;             // -E
extern int removecomments;      // -K
extern int dontmakefont;        // -M
extern int disablecomments;     // -N
extern int32_t hoff, voff;      // -O, scaled points
extern char *printer;           // -P
extern int secure;              // -R
extern int maxsecsize;          // -S
extern int nosmallchars;        // -U
extern int compressed;          // -Z
extern char *oname, *iname, *fulliname; // oname == strings: none given
                                        // (an empty given oname is stdout)

// The state of the run, written by this module's functions alone.
extern int32_t totalpages;      // pages of the document, copies counted
extern int32_t totalalloc;      // bytes mymalloc handed out
extern int prettycolumn;        // progress's column; progressroom, progresswritten
// Progress on the error stream: width columns are about to be written, and
// the line is broken first when they would pass column 75; then they were.
void progressroom(int width);
void progresswritten(int width);
extern int multiplesects;       // several sections in one document
extern char *headerfile;        // tex.pro or texc.pro

// Debug bits of debug_flag.
enum {
    D_SPECIAL = 1, D_PATHS = 2, D_FONTS = 4, D_PAGE = 8,
    D_HEADER = 16, D_COMPRESS = 32, D_FILES = 64, D_MEM = 128
};

// Exit status of a run that wrote its document with fonts missing.
enum { EXIT_MISSINGFONTS = 2 };

extern const char *progname;    // the name messages begin with
extern char **gargv;            // the command line, for the document
extern int gargc;
extern const char banner[];     // fixed
extern uint8_t xdig[256];       // hexadecimal digit values

// The string pool: strings never freed one by one, and never moved.  It
// grows by blocks; maxstring is the end of the free part of the current
// one.  poolroom(n) makes sure that more than n bytes are free at
// nextstring (a new block is started if need be); an absurd n is fatal.
// Requests to the pool and to mymalloc are held below MAXREQUEST.
enum { STRINGSIZE = 25000, STRINGRESERVE = 200, MAXREQUEST = 256 << 20 };
extern char *strings, *nextstring, *maxstring;  // written by the pool's functions
void poolroom(size_t n);
// A copy of the n bytes at s, with a zero after them.
char *newstringn(const char *s, size_t n);
// Takes back what the pool handed out since mark, a value that nextstring
// had: a module gives back the copies it made last.
void poolrelease(char *mark);

void initialize(void);
void help(void);
void error(const char *msg);            // a report; the run goes on
// A fatal report formed from a printf format; the text should begin with
// "!".  The open document is closed and the process exits with code 1.
[[noreturn]] void fatal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// A warning formed from a printf format.
void warning(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void *mymalloc(int32_t size);           // fatal above MAXREQUEST bytes
void myfree(void *p);                   // a block of mymalloc's given back early
char *newstring(const char *s);
void newoutname(void);
void *revlist(void *head);              // link is the first member

// n bytes, 1 to 4, big-endian (the order of every binary format read
// here), unsigned, narrowed to 32 bits: 4 bytes read as signed.
static inline int32_t bigendian(const uint8_t *p, int n)
{
    switch (n) {
    case 1: return p[0];
    case 2: return p[0] << 8 | p[1];
    case 3: return p[0] << 16 | p[1] << 8 | p[2];
    default: return (int32_t)((uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]);
    }
}
const char *dataroot(void);             // share/trovix beside bin/

// Pieces of the run order, callable on their own.
void setcommandline(int argc, char **argv);  // gargv, gargc and progname
// The document about to be written: its pages, copies counted, and
// whether it holds several sections (the run works them out).
void setdocument(int32_t pages, int severalsections);
void scanoptions(int argc, char **argv);    // the options and the file name
void paperformat(const char *text);         // -t and the configuration's t
void setoutname(void);                      // oname from iname when not given
int driftlimit(int dpi);                    // default drift at a resolution
void setdrift(void);                        // maxdrift, vmaxdrift if unset

// The run order; returns the exit code.
int trovixmain(int argc, char **argv);

#ifdef TROVIX_FUZZING
// Fuzzing builds run many inputs in one process.  A fatal error calls
// fatalhook, when set, instead of ending the process (the hook must not
// return), and the memory of one input is given back before the next.
extern void (*fatalhook)(void);
void freeallocations(void);
#endif

#endif

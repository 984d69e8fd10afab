// Output primitives (short lines, strings, moves, rules, fonts) and the
// document frame (header comments, setup, pages, trailer).
#ifndef TROVIX_OUTPUT_OUTPUT_H
#define TROVIX_OUTPUT_OUTPUT_H

#include <cstdint>
#include <cstdio>
#include <ctime>
#include "dvi/records.h"

// The state of the output, written by this module's functions alone.
extern FILE *bitfile;           // the document being written
extern int16_t linepos;         // the column of the output line
extern int lastspecial;         // the last token needs no blank after it
extern int instring;            // characters in the pending string
extern char strbuffer[100];     // the pending string
extern char *strbp;             // its end
extern int32_t rhh, rvv;        // the PostScript current point, pixels
extern int16_t d;               // the move of the last show-and-move
extern int lastfont;            // the font last selected in the page code
extern int32_t rulex, ruley;    // the size of the last rule drawn
extern const char *hxdata;      // the hexadecimal digits

// The page interpreter's text loop keeps the shown position and the end of
// the pending string in registers; it hands them back here.
static inline void settextend(int32_t shown, char *sp)
{
    rhh = shown;
    strbp = sp;
    instring = (int)(sp - strbuffer);
}

enum { UNKNOWNPOS = -314159265 };

// The primitives gather their bytes before they reach bitfile.  Whatever
// writes to bitfile itself, or closes, flushes or positions it, takes it
// from outstream(), which writes out the gathered bytes first.
FILE *outstream(void);
void flushoutput(void);

void cmdout(const char *s);
// A token that ends in its own delimiter (a string): the next needs no
// blank before it.
void delimitedout(const char *s);
void chrcmd(char c);
void specialout(char c);
void scout(uint8_t c);
void stringend(void);
void numout(int32_t n);
void floatout(double n);
void mhexout(const uint8_t *p, int32_t len);
void hvpos(void);
void drawchar(chardesc *c, int cc);
void drawanychar(chardesc *c, int cc);  // drawchar without its usual case
// A word starts at pixel position at in a run of text whose line and
// font are set: the string pending up to sp, which ends at shown, is
// shown with the move folded into its show command, and the plain byte
// cc starts the next one.  Returns the new end of the pending string, or
// nullptr, having done nothing, when no string is pending or the move
// needs a command of its own.
char *startword(char *sp, int32_t at, int32_t shown, int cc);

// The length of every byte inside a PostScript string: 1 when it stands
// as it is, else the length of its escape.
struct escapetable {
    uint8_t len[256];
};
extern const escapetable strescapes;    // fixed

// Whether the current point is on line v and font is selected.  A run of
// characters asks once: drawchar makes it so for the rest of the run.
static inline bool placedfor(int32_t v, int font)
{
    return rvv == v && lastfont == font;
}
void drawrule(int32_t rw, int32_t rh);
void psflush(void);
void newline(void);
// Whoever wrote whole lines to outstream() says so: the next token starts
// a line.
void wroteline(void);
// The current stream was closed and opened again for appending (after an
// outside program wrote into the document file); false when it could not.
bool reopenoutput(const char *name);
// The PostScript current point stands at h, v with font selected (-1:
// none), the last show-and-move having moved by move: as code written
// outside the primitives left them.
void assumeplaced(int32_t h, int32_t v, int font, int16_t move);
// The page code goes to f from now on (nowhere when null), starting a
// line with no string pending; what was gathered goes to the old stream.
void useoutput(FILE *f);
// Text from outside (file names, the DVI comment, the command line): as a
// string token, escaped and cut to 99 characters without splitting an
// escape; or into a comment line, which it cannot end early.
void nameout(const char *s);
void commenttext(const char *s);

// The document, written by this module's functions alone.
extern char *isepsf;            // the bounding box when the document is EPSF
extern int endprologsent;       // the prologue is closed
extern int32_t thispage;        // pages begun, for %%Page
extern time_t jobtime;          // the time the document names
extern int writefailed;         // a document could not be written in full

char *epsftest(void);
void tell_needed_fonts(void);
void initprinter(void);
void setup(void);
void pageinit(void);
void pageend(void);
void cleanprinter(void);
void resetoutput(void);

#endif

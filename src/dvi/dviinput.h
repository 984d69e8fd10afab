// Reading the DVI file, or a virtual character's packet in memory.
#ifndef TROVIX_DVI_DVIINPUT_H
#define TROVIX_DVI_DVIINPUT_H

#include <cstdint>
#include <cstdio>
#include "dvi/records.h"

// DVI command codes used by name.
enum {
    SET1 = 128, SET_RULE = 132, PUT1 = 133, PUT_RULE = 137, NOP = 138,
    BOP = 139, EOP = 140, PUSH = 141, POP = 142, RIGHT1 = 143, W0 = 147,
    W1 = 148, X0 = 152, X1 = 153, DOWN1 = 157, Y0 = 161, Y1 = 162, Z0 = 166,
    Z1 = 167, FNT_NUM_0 = 171, FNT1 = 235, XXX1 = 239, XXX4 = 242,
    FNT_DEF1 = 243, FNT_DEF4 = 246, PRE = 247, POST = 248, POST_POST = 249
};

extern FILE *dvifile;
extern uint8_t *curpos, *curlim;        // memory window, when curpos is set
extern fontmap *ffont;                  // font numbers valid here
extern fontdesc *curfnt;                // current font of the page interpreters

// The virtual-character stack, shared by the prescan and the renderer.
enum { MAXFRAME = 10 };
struct frame {
    uint8_t *curp, *curl;
    fontdesc *curf;
    fontmap *ff;
};
extern frame frames[MAXFRAME];

int dvibyte(void);
unsigned twobytes(void);
int32_t threebytes(void);
int signedbyte(void);
int signedpair(void);
int32_t signedtrio(void);
int32_t signedquad(void);
void skipover(int32_t n);
[[noreturn]] void abortpage(void);

// Operands shared by every page interpreter.
int32_t dvifontnumber(int nbytes);         // fnt1..fnt4, fnt_def1..4: unsigned bytes
int32_t dvixxxlength(int cmd);         // the length operand of xxx1..xxx4
int dvimovebytes(int cmd);          // bytes after right/w/x/down/y/z; -1 if not a move

#endif

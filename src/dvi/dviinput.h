// Reading the DVI file, or a virtual character's packet in memory.
//
// Every walker over DVI commands (the prescan, the skipping of pages, the
// page renderer, the pre-pass, the bounding-box walk) reads them through
// readcommand(), which knows the grammar: which commands exist and how
// their operands are read.  It judges nothing; each walker keeps its own
// reaction and its own messages.  A walker is one loop:
//
//     startwalk();                        // at page level
//     dvicommand c;
//     for (;;) {
//         readcommand(&c);
//         switch (c.kind) {
//         case CMD_CHAR: {                // c.arg is the code, c.advance for set
//             chardesc *cd = &curfnt->chars[c.arg];
//             if (curfnt->loadstate == LS_VIRTUAL) {
//                 if (!cd->glyphdata) ...the walker's own message...
//                 enterpacket(cd);        // curfnt is now the packet's font
//                 break;
//             }
//             ...
//         }
//         case CMD_RIGHT: d = moveamount(c, regs); ...
//         case CMD_SPECIAL: ...read or skip c.arg bytes...
//         case CMD_FONTDEF: fontdef(c.arg) or skipfontdef(c.arg)
//         case CMD_EOP:
//             if (framedepth > 0) {       // the end of a packet
//                 leavepacket();
//                 break;
//             }
//             return;
//         case CMD_BOP: case CMD_OTHER: ...the walker's own message...
//         }
//     }
//
// Inside a packet readcommand() reads the packet, whose end reads as eop;
// packetfont() is the virtual font whose packet is being read, by whose
// size the packet's dimensions are scaled.  A walker that stops in the
// middle of a packet goes back to page level with leaveallpackets().
// Between pages, where only nop, specials and font definitions may come
// before the next bop, skipnop (fontdef.h) reads the code alone first:
// commandkind() and readoperands() serve that.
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

// The reader's state, written by the functions of this module alone.
extern FILE *dvifile;                   // the DVI file
extern uint8_t *curpos, *curlim;        // memory window, when curpos is set
extern fontmap *ffont;                  // font numbers valid here
extern fontdesc *curfnt;                // current font of the page interpreters

// The walkers' font changes (and the loaders that read with a font made
// current) go through here.
static inline void setcurfont(fontdesc *f)
{
    curfnt = f;
}

// A font definition read at this level binds its number here.
static inline void bindfontnumber(fontmap *m)
{
    ffont = m;
}

// What readcommand() found.
enum {
    CMD_CHAR,       // set_char_0..127, set1, put1: arg = the code
    CMD_RULE,       // set_rule, put_rule: arg = height, arg2 = width
    CMD_RIGHT,      // right1..4, w0..4, x0..4 (see reg)
    CMD_DOWN,       // down1..4, y0..4, z0..4 (see reg)
    CMD_PUSH,
    CMD_POP,
    CMD_FONT,       // fnt_num_0..63, fnt1..4: arg = the font number
    CMD_SPECIAL,    // xxx1..4: arg = the length; the bytes follow, unread
    CMD_FONTDEF,    // fnt_def1..4: arg = bytes of the font number; the
                    // definition follows, unread (fontdef or skipfontdef)
    CMD_NOP,
    CMD_BOP,        // its parameters follow, unread
    CMD_EOP,        // eop, or the end of a packet
    CMD_OTHER       // set2..4, put2..4, pre, post, post_post, 250..255:
                    // nothing read after the code
};

// The spacing register of a move.
enum { REG_NONE, REG_W, REG_X, REG_Y, REG_Z, NREGS };

// A command as read.  Members that the kind above does not name have no
// meaning for it.
struct dvicommand {
    int code;           // the command byte
    int kind;           // CMD_*
    int advance;        // characters and rules: set (the position moves on)
    int reg;            // moves: REG_NONE for right and down
    int setsreg;        // moves: w1..4 and the like set reg to arg
    int32_t arg, arg2;
};

int commandkind(int code);              // CMD_* of a command byte
void readoperands(dvicommand *c);       // c->code and c->kind are set
void readanycommand(dvicommand *c);     // readcommand in packets and near the buffer end

// The unread part of the file's buffer (see dviinput.cpp).  *dviend is
// always WINDOWSTOP, which is no character: a loop over set_char_0..127
// in the buffer ends at dviend without comparing with it.
extern uint8_t *dvinext, *dviend;       // the unread part of the buffer
enum { WINDOWSTOP = EOP };

// A walker that stepped through the buffer by itself takes up there.
static inline void dvicontinueat(uint8_t *at)
{
    dvinext = at;
}

// The grammar: for every command byte its kind and how its operand is
// read.  Operands are big-endian, len bytes, signed or unsigned; a rule
// has two.  Commands without operand carry their value in the code.
struct cmdform {
    uint8_t kind;
    uint8_t len;                // bytes of the operand (0: arg is value)
    uint8_t sign;               // the operand is signed
    uint8_t twice;              // a second operand of the same form (rules)
    uint8_t reg, setsreg, advance;
    int16_t value;
};

struct cmdtable {
    cmdform f[256];
};

extern const cmdtable grammar;          // every command byte, fixed

// The operands are decoded from one of two sources of bytes: the checked
// readers, or, when the file's buffer holds enough bytes for any operand,
// the buffer itself without checks.
enum { LONGESTOPERANDS = 8 };

// The operand of len bytes at p, which has at least four bytes to read:
// the operand is the first len of them, taken without a branch on len.
static inline int32_t bufferoperand(const uint8_t *p, int len, int sign)
{
    uint32_t v = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
    int shift = 32 - 8 * len;
    return sign ? (int32_t)v >> shift : (int32_t)(v >> shift);
}

struct bufferedbytes {
    int32_t operand(int len, int sign)
    {
        int32_t v = bufferoperand(dvinext, len, sign);
        dvinext += len;
        return v;
    }
};

template <class bytes>
static inline void decodeoperands(dvicommand *c, bytes &in)
{
    const cmdform &f = grammar.f[c->code];
    c->advance = f.advance;
    c->reg = f.reg;
    c->setsreg = f.setsreg;
    c->arg = f.len ? in.operand(f.len, f.sign) : f.value;
    c->arg2 = f.twice ? in.operand(f.len, f.sign) : 0;
}

// The next command, its operands read.  Most commands of a page come
// from the file with their operands in its buffer: they are taken here,
// set_char_0 to set_char_127 first.
static inline void readcommand(dvicommand *c)
{
    if (!curpos && dviend - dvinext > LONGESTOPERANDS) {
        int code = *dvinext++;
        c->code = code;
        c->kind = grammar.f[code].kind;
        if (code < SET1) {
            c->arg = code;
            c->advance = 1;
            return;
        }
        bufferedbytes in;
        decodeoperands(c, in);
        return;
    }
    readanycommand(c);
}

// The amount of a move: arg, or the register for w0, x0, y0 and z0; a
// move that sets its register stores arg there first.  regs is indexed
// by REG_*; values are kept as read.
static inline int32_t moveamount(const dvicommand &c, int32_t *regs)
{
    if (c.setsreg)
        regs[c.reg] = c.arg;
    return c.reg == REG_NONE || c.setsreg ? c.arg : regs[c.reg];
}


// The DVI file is read through a buffer of its own; its position is asked
// and set here, never on dvifile itself.
long dvitell(void);
void dviseek(long pos);

int dvibyte(void);
unsigned twobytes(void);
int32_t threebytes(void);
int signedbyte(void);
int signedpair(void);
int32_t signedtrio(void);
int32_t signedquad(void);
void skipover(int32_t n);
[[noreturn]] void abortpage(void);

// The font number of a definition, for the font-definition reader.
int32_t dvifontnumber(int nbytes);      // fnt1..4, fnt_def1..4: unsigned bytes

// The virtual-character stack, shared by every walker that expands
// virtual characters.
enum { MAXFRAME = 10 };
struct frame {
    uint8_t *curp, *curl;
    fontdesc *curf;
    fontmap *ff;
};
extern frame frames[MAXFRAME];          // the reader's place outside each packet
extern int framedepth;                  // packets being read; 0 at page level

// The DVI file is read from f from now on.
void usedvifile(FILE *f);

// A walk over a page starts at page level, reading from the file.
void startwalk(void);

// Commands and bytes are read from memory, from up to to (as from a
// packet), until startwalk().
void readfrommemory(uint8_t *from, uint8_t *to);

// Enters the packet of cd, a character of curfnt, which must be a virtual
// font and cd must have a packet: the reading position, curfnt and ffont
// are saved, the packet becomes the memory window, ffont the virtual
// font's own list, and curfnt the font that list starts with (null when
// it is empty), which is returned.
fontdesc *enterpacket(const chardesc *cd);
void leavepacket(void);                 // back to the enclosing level
void leaveallpackets(void);             // back to page level from any depth
fontdesc *packetfont(void);             // null at page level

void resetdviinput(void);

#endif

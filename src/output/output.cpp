// STUB: being written.
#include "output/output.h"
FILE *bitfile;
int16_t linepos;
int lastspecial = 1;
int instring;
char strbuffer[100];
char *strbp = strbuffer;
int32_t rhh, rvv;
int16_t d;
int lastfont;
int32_t rulex, ruley;
const char *hxdata = "0123456789ABCDEF";
char *isepsf;
int endprologsent;
int32_t thispage;
void cmdout(const char *s) {}
void chrcmd(char c) {}
void specialout(char c) {}
void scout(uint8_t c) {}
void stringend(void) {}
void numout(int32_t n) {}
void floatout(double n) {}
void mhexout(const uint8_t *p, int32_t len) {}
void fontout(int n) {}
void hvpos(void) {}
void drawchar(chardesc *c, int cc) {}
void drawrule(int32_t rw, int32_t rh) {}
void psflush(void) {}
void newline(void) {}
char *epsftest(void) { return nullptr; }
void tell_needed_fonts(void) {}
void initprinter(void) {}
void setup(void) {}
void pageinit(void) {}
void pageend(void) {}
void cleanprinter(void) {}

// Specials: literal PostScript, figures and page-level settings.
#ifndef TROVIX_SPECIALS_DOSPECIAL_H
#define TROVIX_SPECIALS_DOSPECIAL_H

#include <cstdint>

// Set by the prescan of specials, read by the run driver.
extern int usesspecial;         // special.pro is needed
extern int usescolor;           // color.pro is needed

void resetdospecial(void);
void predospecial(int32_t numbytes, int scanning);
void dospecial(int32_t numbytes);
void outbangspecials(void);
void resetdospecial(void);
void specerror(const char *s);  // a report caused by a special, throttled
void foreignspecialsreport(void);       // -d 1: how many were passed over

#endif

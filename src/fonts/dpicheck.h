// Standard resolutions: a wanted resolution close to the printer's base
// resolution or one of its magsteps is snapped to it, so that fonts made
// at magstep sizes are found.
#ifndef TROVIX_FONTS_DPICHECK_H
#define TROVIX_FONTS_DPICHECK_H

enum { EXISTSIZES = 30 };
extern int existsizes[EXISTSIZES];      // ascending, between 0 and 99999999

unsigned dpicheck(unsigned dpi);
void adddpi(int base);                  // the base and its magsteps 1/2, 1..9
void addsiz(int size);
int magstep(int n, int base);           // n half magsteps, may be negative
void resetdpicheck(void);

#endif

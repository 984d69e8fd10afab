// Graphics specials: tpic paths, splines, arcs and shading.
#ifndef TROVIX_SPECIALS_DRAWPS_H
#define TROVIX_SPECIALS_DRAWPS_H

void setPenSize(char *cp);
void addPath(char *cp);
void flushPath(int invis);
void flushDashed(char *cp, int dotted);
void flushSpline(char *cp);
void arc(char *cp, int invis);
void shadeLast(char *cp);
void whitenLast(void);
void blackenLast(void);
void SetShade(char *cp);
void resetdrawps(void);

#endif

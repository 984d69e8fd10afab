// Graphics specials are not drawn yet: each command is accepted and
// ignored, so the rest of the page prints.
#include "specials/drawps.h"

void setPenSize(char *cp) { (void)cp; }
void addPath(char *cp) { (void)cp; }
void flushPath(int invis) { (void)invis; }
void flushDashed(char *cp, int dotted) { (void)cp; (void)dotted; }
void flushSpline(char *cp) { (void)cp; }
void arc(char *cp, int invis) { (void)cp; (void)invis; }
void shadeLast(char *cp) { (void)cp; }
void whitenLast(void) {}
void blackenLast(void) {}
void SetShade(char *cp) { (void)cp; }

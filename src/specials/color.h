// Colour specials: the colour stack, page records and the background.
#ifndef TROVIX_SPECIALS_COLOR_H
#define TROVIX_SPECIALS_COLOR_H

void resetcolor(void);
void initcolor(void);
void bopcolor(int outtops);
void pushcolor(char *p, int outtops);
void popcolor(int outtops);
void resetcolorstack(char *p, int outtops);
void background(char *p);
void colorcmdout(const char *p);

#endif

// Paper sizes and dimension pairs.
#ifndef TROVIX_OUTPUT_PAPERSIZ_H
#define TROVIX_OUTPUT_PAPERSIZ_H

#include <cstdint>

struct papsiz {
    papsiz *next;
    int32_t xsize, ysize;       // scaled points, portrait; 0 accepts any
    char *name;
    char *specdat;              // extra lines, each after a line end
};

// The page wanted and its orientation: asked for by -t landscape and -T,
// by the configuration and by the document's specials (landscape through
// setlandscape), and settled by findpapersize.
extern int landscape;
extern int32_t hpapersize, vpapersize;  // scaled points; 0 until known
void setlandscape(int on);

extern papsiz *papsizes;        // the configured papers; the configuration adds them
extern papsiz defpapsiz;        // the paper when none is configured
extern papsiz *finpapsiz;       // the paper chosen, by findpapersize
extern char *systempaper;           // the system's paper name, or none
extern const char *systempaperfrom; // where it was read

// Reads a dimension pair such as "3.2in,-32.1cm" with every part present
// and nothing after it; 0 (and x, y untouched) when it is not one.
int readdimpair(const char *p, int32_t *x, int32_t *y);
// The system's paper: PAPERSIZE, else the first word of the file named by
// PAPERCONF or of /etc/papersize.
void readsystempaper(void);

void handlepapersize(const char *p, int32_t *x, int32_t *y);
void resetpapersiz(void);
void findpapersize(void);
// The configuration adds papers in front: they are put back in the order
// of the files, for the first to be the default.
void orderpapers(void);
int32_t topoints(int32_t i);
void paperspec(const char *s, int hed);
int ncstrcmp(const char *a, const char *b);

#endif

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

extern papsiz *papsizes;
extern papsiz defpapsiz;
extern papsiz *finpapsiz;

void handlepapersize(const char *p, int32_t *x, int32_t *y);
void resetpapersiz(void);
void findpapersize(void);
int32_t topoints(int32_t i);
void paperspec(const char *s, int hed);
int ncstrcmp(const char *a, const char *b);

#endif

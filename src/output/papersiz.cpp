// STUB: being written.
#include "output/papersiz.h"
papsiz *papsizes;
papsiz defpapsiz = {nullptr, 40258437, 52099154, (char *)"letter", (char *)""};
papsiz *finpapsiz;
void handlepapersize(const char *p, int32_t *x, int32_t *y) {}
void findpapersize(void) {}
int32_t topoints(int32_t i) { return 0; }
void paperspec(const char *s, int hed) {}
int ncstrcmp(const char *a, const char *b) { return 1; }

// The bounding box of a one-page document, for EPSF output.
#ifndef TROVIX_OUTPUT_BBOX_H
#define TROVIX_OUTPUT_BBOX_H

char *findbb(void);             // the bounding box text, or null

#endif

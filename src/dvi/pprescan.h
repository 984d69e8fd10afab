// The character-usage pre-pass (-a).
#ifndef TROVIX_DVI_PPRESCAN_H
#define TROVIX_DVI_PPRESCAN_H

void pprescanpages(void);

#endif

// Fonts named by included PostScript files.
#ifndef TROVIX_OUTPUT_FINCLUDE_H
#define TROVIX_OUTPUT_FINCLUDE_H

extern int includesfonts;

void fonttableout(void);
void resetfinclude(void);
void scanfontcomments(char *filename);  // fonts named by a figure's comments        // the font table of included files

#endif

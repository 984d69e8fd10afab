// Header files: the list to send, their memory cost, and file copying.
#ifndef TROVIX_OUTPUT_HEADER_H
#define TROVIX_OUTPUT_HEADER_H

#include <cstdint>

struct namenode {
    namenode *next;
    char *name;
};

// Written by this module's functions alone.
extern namenode *header_head;   // the header files to send, in order
extern int infigure;            // a figure is being copied (2: a DOS EPS one)

int add_name(const char *s, namenode **list);
char *get_name(namenode **cursor);
int add_header(const char *p);
bool headerfound(const char *p);        // add_header would find it
void send_headers(void);
void copyfile(const char *s);
void resetheader(void);
void figcopyfile(const char *s, int systemtype);

#endif

// STUB: being written.
#include "output/header.h"
namenode *header_head;
int infigure;
int add_name(const char *s, namenode **list) { return 0; }
char *get_name(namenode **cursor) { return nullptr; }
int add_header(const char *p) { return 0; }
void send_headers(void) {}
void copyfile(const char *s) {}
void figcopyfile(const char *s, int systemtype) {}

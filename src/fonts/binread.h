// Reading the binary font files: PK files, font libraries, virtual fonts
// and metric files are all big-endian, and each reports its damage as
// "! Bad <kind> file <name>: <why>".
#ifndef TROVIX_FONTS_BINREAD_H
#define TROVIX_FONTS_BINREAD_H

#include <cstdint>
#include <cstdio>

struct binsource {
    FILE *file;                 // the stream read, or, when null,
    const uint8_t *pos, *end;   // the bytes in memory
    const char *kind;           // "PK", "VF", "TFM"
    const char *name;           // the file, for the report
};

[[noreturn]] void badbinary(const binsource *s, const char *why);

// The next n bytes (1 to 4) as a number: unsigned, but 4 bytes signed.  A
// source that ends first is a bad file.
int32_t binread(binsource *s, int n);

#endif

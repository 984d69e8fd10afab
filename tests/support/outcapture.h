// Points the document stream at memory, with the primitives' state reset,
// so a test can read back exactly what was written.
#ifndef TROVIX_TESTS_OUTCAPTURE_H
#define TROVIX_TESTS_OUTCAPTURE_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include "output/output.h"

struct OutCapture {
    char *buf = nullptr;
    size_t len = 0;
    FILE *f;

    OutCapture()
    {
        f = open_memstream(&buf, &len);
        useoutput(f);
        psflush();
    }
    ~OutCapture()
    {
        if (bitfile == f)
            useoutput(nullptr);
        fclose(f);
        free(buf);
    }
    std::string text()
    {
        if (bitfile == f)
            flushoutput();
        fflush(f);
        return std::string(buf, len);
    }
};

#endif

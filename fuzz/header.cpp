// Copies the file into the document as a header, the way the prologue
// files and downloaded fonts are sent.
#include "output/header.h"
#include "wrapper.h"

static void run(const std::string &, const char *file)
{
    header_head = nullptr;
    add_header(file);
    send_headers();
}

FUZZTARGET(run, nullptr)

#include "run/trovix.h"

// Big buffers: the document may go to standard output, and diagnostics can
// be plentiful.  Fatal errors and the section marks flush the error stream.
static char outbuf[1 << 16], errbuf[1 << 14];

int main(int argc, char **argv)
{
    setvbuf(stdout, outbuf, _IOFBF, sizeof outbuf);
    setvbuf(stderr, errbuf, _IOFBF, sizeof errbuf);
    return trovixmain(argc, argv);
}

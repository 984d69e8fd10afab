// Copies the file into the document as a header, the way the prologue
// files and downloaded fonts are sent.  A Type 1 font program goes the
// way a map line's "<" sends it: taken apart, a few of its glyphs by the
// font's own encoding and a few by an encoding file, and sent as a subset
// (or whole when it cannot be).
#include "fonts/t1subset.h"
#include "output/header.h"
#include "run/resident.h"
#include "wrapper.h"

static void run(const std::string &data, const char *file)
{
    psfontentry e = {};
    e.downloadfiles = (char *)file;
    t1fontfiles(&e);
    add_header(file);
    for (int c = 0; c < 256; c += 5)
        t1usechar(&e, c);
    send_headers();
    // The same font re-encoded, as a map line with "FuzzEncoding
    // ReEncodeFont" <fuzz.enc asks: its glyphs are chosen by that vector.
    // For an input of odd length the encoding file is not there, and the
    // font goes whole.
    std::string files = (data.size() & 1 ? "nofuzz.enc " : "/fuzz/fonts/fuzz.enc ") + std::string(file);
    psfontentry r = {};
    r.downloadfiles = &files[0];
    r.specialinstructions = (char *)"FuzzEncoding ReEncodeFont";
    t1fontfiles(&r);
    for (int c = 2; c < 256; c += 5)
        t1usechar(&r, c);
}

FUZZTARGET(run, nullptr)

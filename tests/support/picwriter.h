// Writes small em:graph pictures from pixel art ('#' black, anything
// else white), so a test holds exactly the picture it needs.
#ifndef TROVIX_TESTS_PICWRITER_H
#define TROVIX_TESTS_PICWRITER_H

#include <string>
#include <vector>

// MSP version 1 (plain rows) or 2 (row map, rows coded in runs).
std::string mspfile(const std::vector<std::string> &art, int version);

// PCX version 5, one plane of 1 bit, black 0 and white 1 in the header's
// colours, each line coded in runs.
std::string pcxfile(const std::vector<std::string> &art);

// The art as a PBM image (1 black), as renderps reads pages.
struct Pbm;
Pbm artpbm(const std::vector<std::string> &art);

#endif

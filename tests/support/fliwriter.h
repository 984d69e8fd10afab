// Writes font library files from PK fonts: the directory, then each
// font's PK data at the offset its entry gives.
#ifndef TROVIX_TESTS_FLIWRITER_H
#define TROVIX_TESTS_FLIWRITER_H

#include <cstdint>
#include <string>
#include <vector>

struct FliFont {
    std::string name;
    std::vector<uint8_t> pk;            // the whole PK file
};

struct FliSize {
    uint32_t dpi;                       // 16.16 fixed point
    std::vector<FliFont> fonts;
    int32_t countdelta = 0;             // added to the number of fonts written
};

struct FliWriter {
    std::vector<FliSize> sizes;
    int32_t totaldelta = 0;             // added to the file's font count
    int version = 2;
    std::string text = "test library";

    FliWriter &size(double dpi, std::vector<FliFont> fonts);
    std::vector<uint8_t> bytes() const;
    void save(const std::string &path) const;
};

// A font entry holding a PK file read from disk.
FliFont flifont(const std::string &name, const std::string &pkfile);

#endif

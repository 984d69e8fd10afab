// Writes PostScript figures the way MetaPost writes them when the document
// is to supply TeX's fonts: a "%*Font:" line for each font of the labels,
// with its size and a table of the characters used, and each label shown
// with fshow.
#ifndef TROVIX_TESTS_FIGWRITER_H
#define TROVIX_TESTS_FIGWRITER_H

#include <string>
#include <vector>

struct FigLabel {
    double x, y;                // the label's reference point, in points
    std::string font;           // a TeX font name
    std::string size;           // in points, as the figure writes it
    std::string text;
};

struct FigWriter {
    int llx = 0, lly = 0, urx = 100, ury = 100;     // %%BoundingBox
    std::vector<FigLabel> labels;
    std::string drawing;        // further PostScript, before the labels

    // The usage table of the characters in text: the first code in two
    // hexadecimal digits, a colon, a digit for each four codes after it.
    static std::string usage(const std::string &text);

    std::string text() const;
    void save(const std::string &path) const;
};

#endif

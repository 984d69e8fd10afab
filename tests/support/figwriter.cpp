/*
 * Builds the whole figure in memory and then writes it in one go. The labels are walked twice:
 * first to pool the characters used by each pair of font and size, since the font lines stand in
 * the header, and then to show the label texts after the drawing. Both the usage table and the
 * string escaping work on unsigned bytes, so codes above 127 come out right.
 */
#include "support/figwriter.h"

#include <cstdio>
#include <map>
#include <set>
#include "support/runner.h"

std::string FigWriter::usage(const std::string &text)
{
    std::set<unsigned char> codes(text.begin(), text.end());
    if (codes.empty())
        return "00:";
    int first = *codes.begin(), last = *codes.rbegin();
    char buf[8];
    snprintf(buf, sizeof buf, "%02x:", first);
    std::string t = buf;
    for (int c = first; c <= last; c += 4) {
        int digit = 0;
        // The highest bit stands for the lowest code of the four: "ACF" starts at 41, A and C give
        // 8 + 2 = a, F gives 4, so the table is 41:a4. Past 255 the cast wraps to codes below
        // first, which are not in the set.
        for (int k = 0; k < 4; k++)
            if (codes.count((unsigned char)(c + k)))
                digit |= 8 >> k;
        t += "0123456789abcdef"[digit];
    }
    return t;
}

// A string as PostScript reads it back.
static std::string psstring(const std::string &s)
{
    std::string out = "(";
    for (unsigned char c : s) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 32 || c > 126) {
            char buf[8];
            // Three octal digits in every case, so that a digit following in the text is not taken
            // into the escape.
            snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += (char)c;
        }
    }
    return out + ")";
}

std::string FigWriter::text() const
{
    // The characters of each font at each size, in the order first used.
    std::vector<std::pair<std::string, std::string>> order;
    std::map<std::pair<std::string, std::string>, std::string> used;
    for (const FigLabel &l : labels) {
        // The map sorts its keys, so order keeps the sequence of first use. Labels "ab" and "bc"
        // in one font and size share a line with 61:e. Sizes are compared as text, so "10" and
        // "10.0" get separate lines.
        auto key = std::make_pair(l.font, l.size);
        if (!used.count(key))
            order.push_back(key);
        used[key] += l.text;
    }
    char buf[200];
    std::string s = "%!PS\n";
    snprintf(buf, sizeof buf, "%%%%BoundingBox: %d %d %d %d\n", llx, lly, urx, ury);
    s += buf;
    snprintf(buf, sizeof buf, "%%%%HiResBoundingBox: %d %d %d %d\n", llx, lly, urx, ury);
    s += buf;
    s += "%%Creator: MetaPost 2.000\n%%CreationDate: 2026.12.22:0700\n%%Pages: 1\n";
    for (auto &k : order)
        s += "%*Font: " + k.first + " " + k.second + " " + k.second + " " +
             usage(used[k]) + "\n";
    s += "%%BeginProlog\n%%EndProlog\n%%Page: 1 1\n";
    s += drawing;
    for (const FigLabel &l : labels) {
        snprintf(buf, sizeof buf, "%g %g", l.x, l.y);
        s += std::string(" 0 0 0 setrgbcolor\nnewpath ") + buf + " moveto\n" + psstring(l.text) +
             " " + l.font + " " + l.size + " fshow\n";
    }
    s += "showpage\n%%EOF\n";
    return s;
}

void FigWriter::save(const std::string &path) const
{
    writefile(path, text());
}

/*
 * Packs pixel art into picture files held as byte strings, and into a page image of the same
 * pixels. Both file writers take their packed rows from whiterows and put them after a fixed
 * header; PCX and MSP version 2 rows then go through a run coder, while version 1 rows are stored
 * as they are. Width and height come from the first line and the number of lines, so the art needs
 * at least one line, and its lines should be equally long.
 */
#include "support/picwriter.h"

#include <cstdint>
#include "support/runner.h"

namespace {

void le16(std::string &s, unsigned v)
{
    s += (char)(v & 255);
    s += (char)(v >> 8 & 255);
}

// Rows of (width + 7) / 8 bytes, set bits white, padding white.
std::vector<std::string> whiterows(const std::vector<std::string> &art)
{
    std::vector<std::string> rows;
    for (const std::string &line : art) {
        // Starting from all ones and clearing the black pixels leaves the padding white: "#.#"
        // gives 01011111.
        std::string r((line.size() + 7) / 8, (char)0xff);
        for (size_t x = 0; x < line.size(); x++)
            if (line[x] == '#')
                r[x / 8] = (char)(r[x / 8] & ~(0x80 >> (x % 8)));
        rows.push_back(r);
    }
    return rows;
}

// MSP version 2 runs: repeats of 3 or more as (0, count, value), the
// rest as (count, bytes...).
std::string msprow(const std::string &r)
{
    std::string out;
    size_t i = 0;
    while (i < r.size()) {
        size_t j = i;
        while (j < r.size() && r[j] == r[i] && j - i < 255)
            j++;
        // A leading zero marks a repeat, so literal counts start at 1, and both kinds stop at 255
        // to fit a byte. Bytes 5 5 7 7 7 become 2 5 5, then 0 3 7.
        if (j - i >= 3) {
            out += '\0';
            out += (char)(j - i);
            out += r[i];
            i = j;
            continue;
        }
        size_t k = i + 1;
        while (k < r.size() && k - i < 255 &&
               !(k + 2 < r.size() && r[k] == r[k + 1] && r[k] == r[k + 2]))
            k++;
        out += (char)(k - i);
        out += r.substr(i, k - i);
        i = k;
    }
    return out;
}

// PCX runs: repeats, and bytes of 192 and above, as (192 + count, value).
std::string pcxline(const std::string &r)
{
    std::string out;
    size_t i = 0;
    while (i < r.size()) {
        size_t j = i;
        while (j < r.size() && r[j] == r[i] && j - i < 63)
            j++;
        // A lone byte of 192 or more would read as a count, so it goes out as a run of one: 200
        // becomes 193 200. The limit of 63 keeps the count byte within 255.
        if (j - i > 1 || (uint8_t)r[i] >= 192) {
            out += (char)(192 + (j - i));
            out += r[i];
        } else {
            out += r[i];
        }
        i = j;
    }
    return out;
}

}  // namespace

std::string mspfile(const std::vector<std::string> &art, int version)
{
    std::string s = version == 1 ? "DanM" : "LinS";
    le16(s, (unsigned)art[0].size());
    le16(s, (unsigned)art.size());
    s.append(24, '\0');
    std::vector<std::string> rows = whiterows(art);
    if (version == 1) {
        for (const std::string &r : rows)
            s += r;
        return s;
    }
    // The row map holds the coded sizes and stands before the row data, so the rows are coded
    // first.
    std::vector<std::string> coded;
    for (const std::string &r : rows)
        coded.push_back(msprow(r));
    for (const std::string &c : coded)
        le16(s, (unsigned)c.size());
    for (const std::string &c : coded)
        s += c;
    return s;
}

std::string pcxfile(const std::vector<std::string> &art)
{
    std::string s;
    s += (char)10;
    s += (char)5;
    s += (char)1;
    s += (char)1;
    le16(s, 0);
    le16(s, 0);
    // The window's far corner is inclusive, hence one less than the size.
    le16(s, (unsigned)art[0].size() - 1);
    le16(s, (unsigned)art.size() - 1);
    le16(s, 300);
    le16(s, 300);
    std::string colours(48, '\0');
    colours[3] = colours[4] = colours[5] = (char)255;
    s += colours;
    s += '\0';
    s += (char)1;
    std::vector<std::string> rows = whiterows(art);
    le16(s, (unsigned)rows[0].size());
    le16(s, 1);
    // 70 bytes are written by now, so 58 zeros complete the 128-byte header.
    s.append(128 - s.size(), '\0');
    for (const std::string &r : rows)
        s += pcxline(r);
    return s;
}

Pbm artpbm(const std::vector<std::string> &art)
{
    Pbm p;
    p.width = (int)art[0].size();
    p.height = (int)art.size();
    for (const std::string &line : art)
        for (char c : line)
            p.bits.push_back(c == '#');
    return p;
}

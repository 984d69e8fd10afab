#!/usr/bin/env python3
"""Replaces the rasters of a PK font by 2x2 squares but for the characters
kept; the widths and escapements stay.

    fuzz/shrinkpk.py FONT.300pk OUT.300pk CHARACTERS

The DVI targets check every raster of their fonts for each input; with
small rasters their time goes to the DVI file.  The fonts of fuzz/fonts
keep A, g, W and & as they were made (run counts, repeated rows, a wide
character); the pk target fuzzes the rasters themselves.
"""
import sys

PK_XXX1, PK_XXX4, PK_YYY, PK_POST = 240, 243, 244, 245


def square(packet):
    """A short-form packet of the same character, width and escapement
    whose raster is a plain 2x2 bitmap (dyn_f 14)."""
    code, tfm, dx = packet[2], packet[3:6], packet[6]
    body = bytes([code]) + tfm + bytes([dx, 2, 2, 0, 2, 0xF0])
    return bytes([14 << 4, len(body) - 1]) + body


def shrink(data, keep):
    at = 3 + data[2] + 16               # past the preamble and its comment
    out = bytearray(data[:at])
    while True:
        flag = data[at]
        if flag == PK_POST:
            return bytes(out + data[at:])
        if PK_XXX1 <= flag <= PK_XXX4:
            n = flag - PK_XXX1 + 1
            end = at + 1 + n + int.from_bytes(data[at + 1:at + 1 + n], 'big')
        elif flag == PK_YYY:
            end = at + 5
        elif flag > PK_POST:
            end = at + 1
        else:
            if flag & 7 >= 4:
                sys.exit('only short-form packets are handled')
            end = at + 3 + (flag & 3) * 256 + data[at + 1]
            if data[at + 2] not in keep:
                out += square(data[at:end])
                at = end
                continue
        out += data[at:end]
        at = end


if __name__ == '__main__':
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    src, dst, chars = sys.argv[1:]
    with open(src, 'rb') as f:
        data = f.read()
    with open(dst, 'wb') as f:
        f.write(shrink(data, {ord(c) for c in chars}))

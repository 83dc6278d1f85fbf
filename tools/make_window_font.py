#!/usr/bin/env python3
"""Regenerates src/engine/pixels/font_data.cpp: the 256 code page 437 glyphs of the window,
8 by 16 pixels, from Terminus Font (Debian's xfonts-terminus, SIL Open Font License 1.1).

    python3 tools/make_window_font.py [ter-u16n_unicode.pcf.gz]

Without an argument the font is taken from the xfonts-terminus package, downloaded with
apt-get into a temporary folder (nothing is installed). The code points of the glyphs come
from the game's own table (src/engine/terminal/glyphs.cpp), compiled with c++.
"""
import gzip
import os
import struct
import subprocess
import sys
import tempfile

FONT_FILE = "ter-u16n_unicode.pcf.gz"
GLYPH_WIDTH = 8
GLYPH_HEIGHT = 16
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "src", "engine", "window", "font_data.cpp")

PCF_ACCELERATORS = 1 << 1
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_BDF_ACCELERATORS = 1 << 8
PCF_BYTE_MASK = 1 << 2
PCF_BIT_MASK = 1 << 3
PCF_COMPRESSED_METRICS = 0x100


def fetch_font():
    work = tempfile.mkdtemp()
    subprocess.run(["apt-get", "download", "xfonts-terminus"], cwd=work, check=True)
    deb = next(f for f in os.listdir(work) if f.endswith(".deb"))
    subprocess.run(["dpkg-deb", "-x", deb, "x"], cwd=work, check=True)
    return os.path.join(work, "x", "usr", "share", "fonts", "X11", "misc", FONT_FILE)


class Table:
    def __init__(self, data, offset):
        self.data = data
        self.pos = offset
        self.format = struct.unpack_from("<I", data, offset)[0]
        self.pos += 4
        self.order = ">" if self.format & PCF_BYTE_MASK else "<"

    def read(self, fmt):
        values = struct.unpack_from(self.order + fmt, self.data, self.pos)
        self.pos += struct.calcsize(self.order + fmt)
        return values


def parse_pcf(data):
    if data[:4] != b"\x01fcp":
        sys.exit("not a PCF font")
    count = struct.unpack_from("<I", data, 4)[0]
    tables = {}
    for i in range(count):
        kind, _fmt, _size, offset = struct.unpack_from("<4I", data, 8 + 16 * i)
        tables[kind] = offset

    accel = Table(data, tables.get(PCF_BDF_ACCELERATORS, tables[PCF_ACCELERATORS]))
    accel.read("8B")
    font_ascent, _font_descent = accel.read("ii")

    t = Table(data, tables[PCF_METRICS])
    metrics = []
    if t.format & PCF_COMPRESSED_METRICS:
        (n,) = t.read("h")
        for _ in range(n):
            metrics.append(tuple(v - 0x80 for v in t.read("5B")))
    else:
        (n,) = t.read("i")
        for _ in range(n):
            metrics.append(t.read("5h")[:5])
            t.read("H")

    t = Table(data, tables[PCF_BITMAPS])
    (n,) = t.read("i")
    offsets = t.read("%di" % n)
    sizes = t.read("4i")
    base = t.pos
    pad = 1 << (t.format & 3)
    msb_bit = bool(t.format & PCF_BIT_MASK)

    t = Table(data, tables[PCF_BDF_ENCODINGS])
    min2, max2, min1, max1, _default = t.read("5h")
    span = max2 - min2 + 1
    indices = t.read("%dH" % (span * (max1 - min1 + 1)))

    def glyph(code):
        b1, b2 = code >> 8, code & 0xFF
        if not (min1 <= b1 <= max1 and min2 <= b2 <= max2):
            return None
        index = indices[(b1 - min1) * span + (b2 - min2)]
        if index == 0xFFFF:
            return None
        left, right, _width, ascent, descent = metrics[index]
        stride = ((right - left + 7) // 8 + pad - 1) // pad * pad
        rows = [0] * GLYPH_HEIGHT
        for y in range(ascent + descent):
            row = data[base + offsets[index] + y * stride:][:stride]
            for x in range(right - left):
                byte = row[x // 8]
                bit = byte >> (7 - x % 8) if msb_bit else byte >> (x % 8)
                px, py = left + x, font_ascent - ascent + y
                if bit & 1 and 0 <= px < GLYPH_WIDTH and 0 <= py < GLYPH_HEIGHT:
                    rows[py] |= 0x80 >> px
        return rows

    return glyph


def cp437_code_points():
    # Built from the game's own table, so the window and the terminal show the same glyphs.
    work = tempfile.mkdtemp()
    source = os.path.join(work, "points.cpp")
    with open(source, "w") as f:
        f.write('#include <cstdio>\n#include "engine/terminal/glyphs.h"\n'
                'int main() { for (int b = 0; b < 256; ++b) '
                'std::printf("%u\\n", unsigned(cp437_glyph(uint8_t(b)))); }\n')
    program = os.path.join(work, "points")
    subprocess.run(["c++", "-std=c++20", "-I" + os.path.join(ROOT, "src"), source,
                    os.path.join(ROOT, "src", "engine", "terminal", "glyphs.cpp"), "-o", program], check=True)
    out = subprocess.run([program], check=True, capture_output=True, text=True).stdout
    return [int(v) for v in out.split()]


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else fetch_font()
    glyph = parse_pcf(gzip.open(path).read())
    lines = []
    for byte, point in enumerate(cp437_code_points()):
        rows = glyph(point)
        if rows is None:
            sys.exit("Terminus has no glyph for U+%04X (byte %d)" % (point, byte))
        lines.append("    {%s}, // %d U+%04X" % (", ".join("0x%02x" % r for r in rows), byte, point))
    with open(OUT, "w", encoding="utf-8") as out:
        out.write("// Generated by tools/make_window_font.py from Terminus Font (%s), by Dimitar\n" % FONT_FILE)
        out.write("// Toshkov Zhekov, under the SIL Open Font License 1.1 (terminus-font-licence.txt).\n")
        out.write("// Do not edit; run the script again.\n")
        out.write('#include "engine/pixels/font.h"\n\n')
        out.write("// One glyph a line, so that a glyph can be found by its byte.\n")
        out.write("// clang-format off\n")
        out.write("const uint8_t FONT_GLYPHS[256][FONT_GLYPH_HEIGHT] = {\n")
        out.write("\n".join(lines))
        out.write("\n};\n// clang-format on\n")


main()

#!/usr/bin/env python3
"""Reads a screenshot of Wine's console window as 80 by 25 cells of 8 by 16 pixels.

Each cell is told by its background colour (its most common pixel colour) and its ink (the
pixels of any other colour, leaving out the cell's first pixel column, where some glyphs of the
font overhang from the cell on the left), which is enough to compare a screen with a known layout and to
follow a glyph from cell to cell without knowing the font.

  console_screen.py title SHOT FIXTURE   the title screen: grey everywhere, ink where the
                                         fixture (a C++ raw string of 25 lines) has text
  console_screen.py title-saved SHOT FIXTURE
                                         the same with the lines that say a game is saved
  console_screen.py same SHOT X Y SHOT2 X2 Y2
                                         the two cells look alike
  console_screen.py screen SHOT EXPECTED  the screen console_probe wrote after its result line
                                         (25 rows of characters, 25 of attributes): each cell's
                                         background in the console's colours, ink where a
                                         character shows in a colour of its own
  console_screen.py find SHOT R,G,B      the cells of the arena (left 60 columns) with that
                                         background, as "x,y" lines
"""
import subprocess
import sys

COLUMNS, ROWS = 80, 25
CELL_W, CELL_H = 8, 16
GREY = (192, 192, 192)
ARENA_COLUMNS = 60
# The console's colours by attribute number, as Wine's console window shows them.
PALETTE = [(0, 0, 0), (0, 0, 128), (0, 128, 0), (0, 128, 128), (128, 0, 0), (128, 0, 128),
           (128, 128, 0), (192, 192, 192), (128, 128, 128), (0, 0, 255), (0, 255, 0),
           (0, 255, 255), (255, 0, 0), (255, 0, 255), (255, 255, 0), (255, 255, 255)]
# What the title says when a game is saved, and where: its prompt, the start of the line that
# names the game and how to start a new one. The rest of the lines that say which game it is (how
# deep, how long played, when begun) vary, and are not compared.
SAVED_TEXTS = [(51, 18, "[Press Enter to continue]"), (47, 20, "Saved: seed "),
               (47, 23, "N then Y starts a new game.")]
SAVED_VARYING = (47, 20, 33, 3)  # x, y, width, height


def load(path):
    data = subprocess.run(["convert", path, "ppm:-"], capture_output=True, check=True).stdout
    fields = data.split(maxsplit=4)
    if fields[0] != b"P6":
        sys.exit(f"{path}: not a PPM picture")
    width, height = int(fields[1]), int(fields[2])
    if (width, height) != (COLUMNS * CELL_W, ROWS * CELL_H):
        sys.exit(f"{path}: {width}x{height} pixels, not 80x25 cells of 8x16")
    return width, fields[4]


def cell(picture, x, y):
    width, pixels = picture
    colours = []
    for py in range(y * CELL_H, (y + 1) * CELL_H):
        row = (py * width + x * CELL_W) * 3
        for px in range(CELL_W):
            i = row + px * 3
            colours.append(tuple(pixels[i:i + 3]))
    bg = max(set(colours), key=colours.count)
    ink = frozenset(i for i, c in enumerate(colours) if c != bg and i % CELL_W != 0)
    return bg, ink


def fixture_lines(path):
    text = open(path, encoding="utf-8").read()
    body = text.split('R"txt(\n', 1)[1].split(')txt"', 1)[0]
    lines = body.split("\n")[:ROWS]
    return [line.ljust(COLUMNS) for line in lines]


def with_saved_lines(lines):
    for x, y, text in SAVED_TEXTS:
        row = lines[y]
        lines[y] = row[:x] + text + row[x + len(text):]
    return lines


def varying(x, y):
    vx, vy, width, height = SAVED_VARYING
    if not (vx <= x < vx + width and vy <= y < vy + height):
        return False
    return not any(ty == y and tx <= x < tx + len(text) for tx, ty, text in SAVED_TEXTS)


def check_title(shot, fixture, saved=False):
    picture = load(shot)
    lines = fixture_lines(fixture)
    if saved:
        lines = with_saved_lines(lines)
    wrong = []
    for y in range(ROWS):
        for x in range(COLUMNS):
            bg, ink = cell(picture, x, y)
            want_ink = lines[y][x] != " "
            if saved and varying(x, y):
                want_ink = bool(ink)
            if bg != GREY or bool(ink) != want_ink:
                wrong.append(f"({x},{y}) bg {bg} ink {len(ink)} for {lines[y][x]!r}")
    if wrong:
        print(f"{len(wrong)} cells differ from the title, first: " + "; ".join(wrong[:5]))
        return 1
    return 0


def check_same(shot, x, y, shot2, x2, y2):
    a = cell(load(shot), int(x), int(y))
    b = cell(load(shot2), int(x2), int(y2))
    if a != b or not a[1]:
        print(f"({x},{y}) bg {a[0]} ink {len(a[1])} differs from ({x2},{y2}) bg {b[0]} ink {len(b[1])}")
        return 1
    return 0


def check_screen(shot, expected):
    picture = load(shot)
    lines = open(expected, encoding="ascii").read().split("\n")[1:1 + 2 * ROWS]
    if len(lines) < 2 * ROWS:
        sys.exit(f"{expected}: no screen after the result line")
    chars, attrs = lines[:ROWS], lines[ROWS:]
    wrong = []
    for y in range(ROWS):
        for x in range(COLUMNS):
            attr = int(attrs[y][2 * x:2 * x + 2], 16)
            want_bg = PALETTE[attr >> 4]
            want_ink = chars[y][x] != " " and attr >> 4 != attr & 15
            bg, ink = cell(picture, x, y)
            if bg != want_bg or bool(ink) != want_ink:
                wrong.append(f"({x},{y}) bg {bg} ink {len(ink)} for {chars[y][x]!r} "
                             f"attribute {attr:02X}")
    if wrong:
        print(f"{len(wrong)} cells differ from the screen, first: " + "; ".join(wrong[:5]))
        return 1
    return 0


def find(shot, colour):
    picture = load(shot)
    want = tuple(int(v) for v in colour.split(","))
    for y in range(ROWS):
        for x in range(ARENA_COLUMNS):
            bg, ink = cell(picture, x, y)
            if bg == want and ink:
                print(f"{x},{y}")
    return 0


def main(argv):
    if len(argv) == 4 and argv[1] == "title":
        return check_title(argv[2], argv[3])
    if len(argv) == 4 and argv[1] == "title-saved":
        return check_title(argv[2], argv[3], saved=True)
    if len(argv) == 8 and argv[1] == "same":
        return check_same(*argv[2:])
    if len(argv) == 4 and argv[1] == "screen":
        return check_screen(argv[2], argv[3])
    if len(argv) == 4 and argv[1] == "find":
        return find(argv[2], argv[3])
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))

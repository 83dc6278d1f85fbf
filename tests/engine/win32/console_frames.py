#!/usr/bin/env python3
"""Reads the screens console_probe logged as the console showed them, one frame per present:
'F', the scene, 1 when the console showed exactly the engine's screen, a spare byte, then 80 by
25 cells of a UTF-16 character and an attribute, little-endian. A frame cut short (the program
ended while writing it) is left out.

  console_frames.py resumed LEFT CONTINUED
      The first screen of CONTINUED that is not the title (the game continued from the
      title) is one of the screens of LEFT (a game ended in play) of its last second, the last
      one where the game could say goodbye; every present of both showed the engine's screen.
      Wine ends a game whose console window is closed at once, as it serves the game's next
      request of the console, where Windows would tell it: a kill. A kill loses at most the last
      second, and the probe's own log may lose the last frame with it; what must never come
      back is a screen the player was not shown, or one from longer ago.
"""
import struct
import sys

COLUMNS, ROWS = 80, 25
HEADER = 4
FRAME = HEADER + COLUMNS * ROWS * 4
# Scenes as the game numbers them: a screen before any scene, and the title.
SCENE_NONE, SCENE_TITLE = 0, 1
BEFORE_PLAY = (SCENE_NONE, SCENE_TITLE)
# A second of presents: one a frame tick of 16 ms.
PRESENTS_A_SECOND = 63


def frames(path):
    data = open(path, "rb").read()
    out = []
    for at in range(0, len(data) - FRAME + 1, FRAME):
        if data[at:at + 1] != b"F":
            sys.exit(f"{path}: no frame at byte {at}")
        scene, same = data[at + 1], data[at + 2]
        cells = struct.unpack_from(f"<{COLUMNS * ROWS * 2}H", data, at + HEADER)
        out.append((scene, same, [(cells[i], cells[i + 1]) for i in range(0, len(cells), 2)]))
    return out


def text(cells):
    rows = []
    for y in range(ROWS):
        row = "".join(chr(c) if 32 <= c < 127 else "?" if c else " "
                      for c, _ in cells[y * COLUMNS:(y + 1) * COLUMNS])
        rows.append(row.rstrip())
    return "\n".join(rows)


def differences(a, b):
    wrong = [i for i in range(COLUMNS * ROWS) if a[i] != b[i]]
    told = "; ".join(f"({i % COLUMNS},{i // COLUMNS}) {a[i][0]:04x}/{a[i][1]:02x} then "
                     f"{b[i][0]:04x}/{b[i][1]:02x}" for i in wrong[:8])
    return len(wrong), told


def all_shown(path, logged):
    for n, (_, same, _) in enumerate(logged):
        if not same:
            print(f"{path}: present {n + 1} of {len(logged)}: the console did not show the "
                  "engine's screen")
            return False
    return True


def check_resumed(left_path, continued_path):
    left = frames(left_path)
    continued = frames(continued_path)
    if not left:
        print(f"{left_path}: no screen was logged")
        return 1
    if not all_shown(left_path, left) or not all_shown(continued_path, continued):
        return 1
    after_title = [f for f in continued if f[0] not in BEFORE_PLAY]
    if continued and continued[0][0] not in BEFORE_PLAY:
        print(f"{continued_path}: the first screen is not the title")
        return 1
    if not after_title:
        print(f"{continued_path}: nothing but the title was shown")
        return 1
    last, first = left[-1][2], after_title[0][2]
    recent = [f[2] for f in left[-PRESENTS_A_SECOND:]]
    back = next((n for n, cells in enumerate(reversed(recent)) if cells == first), None)
    if back is None:
        count, told = differences(last, first)
        print(f"the continued game's first screen is none of the last second's; it differs "
              f"from the last one left in {count} cells: {told}\nleft:\n{text(last)}\n"
              f"continued:\n{text(first)}")
        return 1
    if back == 0:
        print(f"the last of {len(left)} screens left is the first after the title, cell for cell")
    else:
        print(f"the first screen after the title is the one {back} present(s) before the last "
              f"of {len(left)} left, cell for cell (the window's close ended the game at once)")
    return 0


def main(argv):
    if len(argv) == 4 and argv[1] == "resumed":
        return check_resumed(argv[2], argv[3])
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))

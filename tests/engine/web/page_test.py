#!/usr/bin/env python3
"""Plays the browser page in headless Chromium with real key events (the DevTools protocol's
Input.dispatchKeyEvent, which the page receives as trusted keydown and keyup events), and reads
the canvas as 80 by 25 cells of 8 by 16 pixels: the title, a new game and a step in the cave,
the way to a battle, a fighter that walks while its arrow is held and stops at the release, a
tab hidden and shown again, reloads right after a step and mid-battle that continue the saved
game as it was left, a second tab that plays without saving, the game's recording downloaded as
the desktop's file, bad recording files (too big ones too) told in the status line, recordings
watched in the page frame for frame as the headless viewer shows them (one named in the page's
address), addresses of recordings elsewhere or bad, the seeds of #seed=N:STATE and #daily, the
settings panel's keys and palette, a gamepad, touch controls on a phone, the page's policy and
nothing fetched from elsewhere; the screen in whole blocks of screen pixels at display scales of
100, 125, 150 and 200 %, the bar's keys line whole in a 1000-pixel-wide window, and the page
opened as a file saying how to serve it.

  page_test.py PAGE_DIR FRAMES_TOOL

FRAMES_TOOL is the native sparkbunnies-frames, the headless viewer the page's frames are
compared with (it also checks the downloaded file with the desktop's recording loader).
astray.sbrec beside this file is tests/data/recordings/terminal-battle.sbrec with one bit of a
state hash flipped (byte 185), so that its replay goes out of step; make it again from that
file when it is made again.

Exits 77 (skipped) where Chromium, its driver or Selenium are missing.
"""
import base64
import functools
import http.server
import os
import json
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
COLUMNS, ROWS = 80, 25
ARENA_COLUMNS = 60
GREY = (170, 170, 170)
YELLOW = (255, 255, 85)
# The game of 2026-01-01 00:00:00 UTC, as the Windows and window tests play it: where its first
# level puts the player, where its battle puts the fighter, and the way to its first trainer.
SEED = 1767225600
PLAYER = (39, 14)
FIGHTER = (30, 20)
ROUTE = "Up Up Left Left Left Left Left Left Down Left Left Left Left".split()
RECORDINGS = os.path.join(HERE, "..", "..", "data", "recordings")
SAVED_GAME = "/home/web_user/.local/state/sparkbunnies/saved-game.sbrec"
# The desktop's name for a recording: its start (UTC) and its seed.
RECORDING_NAME = re.compile(r"^\d{4}-\d\d-\d\d-\d{6}-seed-(\d+)\.sbrec$")
# Where the title says what became of the saved game, and the desktop's notice for a second copy.
SAVE_LINE = (47, 20)
ANOTHER_COPY = ("Another copy of the game runs:", "this one plays without saving.")
# The largest recording file the page takes.
LARGEST_RECORDING = 8 << 20
# Display scales (devicePixelRatio) the screen must show in whole blocks of screen pixels at, and
# the window the bar's keys line must fit in whole.
DISPLAY_SCALES = [1, 1.25, 1.5, 2]
WINDOW = (1400, 1000)
NARROW_WINDOW = (1000, 800)
PICTURE_WIDTH, PICTURE_HEIGHT = 640, 400
KEYS = {
    "Enter": ("Enter", "Enter", 13, "\r"),
    "Up": ("ArrowUp", "ArrowUp", 38, None),
    "Down": ("ArrowDown", "ArrowDown", 40, None),
    "Left": ("ArrowLeft", "ArrowLeft", 37, None),
    "Right": ("ArrowRight", "ArrowRight", 39, None),
    "Space": ("Space", " ", 32, " "),
    "P": ("KeyP", "p", 80, "p"),
    "Escape": ("Escape", "Escape", 27, None),
    "N": ("KeyN", "n", 78, "n"),
    "Y": ("KeyY", "y", 89, "y"),
    "W": ("KeyW", "w", 87, "w"),
    "S": ("KeyS", "s", 83, "s"),
    "K": ("KeyK", "k", 75, "k"),
    "J": ("KeyJ", "j", 74, "j"),
}
# What the screen says, in the middle of its middle row, while the player has paused the game.
PAUSE_NOTICE = "Paused: press P to resume"
PAUSE_AT = ((COLUMNS - len(PAUSE_NOTICE)) // 2, ROWS // 2)

# The canvas as the frames tool digests the cell renderer's picture: for each cell, FNV-1a over
# its 8 by 16 pixels, row by row, red, green and blue.
CELL_DIGESTS = """
function cellDigests() {
  const d = document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 400).data;
  const out = [];
  for (let y = 0; y < 25; ++y) for (let x = 0; x < 80; ++x) {
    let h = 2166136261 | 0;
    for (let py = y * 16; py < y * 16 + 16; ++py) for (let px = x * 8; px < x * 8 + 8; ++px) {
      const i = (py * 640 + px) * 4;
      for (let k = 0; k < 3; ++k) h = Math.imul(h ^ d[i + k], 16777619);
    }
    out.push(h >>> 0);
  }
  return out;
}
"""
PICTURE_SCRIPT = CELL_DIGESTS + "return cellDigests();"

# Watches the canvas present by present: the page's backend draws a present's changed cells
# with page.put while the count of presents says that present, so a put under a later count
# means the presents before it are drawn whole, and the canvas then is their picture (a present
# that changed nothing puts nothing). Each is checked against the cell renderer's picture of the
# present's screen (the frames tool's "pictures"); the first that differs is kept, cell by cell.
# Installed while the game plays, it starts once the count starts again with the watch's engine.
SHOWN_SCRIPT = CELL_DIGESTS + """
const expected = arguments[0];
const context = document.getElementById('screen').getContext('2d');
function whole() {
  const d = context.getImageData(0, 0, 640, 400).data;
  let h = 2166136261 | 0;
  for (let i = 0; i < d.length; i += 4)
    for (let k = 0; k < 3; ++k) h = Math.imul(h ^ d[i + k], 16777619);
  return h >>> 0;
}
// The game's own presents come first: the watch's begin where the count starts again.
const shown = window.shown = {settled: 0, wrong: -1, cells: null, on: false,
                              seen: Module._web_present_count()};
shown.settle = function (upto) {
  if (upto <= shown.settled) return;
  const h = whole();
  for (let k = shown.settled; k < upto; ++k)
    if (shown.wrong < 0 && h !== expected[k]) { shown.wrong = k; shown.cells = cellDigests(); }
  shown.settled = upto;
};
const put = page.put;
page.put = function () {
  const count = Module._web_present_count();
  if (count < shown.seen) shown.on = true;
  shown.seen = count;
  if (shown.on) shown.settle(count - 1);
  return put.apply(this, arguments);
};
"""

# What the page has presented since its engine began: the count and each present's digest.
PRESENTS_SCRIPT = """
const n = Module._web_present_digests_kept();
const at = Module._web_present_digests();
return [Module._web_present_count(), Array.from(new Uint32Array(Module.HEAPU8.buffer, at, n))];
"""

# A file dropped on the canvas, as a drag from the desktop delivers it.
DROP_SCRIPT = """
const files = new DataTransfer();
files.items.add(new File([new Uint8Array(arguments[1])], arguments[0]));
document.getElementById('screen').dispatchEvent(
    new DragEvent('drop', {dataTransfer: files, bubbles: true, cancelable: true}));
"""

# A file of the page's storage, as its bytes (a list of numbers), or null when there is none.
READ_FILE_SCRIPT = """
try { return Array.from(FS.readFile(arguments[0])); } catch (e) { return null; }
"""

# Keeps, for the next download, the file the page hands out as it was in that very moment, and
# whether writing out what the game played since changes it: the game goes on writing its save
# while the browser stores the download, so the file read afterwards may have grown.
AT_DOWNLOAD_SCRIPT = """
const path = arguments[0], make = URL.createObjectURL;
window.atDownload = null;
URL.createObjectURL = function (blob) {
  URL.createObjectURL = make;
  const then = Array.from(FS.readFile(path));
  Module._web_leaving();
  window.atDownload = [then, Array.from(FS.readFile(path))];
  return make.call(URL, blob);
};
"""

# Each cell of the canvas as its background (the most common colour), whether it has ink, and
# the shape of its glyph, computed in the page so that only 2,000 records cross the driver.
CELLS_SCRIPT = """
const c = document.getElementById('screen');
const d = c.getContext('2d').getImageData(0, 0, 640, 400).data;
const out = [];
for (let y = 0; y < 25; ++y) for (let x = 0; x < 80; ++x) {
  const counts = new Map();
  for (let py = y * 16; py < y * 16 + 16; ++py) for (let px = x * 8; px < x * 8 + 8; ++px) {
    const i = (py * 640 + px) * 4;
    const k = (d[i] << 16) | (d[i + 1] << 8) | d[i + 2];
    counts.set(k, (counts.get(k) || 0) + 1);
  }
  let bg = 0, most = -1;
  for (const [k, n] of counts) if (n > most) { most = n; bg = k; }
  // The glyph's shape: which of its pixels are ink, and in what colours.
  let shape = '';
  for (let py = y * 16; py < y * 16 + 16; ++py) for (let px = x * 8; px < x * 8 + 8; ++px) {
    const i = (py * 640 + px) * 4;
    const k = (d[i] << 16) | (d[i + 1] << 8) | d[i + 2];
    shape += k === bg ? '.' : k.toString(36) + ' ';
  }
  out.push([bg, counts.size > 1 ? 1 : 0, shape]);
}
return out;
"""


def skip(why):
    print(f"SKIPPED: {why}")
    sys.exit(77)


def fail(why):
    print(f"FAILED: {why}")
    sys.exit(1)


def header_size(data):
    """The bytes of a recording's header: magic, format, the version's length and bytes, start
    (8), seed and generator (4 each), the held keys' bits (8), the mouse buttons and place, and
    from format 2 on the checksum of all that."""
    fields = 10 + data[9] + 8 + 4 + 4 + 8 + 1 + 4 + 4
    return fields + (4 if data[8] >= 2 else 0)


def with_start(data, started):
    """The recording `data` with another start time, its header's checksum made anew."""
    at = 10 + data[9]
    out = bytearray(data)
    struct.pack_into("<Q", out, at, started)
    if data[8] >= 2:
        fields = header_size(data) - 4
        struct.pack_into("<I", out, fields, zlib.crc32(bytes(out[:fields])))
    return bytes(out)


def glyphs_of(cells, lines):
    """The shape of each character the screen `lines` shows in `cells`."""
    return {lines[y][x]: cells[y * COLUMNS + x][4] for y in range(ROWS) for x in range(COLUMNS)}


def reads(cells, at, text, glyphs):
    """Whether the cells from `at` on show `text`, as far as `glyphs` knows its characters."""
    x0, y = at
    return all(glyphs.get(c, cells[y * COLUMNS + x0 + i][4]) == cells[y * COLUMNS + x0 + i][4]
               for i, c in enumerate(text))


def title_fixture():
    text = open(os.path.join(HERE, "..", "..", "scenes", "title_fixture.h"), encoding="utf-8").read()
    body = re.search(r'R"txt\(\n(.*)\)txt"', text, re.S).group(1)
    return [line.ljust(COLUMNS) for line in body.split("\n")[:ROWS]]


class Page:
    def __init__(self, driver, url):
        self.d = driver
        self.url = url

    def key(self, name, kind):
        code, key, vk, text = KEYS[name]
        event = {"type": kind, "code": code, "key": key, "windowsVirtualKeyCode": vk}
        if kind == "keyDown" and text:
            event["text"] = text
        self.d.execute_cdp_cmd("Input.dispatchKeyEvent", event)

    def tap(self, name):
        self.key(name, "keyDown")
        time.sleep(0.05)
        self.key(name, "keyUp")
        time.sleep(0.12)

    def cells(self):
        raw = self.d.execute_script(CELLS_SCRIPT)
        return [((c[0] >> 16) & 255, (c[0] >> 8) & 255, c[0] & 255, c[1], c[2]) for c in raw]

    def cell(self, cells, x, y):
        return cells[y * COLUMNS + x]

    def fighter(self):
        cells = self.cells()
        found = [(x, y) for y in range(ROWS) for x in range(ARENA_COLUMNS)
                 if cells[y * COLUMNS + x][:3] == YELLOW]
        return found[0] if len(found) == 1 else None

    def wait_for(self, what, check, seconds=5.0):
        end = time.time() + seconds
        while time.time() < end:
            if check():
                return
            time.sleep(0.1)
        fail(f"timed out waiting for {what}")


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(folder):
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def start_browser():
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
    except ImportError:
        skip("python3-selenium is not installed")
    browser = shutil.which("chromium") or os.environ.get("CHROMIUM")
    driver_path = shutil.which("chromedriver") or os.environ.get("CHROMEDRIVER")
    if not browser or not driver_path:
        skip("chromium and chromium-driver are not installed")
    from selenium.common.exceptions import SessionNotCreatedException

    def start(sandbox):
        options = webdriver.ChromeOptions()
        options.binary_location = browser
        for arg in ["--headless=new", "--disable-gpu", "--window-size=1400,1000", "--no-first-run",
                    "--disable-background-networking", "--disable-component-update",
                    "--disable-sync"]:
            options.add_argument(arg)
        if not sandbox:
            options.add_argument("--no-sandbox")
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        return webdriver.Chrome(service=Service(driver_path), options=options)

    # Chromium refuses to start as root with its sandbox; players are never root.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        return start(sandbox=False)
    try:
        return start(sandbox=True)
    except SessionNotCreatedException as e:
        # Where user namespaces are refused (a container, a chroot, some kernels' settings) the
        # sandbox cannot start and Chromium exits at once. The test opens only the page it
        # serves itself on 127.0.0.1, so it may do without.
        first_line = str(e).strip().splitlines()[0]
        print(f"Chromium did not start with its sandbox ({first_line}): running it with"
              " --no-sandbox, as this test opens only its own page on 127.0.0.1")
        return start(sandbox=False)


def png_pixels(data):
    """A PNG of 8-bit RGB or RGBA (Chromium's screenshots) as width, height and rows of bytes,
    three or four a pixel."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("the screenshot is not a PNG")
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        chunk = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunk)
            if depth != 8 or colour not in (2, 6) or interlace:
                fail(f"the screenshot's PNG is of a kind this test does not read ({depth}, {colour})")
        elif kind == b"IDAT":
            idat += chunk
        at += 12 + length
    step = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * step
    rows, above = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up, corner = above[i], above[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                guess = left + up - corner
                pa, pb, pc = abs(guess - left), abs(guess - up), abs(guess - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(bytes(line))
        above = line
    return width, height, step, rows


def whole_pixels(p):
    """At every display scale the canvas covers a whole number of screen pixels a game pixel,
    from a whole screen pixel on, and each game pixel is one colour over its whole block: the
    canvas's own pixel."""
    d = p.d
    try:
        for ratio in DISPLAY_SCALES:
            d.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                              {"width": WINDOW[0], "height": WINDOW[1],
                               "deviceScaleFactor": ratio, "mobile": False})
            box_script = (
                "const r = document.getElementById('screen').getBoundingClientRect();"
                "return [r.left, r.top, r.width, r.height].map(v => v * devicePixelRatio);")

            def whole_blocks():
                x0, y0, width, height = (round(v, 3) for v in d.execute_script(box_script))
                scale = width / PICTURE_WIDTH
                # CSS lengths are kept in 64ths of a pixel, so a place a little off a whole
                # screen pixel is drawn at it: the screenshot tells.
                return (scale >= 1 and scale == int(scale) and height == scale * PICTURE_HEIGHT
                        and abs(x0 - round(x0)) < 0.05 and abs(y0 - round(y0)) < 0.05)
            # Loaded at that scale, as a browser started on such a display loads it.
            d.refresh()
            p.wait_for("the page's first present", lambda: d.execute_script(
                "return typeof Module !== 'undefined' && Module.calledRun === true"
                " && Module._web_present_count() > 0"))
            time.sleep(0.3)
            x0, y0, width, height = (round(v, 3) for v in d.execute_script(box_script))
            scale = width / PICTURE_WIDTH
            if not whole_blocks():
                fail(f"at {ratio * 100:.0f} % the canvas is at {x0}, {y0}, {width} by {height}"
                     " screen pixels: not whole blocks of them")
            scale, x0, y0 = int(scale), round(x0), round(y0)
            canvas_pixels = d.execute_script(
                "return Array.from(document.getElementById('screen').getContext('2d')"
                ".getImageData(0, 0, 640, 400).data)")
            shot = d.execute_cdp_cmd("Page.captureScreenshot", {"format": "png"})
            shot_width, _, step, rows = png_pixels(base64.b64decode(shot["data"]))
            if shot_width != round(WINDOW[0] * ratio):
                fail(f"at {ratio * 100:.0f} % the screenshot is {shot_width} pixels wide")
            wrong = None
            for y in range(PICTURE_HEIGHT * scale):
                row = rows[y0 + y]
                for x in range(PICTURE_WIDTH * scale):
                    at = (y // scale * PICTURE_WIDTH + x // scale) * 4
                    if tuple(row[(x0 + x) * step:(x0 + x) * step + 3]) != tuple(
                            canvas_pixels[at:at + 3]):
                        wrong = (x, y)
                        break
                if wrong:
                    break
            if wrong:
                fail(f"at {ratio * 100:.0f} % ({scale} screen pixels a game pixel) screen pixel"
                     f" {wrong} of the canvas is not its game pixel's colour")
            print(f"at {ratio * 100:.0f} % every game pixel is a block of {scale} by {scale}"
                  " screen pixels")
    finally:
        d.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def keys_line_whole(p):
    """In a 1000-pixel-wide window the bar's keys line shows whole, and the bar leaves the canvas
    alone."""
    d = p.d
    try:
        d.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                          {"width": NARROW_WINDOW[0], "height": NARROW_WINDOW[1],
                           "deviceScaleFactor": 1, "mobile": False})
        time.sleep(0.3)
        keys, bar, screen = d.execute_script(
            "const box = id => { const r = document.getElementById(id).getBoundingClientRect();"
            "  return [r.left, r.top, r.right, r.bottom]; };"
            "const k = document.getElementById('keys');"
            "return [[k.scrollWidth, k.clientWidth, k.hidden].concat(box('keys')),"
            "        box('bar'), box('screen')];")
        if keys[2]:
            fail("the keys line is hidden (a status line stands in its place)")
        if keys[0] > keys[1] or keys[3] < 0 or keys[5] > NARROW_WINDOW[0]:
            fail(f"at {NARROW_WINDOW[0]} pixels wide the keys line is cut: {keys}")
        if bar[1] < screen[3]:
            fail(f"the bar {bar} covers the canvas {screen}")
        print(f"at {NARROW_WINDOW[0]} pixels wide the keys line shows whole")
    finally:
        d.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def opened_as_file(p, page_dir):
    """Opened as a file:// address the page cannot start the game, and says how to serve it."""
    p.d.get("file://" + os.path.abspath(page_dir) + "/index.html")
    p.wait_for("the page opened as a file to say how to serve it",
               lambda: "http.server -b 127.0.0.1" in status(p))
    print(f"opened as a file, the page says {status(p)!r}")


def frames_of(tool, path, speed, astray=False, pictured=None):
    """The headless viewer's presents of a recording at a speed, from the frames tool, with the
    cell renderer's picture of the last present or of present `pictured`; it must play the
    recording to its end, or go out of step when `astray`."""
    extra = [] if pictured is None else [str(pictured)]
    done = subprocess.run([tool, path, speed] + extra, capture_output=True, text=True)
    if not done.stdout:
        fail(f"{tool} {path} {speed}: {done.stderr.strip()}")
    want = json.loads(done.stdout)
    if want["diverged"] != astray or not want["ended"]:
        fail(f"the headless viewer played {path}: ended {want['ended']}, diverged"
             f" {want['diverged']} at {want['diverged_at']}")
    return want


def desktop_error(tool, path):
    """What the desktop's recording loader says of a file: the part after "FILE: "."""
    done = subprocess.run([tool, path, "max"], capture_output=True, text=True)
    prefix = f"sparkbunnies-frames: {path}: "
    line = done.stderr.strip()
    if done.returncode == 0 or not line.startswith(prefix):
        fail(f"the desktop's loader did not refuse {path}: {line}")
    return line[len(prefix):]


def main():
    if (len(sys.argv) != 3 or not os.path.isfile(os.path.join(sys.argv[1], "index.html"))
            or not os.access(sys.argv[2], os.X_OK)):
        fail("usage: page_test.py PAGE_DIR FRAMES_TOOL (a folder with index.html: bash "
             "scripts/build-web.sh; the native sparkbunnies-frames)")
    scratch = tempfile.mkdtemp(prefix="sparkbunnies-page-")
    # A copy of the page, with a folder of games beside it for addresses to name.
    served = os.path.join(scratch, "page")
    shutil.copytree(sys.argv[1], served)
    os.makedirs(os.path.join(served, "games"))
    server = serve(served)
    url = f"http://127.0.0.1:{server.server_address[1]}/index.html#seed={SEED}"
    driver = start_browser()
    try:
        p = Page(driver, url)
        p.games = os.path.join(served, "games")
        run(p, sys.argv[2], scratch)
        opened_as_file(Page(driver, url), sys.argv[1])
    finally:
        driver.quit()
        server.shutdown()
        shutil.rmtree(scratch, ignore_errors=True)
    print("the page plays")


def run(p, tool, scratch):
    d = p.d
    d.get(p.url)
    if d.title != "Sparkbunnies":
        fail(f"the page is titled {d.title!r}")
    fixture = title_fixture()

    def shows_title():
        cells = p.cells()
        return all(cells[y * COLUMNS + x][:4] == GREY + ((fixture[y][x] != " ") * 1,)
                   for y in range(ROWS) for x in range(COLUMNS))
    p.wait_for("the title", shows_title)
    print("the title shows, cell for cell")

    glyphs = glyphs_of(p.cells(), fixture)

    # A palette in the address draws the picture anew in it at once, and leaving it goes back.
    corner = ("return Array.from(document.getElementById('screen').getContext('2d')"
              ".getImageData(0, 0, 1, 1).data.slice(0, 3))")
    high_contrast, vga = [200, 214, 246], [170, 170, 170]
    for address, paper in (("palette=high-contrast", high_contrast),
                           ("palette=nosuch", high_contrast), ("", vga)):
        d.execute_script(f"location.hash = '{address}'")
        time.sleep(0.2)  # hashchange comes after the script, and an unknown name changes nothing
        p.wait_for(f"the paper of #{address}", lambda: d.execute_script(corner) == paper)
    if not shows_title():
        fail("the title changed with the palette")
    print("#palette=high-contrast draws the title in its colours, an unknown one keeps them")

    def offers_save():
        return not shows_title() and p.cells()[20 * COLUMNS + 50][3] == 1

    p.tap("Enter")
    time.sleep(0.3)
    before = p.cell(p.cells(), *PLAYER)
    p.tap("Up")
    time.sleep(0.2)
    cells = p.cells()
    if p.cell(cells, PLAYER[0], PLAYER[1] - 1) != before or p.cell(cells, *PLAYER) == before:
        fail("Up did not move the player one cell up")
    print("Enter starts a game and Up moves the player")

    # The next step, and the page reloaded the moment its key is let go.
    p.key(ROUTE[1], "keyDown")
    time.sleep(0.05)
    p.key(ROUTE[1], "keyUp")
    up_two = (PLAYER[0], PLAYER[1] - 2)
    player_at = lambda: up_two if p.cell(p.cells(), *up_two) == before else None
    reload_and_continue(p, offers_save, "a step", player_at)

    for name in ROUTE[2:]:
        p.tap(name)
    # The trainer waits about a second, walks up, and the versus screen asks for Enter.
    time.sleep(3)
    p.tap("Enter")
    p.wait_for("the fighter on its start cell", lambda: p.fighter() == FIGHTER)
    print("the battle starts")

    p.key("Left", "keyDown")
    time.sleep(0.4)
    held1 = p.fighter()
    time.sleep(0.5)
    held2 = p.fighter()
    p.key("Left", "keyUp")
    time.sleep(0.3)
    released1 = p.fighter()
    time.sleep(0.6)
    released2 = p.fighter()
    print(f"fighter: start {FIGHTER}, held {held1} {held2}, released {released1} {released2}")
    if not (held1 and held2 and held1[0] < FIGHTER[0] and held2[0] < held1[0]):
        fail("the fighter did not keep walking while Left was held")
    if not (released1 and released2 and released1[0] <= held2[0] and released2 == released1):
        fail("the fighter went on walking after Left was released")
    print("a held arrow walks the fighter for as long as it is held")

    # P and Esc pause the battle: the notice alone shows, keys meanwhile are dropped, and the
    # fighter is where it was once the game is back.
    for pause_key in ("P", "Escape"):
        at = p.fighter()
        p.tap(pause_key)

        # A blank screen but for the notice's letters, where they belong.
        def shows_pause():
            cells = p.cells()
            blank = cells[0]
            x0, y0 = PAUSE_AT
            for y in range(ROWS):
                for x in range(COLUMNS):
                    i = x - x0
                    letter = y == y0 and 0 <= i < len(PAUSE_NOTICE) and PAUSE_NOTICE[i] != " "
                    if (cells[y * COLUMNS + x] != blank) != letter:
                        return False
            return True
        p.wait_for(f"the pause notice after {pause_key}", shows_pause)
        p.key("Left", "keyDown")
        time.sleep(0.5)
        p.key("Left", "keyUp")
        if not shows_pause():
            fail(f"a key ended the pause of {pause_key}")
        p.tap(pause_key)
        p.wait_for(f"the battle back after {pause_key}", lambda: p.fighter() is not None)
        time.sleep(0.3)
        if p.fighter() != at:
            fail(f"the fighter moved from {at} to {p.fighter()} over the pause of {pause_key}")
    print("P and Esc pause the battle and resume it where it was")

    # Mid-battle: a short walk, and the page reloaded at once, a tenth and a third of a second
    # after its release, well within the second between two of the storage's copies.
    for after in (0.0, 0.1, 0.3):
        p.key("Left", "keyDown")
        time.sleep(0.2)
        p.key("Left", "keyUp")
        time.sleep(after)
        reload_and_continue(p, offers_save, f"a battle {after} s after a walk", p.fighter)

    # A hidden tab pauses the game and lets go of held keys; shown again, it plays on.
    # Counted from outside: what the game draws, and what the tab's visibility does. Heard on
    # the way down to the document, before the page's own listener: shown again, the game draws
    # at once, and that is not a draw while hidden.
    d.execute_script("window.seen = []; window.addEventListener('visibilitychange',"
                     " () => window.seen.push(document.visibilityState + ' ' + window.drawn),"
                     " true);"
                     "window.drawn = 0; const put = page.put;"
                     "page.put = function () { ++window.drawn; return put.apply(this, arguments); }")
    p.key("Left", "keyDown")
    time.sleep(0.3)
    walking = p.fighter()
    game_tab = d.current_window_handle
    d.switch_to.new_window("tab")
    time.sleep(0.8)
    d.switch_to.window(game_tab)
    shown = p.fighter()
    time.sleep(0.5)
    later = p.fighter()
    p.key("Left", "keyUp")
    seen = d.execute_script("return window.seen")
    print(f"fighter: walking {walking}, hidden 0.8 s, then {shown} and {later}; seen {seen}")
    if len(seen) < 2 or not seen[0].startswith("hidden ") or not seen[1].startswith("visible "):
        fail(f"the game's tab was not hidden and shown again: {seen}")
    if seen[0].split()[1] != seen[1].split()[1]:
        fail(f"the game drew while its tab was hidden: {seen}")
    if not (walking and shown and later and walking[0] - shown[0] <= 1):
        fail("the fighter walked on while its tab was hidden")
    if later != shown:
        fail("a key held when the tab was hidden still walks after it is shown")
    print("a hidden tab pauses the game and lets go of held keys")

    for without_locks in (False, True):
        second_tab(p, glyphs, offers_save, without_locks)

    # A reload finds the game saved in the browser's storage, and Enter continues it where it
    # was, whatever the second tab did.
    time.sleep(1.5)
    left_at = p.fighter()
    d.refresh()
    p.wait_for("the title saying a game is saved", offers_save)
    p.tap("Enter")
    p.wait_for("the battle continued", lambda: p.fighter() is not None)
    if p.fighter() != left_at:
        fail(f"the continued battle has the fighter at {p.fighter()}, not at {left_at}")
    print(f"a reload continues the saved game (the fighter at {left_at})")

    downloaded = download(p, tool, scratch)
    bad_files(p, tool, scratch, left_at)
    bad_addresses(p, tool, left_at)
    watch(p, tool, os.path.join(RECORDINGS, "terminal-battle.sbrec"), "8", left_at, pause=True)
    play_through = os.path.join(scratch, "play-through.sbrec")
    made = subprocess.run([tool, "--play-through", play_through], capture_output=True, text=True)
    if made.returncode != 0:
        fail(f"the play-through game was not made: {made.stderr.strip()}")
    watch(p, tool, play_through, "max", left_at)
    watch(p, tool, os.path.join(HERE, "astray.sbrec"), "8", left_at, astray=True)
    watch(p, tool, play_through, "max", left_at, linked=True)
    if download(p, tool, scratch)[:len(downloaded)] != downloaded:
        fail("the saved game, continued after the watching, no longer begins as it did")
    download_finished(p, tool, scratch, play_through, shows_title)
    address_seeds(p, tool, scratch, shows_title, offers_save)
    settings_panel(p, offers_save)
    gamepads(p)
    touch_controls(p, offers_save)

    policy = d.execute_script(
        "return document.querySelector('meta[http-equiv=Content-Security-Policy]').content")
    if "default-src 'none'" not in policy or "unsafe-eval'" in policy.replace("wasm-unsafe-eval", ""):
        fail(f"the page's policy allows more than its own files: {policy}")
    foreign = d.execute_script(
        "return performance.getEntriesByType('resource').map(e => e.name)"
        ".filter(n => !n.startsWith(location.origin))")
    if foreign:
        fail(f"the page fetched from elsewhere: {foreign}")
    errors = [e for e in d.get_log("browser") if e["level"] == "SEVERE"]
    if errors:
        fail(f"the page logged errors: {errors}")
    print("the page loads only its own files and logs no error")
    whole_pixels(p)
    keys_line_whole(p)


def reload_and_continue(p, offers_save, what, where):
    """Reloads the page at once and continues the saved game: the save the new page reads holds
    every byte the game had written before the reload, and `where()` is what it was."""
    d = p.d
    written = bytes(d.execute_script(READ_FILE_SCRIPT, SAVED_GAME) or [])
    was = where()
    d.refresh()
    p.wait_for("the title saying a game is saved", offers_save)
    kept = bytes(d.execute_script(READ_FILE_SCRIPT, SAVED_GAME) or [])
    if kept[:len(written)] != written:
        fail(f"a reload in {what} lost the save's last {len(written) - len(kept)} bytes"
             f" ({len(kept)} of {len(written)} kept)")
    p.tap("Enter")
    p.wait_for(f"{what} continued", lambda: where() is not None)
    if where() != was:
        fail(f"{what} continued after a reload at {where()}, not at {was}")
    print(f"a reload in {what} keeps all {len(written)} bytes written and continues at {was}")


def second_tab(p, glyphs, offers_save, without_locks):
    """The page opened in a second tab while the first plays: the second says, as a second copy
    on the desktop does, that it plays without saving, and its new game never reaches the
    browser's storage; also in a browser without Web Locks, as a page served over plain http
    from another computer is."""
    d = p.d
    game_tab = d.current_window_handle
    d.switch_to.new_window("tab")
    if without_locks:
        d.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                          {"source": "delete Navigator.prototype.locks;"})
    d.get(p.url)
    if without_locks != (d.execute_script("return navigator.locks === undefined")):
        fail(f"the second tab has{' no' * (not without_locks)} Web Locks")

    def notice():
        cells = p.cells()
        return (reads(cells, SAVE_LINE, ANOTHER_COPY[0], glyphs) and
                reads(cells, (SAVE_LINE[0], SAVE_LINE[1] + 1), ANOTHER_COPY[1], glyphs))
    p.wait_for("the second tab's title", lambda: d.execute_script(
        "return typeof page !== 'undefined' && document.readyState === 'complete'") and
        (notice() or offers_save()), seconds=10)
    if not notice() or status(p) != " ".join(ANOTHER_COPY):
        fail(f"the second tab gave no notice of the first: the status says {status(p)!r}")
    loaded = d.execute_script(READ_FILE_SCRIPT, SAVED_GAME)
    p.tap("Enter")
    time.sleep(0.3)
    p.tap("Up")
    # Past the second after which a saving tab has written its game to the storage.
    time.sleep(1.5)
    if d.execute_script(READ_FILE_SCRIPT, SAVED_GAME) != loaded:
        fail("the second tab wrote to the saved game")
    print(f"a second tab{' without Web Locks' * without_locks} says {status(p)!r}, as its title"
          " does, and saves nothing")
    d.close()
    d.switch_to.window(game_tab)


def desktop_name(data):
    """The name the desktop gives a recording in its folder: its start (UTC) and its seed, read
    from its header (magic, format, the version's length and bytes, start, seed)."""
    at = 10 + data[9]
    started, seed = struct.unpack_from("<QI", data, at)
    return time.strftime("%Y-%m-%d-%H%M%S", time.gmtime(started)) + f"-seed-{seed}.sbrec"


def download(p, tool, scratch, want=None):
    """Downloads the page's recording: `want`, or else the saved game in the page's storage,
    byte for byte, under the desktop's name; the desktop's loader and viewer play it to its
    end."""
    d = p.d
    folder = os.path.join(scratch, f"download-{time.monotonic_ns()}")
    os.makedirs(folder)
    d.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": folder})
    from selenium.webdriver.common.by import By
    button = d.find_element(By.ID, "download")
    if not button.is_displayed():
        fail("the download button is not shown while there is a recording")
    if want is None:
        d.execute_script(AT_DOWNLOAD_SCRIPT, SAVED_GAME)
    button.click()

    def arrived():
        names = os.listdir(folder)
        return len(names) == 1 and not names[0].endswith(".crdownload")
    p.wait_for("the downloaded recording", arrived)
    name = os.listdir(folder)[0]
    path = os.path.join(folder, name)
    data = open(path, "rb").read()
    if want is None:
        # The saved game as the click left it, having written out the frame ticks since the
        # game's last key: nothing more was owed to it then.
        at_download = d.execute_script("return window.atDownload")
        if not at_download:
            fail("the download was not made from the page's files")
        want, flushed = (bytes(b) for b in at_download)
        if flushed != want:
            fail(f"the download left {len(flushed) - len(want)} bytes of the game unwritten")
    if data != want:
        fail(f"{name} is not the recording it should be, byte for byte")
    if not RECORDING_NAME.match(name) or name != desktop_name(data):
        fail(f"the download is named {name!r}, not as the desktop names it")
    desktop = frames_of(tool, path, "max")
    print(f"downloaded {name}: {len(data)} bytes, {desktop['ticks']} frame ticks the desktop's"
          f" viewer plays to the end; the status says {status(p)!r}")
    p.d.find_element(By.ID, "screen").click()
    return data


def download_finished(p, tool, scratch, play_through, shows_title):
    """With no game in progress, the download is the finished game that began last, whatever
    the names of the files. Reloaded at once, the page has its files as they were left: the
    recording added, the other and the saved game gone."""
    d = p.d
    won = open(play_through, "rb").read()
    started = struct.unpack_from("<Q", won, 10 + won[9])[0]
    earlier = with_start(won, started - 86400)
    folder = "/home/web_user/.local/share/sparkbunnies/recordings"
    d.execute_script("FS.mkdirTree(arguments[0]);"
                     "FS.writeFile(arguments[0] + '/a.sbrec', new Uint8Array(arguments[1]));"
                     "FS.writeFile(arguments[0] + '/z.sbrec', new Uint8Array(arguments[2]));"
                     "FS.unlink(arguments[3]);", folder, list(won), list(earlier), SAVED_GAME)
    download(p, tool, scratch, won)
    d.execute_script("FS.unlink(arguments[0] + '/a.sbrec');", folder)
    download(p, tool, scratch, earlier)
    d.refresh()
    p.wait_for("the title with no game saved", shows_title)
    kept = [d.execute_script(READ_FILE_SCRIPT, path)
            for path in (folder + "/z.sbrec", folder + "/a.sbrec", SAVED_GAME)]
    if bytes(kept[0] or []) != earlier or kept[1:] != [None, None]:
        fail("a reload did not keep the files as they were left: z.sbrec"
             f" {'kept' if kept[0] else 'lost'}, a.sbrec {'back' if kept[1] else 'gone'}, the"
             f" saved game {'back' if kept[2] else 'gone'}")
    print("a reload keeps the files as they were left: a recording added, one and the saved game"
          " removed")


# A moment of 2027-01-04 (UTC) for the page's calendar, and the seed of a game begun from it.
TODAY_MS = 1799020800000 + 45296789
TODAY_SEED = TODAY_MS // 1000


def address_seeds(p, tool, scratch, shows_title, offers_save):
    """A page opened with a seed in --seed's words (#seed=N or N:STATE) begins its first game
    from it, one opened with #daily from the UTC day's cave (the date's digits, the generator's
    start state: the desktop's --daily) and says which day; a seed that is none is as if none
    were given. A seed the address asks for while the title shows (a link followed in the page)
    is the next game's, and the title says so at once. The bar then offers a link to the cave in
    the same words. With the page's calendar set to a moment of 2027-01-04, a game of no seed
    has that moment's seed."""
    d = p.d
    base = p.url.split("#")[0]
    # The address, the seed and generator state the first game begins from, the status, and
    # whether the address is loaded or changed while the title shows.
    cases = [("seed=1767225600:30d7ef2f", 1767225600, 0x30d7ef2f, "", True),
             ("seed=12:xyz", TODAY_SEED, 1, "", True),
             ("daily", 20270104, 1, "Daily cave of 2027-01-04", True),
             ("seed=4294967296", TODAY_SEED, 1, "", True),
             ("seed=42", 42, 1, "", True),
             ("seed=7:0000abcd", 7, 0xabcd, "", False)]
    # Under the saved game's three lines: "N then Y starts the seed asked", then the seed.
    asked_line = SAVE_LINE[1] + 4
    calendar = d.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                 {"source": f"Date.now = () => {TODAY_MS};"})
    try:
        for word, seed, rng_state, said, loaded in cases:
            if loaded:
                # Loaded anew: going to another address word alone does not reload the page.
                d.get(base + "#" + word)
                d.refresh()
                p.wait_for("the title", lambda: shows_title() or offers_save())
            else:
                d.refresh()
                p.wait_for("the title offering the saved game", offers_save)
                row = p.cells()[asked_line * COLUMNS:(asked_line + 1) * COLUMNS]
                d.execute_script("location.hash = arguments[0]", word)
                p.wait_for(f"the title to tell the seed of #{word}", lambda: p.cells()[
                    asked_line * COLUMNS:(asked_line + 1) * COLUMNS] != row)
            if status(p) != said:
                fail(f"#{word}: the status line says {status(p)!r}, not {said!r}")
            if shows_title():
                p.tap("Enter")
            else:
                p.tap("N")
                p.tap("Y")

            def begun():
                data = bytes(d.execute_script(READ_FILE_SCRIPT, SAVED_GAME) or [])
                return len(data) > 10 and len(data) > 10 + data[9] + 16 and struct.unpack_from(
                    "<II", data, 18 + data[9]) == (seed, rng_state)
            p.wait_for(f"the game of #{word} to begin from seed {seed}:{rng_state:08x}", begun)
            text = str(seed) + ("" if rng_state == 1 else f":{rng_state:08x}")
            p.wait_for(f"the cave link of #{word}", lambda: d.execute_script(
                "const a = document.getElementById('cave');"
                " return !a.hidden && a.textContent === arguments[0] &&"
                " a.getAttribute('href') === arguments[1];", "Seed " + text, "#seed=" + text))
            download(p, tool, scratch)
            print(f"#{word} begins its game from seed {text}, and the bar links to #seed={text}")
    finally:
        d.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument",
                          {"identifier": calendar["identifier"]})


def choose_setting(p, select_id, value):
    """Chooses in the bar's settings panel, opening it first if it is closed."""
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import Select
    if not p.d.find_element(By.ID, "settings").is_displayed():
        p.d.find_element(By.ID, "settings-button").click()
    Select(p.d.find_element(By.ID, select_id)).select_by_value(value)


def settings_panel(p, offers_save):
    """The bar's settings panel: a set of keys, as the settings file's `keys =` gives it, walks
    the player at once and is kept for the next page; the panel's palette draws at once and is
    kept, and #palette= in the address goes over it."""
    d = p.d
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import Select
    base = p.url.split("#")[0]
    d.get(base + f"#seed={SEED}")
    d.refresh()
    p.wait_for("the title offering the saved game", offers_save)
    p.tap("N")
    p.tap("Y")
    time.sleep(0.3)
    player = p.cell(p.cells(), *PLAYER)
    above = (PLAYER[0], PLAYER[1] - 1)

    def walks(what, up, down):
        p.tap(up)
        p.wait_for(f"{up} to walk the player up with {what}",
                   lambda: p.cell(p.cells(), *above) == player)
        p.tap(down)
        p.wait_for(f"{down} to walk the player back with {what}",
                   lambda: p.cell(p.cells(), *PLAYER) == player)

    # The set, its keys for up and down, and a word of the bar's line of keys for it.
    cases = [("wasd", "W", "S", "WASD or the arrows"), ("vi", "K", "J", "I the encyclopedia"),
             ("left-hand", "W", "S", "Q or H the encyclopedia"),
             ("default", "Up", "Down", "Arrows walk")]
    for name, up, down, line in cases:
        choose_setting(p, "key-set", name)
        walks(f"the keys {name}", up, down)
        keys = d.find_element(By.ID, "keys").text
        if line not in keys:
            fail(f"with the keys {name} the bar's line of keys says {keys!r}")
        print(f"the keys {name}: {up} and {down} walk the player; the bar says {keys!r}")
    choose_setting(p, "key-set", "vi")

    corner = ("return Array.from(document.getElementById('screen').getContext('2d')"
              ".getImageData(0, 0, 1, 1).data.slice(0, 3))")
    high_contrast, tritanopia, vga = [200, 214, 246], [140, 140, 140], [170, 170, 170]
    d.refresh()
    p.wait_for("the title offering the saved game", offers_save)
    choose_setting(p, "palette", "high-contrast")
    p.wait_for("the panel's palette", lambda: d.execute_script(corner) == high_contrast)
    # Each address loaded anew: the paper it shows the title on.
    for address, paper in (("#palette=tritanopia", tritanopia), ("", high_contrast)):
        d.get(base + address)
        d.refresh()
        p.wait_for(f"the paper of {address or 'no palette'}",
                   lambda: d.execute_script(corner) == paper)
    chosen = [Select(d.find_element(By.ID, i)).first_selected_option.get_attribute("value")
              for i in ("key-set", "palette")]
    if chosen != ["vi", "high-contrast"]:
        fail(f"the panel shows {chosen} after a reload, not the keys vi and high-contrast")
    # Back in VGA's colours, which the player's cell was seen in, the game continues.
    choose_setting(p, "palette", "vga")
    p.wait_for("the palette back to VGA's", lambda: d.execute_script(corner) == vga)
    p.wait_for("the title offering the saved game", offers_save)
    p.tap("Enter")
    p.wait_for("the saved game continued", lambda: p.cell(p.cells(), *PLAYER) == player)
    walks("the keys kept", "K", "J")
    print("the panel's keys and palette are kept for the next page; #palette= goes over its"
          " palette")
    choose_setting(p, "key-set", "default")
    d.find_element(By.ID, "settings-button").click()


# Every game key the page hands the game from a gamepad or a touch control, by its name, in
# order, as "fire down", "fire up".
GAME_KEYS_SEEN_SCRIPT = """
window.gameKeysSeen = [];
const call = Module.ccall;
Module.ccall = function (name, returns, types, args) {
  if (name === 'web_pad_key') window.gameKeysSeen.push(args[0] + (args[1] ? ' down' : ' up'));
  return call.apply(this, arguments);
};
"""

# A gamepad of the standard mapping that the test presses, and a count of the page's looks at it.
PAD_SCRIPT = """
window.pad = {connected: true, mapping: 'standard', index: 0, id: 'a test pad', timestamp: 0,
              buttons: Array.from({length: 17}, () => ({pressed: false, value: 0})),
              axes: [0, 0, 0, 0]};
window.pads = [];
window.padLooks = 0;
navigator.getGamepads = () => { ++window.padLooks; return window.pads; };
"""
PAD_PRESS_SCRIPT = """
const [kind, index, value] = arguments;
if (kind === 'button') window.pad.buttons[index] = {pressed: value !== 0, value: value};
else window.pad.axes[index] = value;
"""


def gamepads(p):
    """A gamepad walks with its D-pad and left stick, fires with A, starts with Start and opens
    the encyclopedia with Y, and calls creatures 1 to 5 with B, X, LB, RB and LT, each a real
    press and release; a key both the D-pad and the stick hold goes up with the last. The page
    looks at the gamepads only while one is connected."""
    d = p.d
    d.execute_script(GAME_KEYS_SEEN_SCRIPT + PAD_SCRIPT)
    time.sleep(0.5)
    if d.execute_script("return window.padLooks"):
        fail("the page looked at the gamepads with none connected")
    player = p.cell(p.cells(), *PLAYER)
    d.execute_script("window.pads = [window.pad]; window.dispatchEvent(new Event('gamepadconnected'))")

    def seen():
        return d.execute_script("return window.gameKeysSeen")

    def press(kind, index, value, want):
        before = len(seen())
        d.execute_script(PAD_PRESS_SCRIPT, kind, index, value)
        if want is None:
            time.sleep(0.3)
            if seen()[before:]:
                fail(f"the pad's {kind} {index} at {value} gave {seen()[before:]}")
            return
        p.wait_for(f"the pad's {kind} {index} at {value} to give {want}",
                   lambda: seen()[before:] == [want])

    # The D-pad's up walks the player one cell up, and down walks it back.
    for index, name in ((12, "up"), (13, "down")):
        press("button", index, 1, f"{name} down")
        press("button", index, 0, f"{name} up")
    p.wait_for("the player back where it was", lambda: p.cell(p.cells(), *PLAYER) == player)
    # A pad's buttons are the game's keys whatever the keyboard's set: with vi's, where H walks
    # left, Y still opens the encyclopedia and closes it again.
    choose_setting(p, "key-set", "vi")
    world = p.cells()
    press("button", 3, 1, "encyclopedia down")
    press("button", 3, 0, "encyclopedia up")
    p.wait_for("the encyclopedia over the cave",
               lambda: p.cells()[:COLUMNS * 3] != world[:COLUMNS * 3])
    press("button", 3, 1, "encyclopedia down")
    press("button", 3, 0, "encyclopedia up")
    p.wait_for("the cave again, the player where it was", lambda: p.cells() == world)
    choose_setting(p, "key-set", "default")
    # The button or axis, the value that presses it, and the game key.
    cases = [("button", 0, "fire"), ("button", 4, "creature1"), ("button", 5, "creature2"),
             ("button", 6, "creature3"), ("button", 7, "creature4"), ("button", 1, "creature5"),
             ("button", 14, "left"), ("button", 15, "right"), ("axis", 0, "left"),
             ("axis", 1, "down"), ("button", 9, "enter"), ("button", 3, "encyclopedia")]
    for kind, index, name in cases:
        value = -1 if (kind, index, name) == ("axis", 0, "left") else 1
        press(kind, index, value, f"{name} down")
        press(kind, index, 0, f"{name} up")
    # Not far enough along the stick: nothing. The D-pad and the stick both on the left: one
    # press, and the release with the second let go.
    press("axis", 0, -STICK_SHORT, None)
    press("button", 14, 1, "left down")
    press("axis", 0, -1, None)
    press("button", 14, 0, None)
    press("axis", 0, 0, "left up")
    print(f"a gamepad gives {len(cases) + 2} game keys pressed and let go, its D-pad and stick"
          " as one")
    looks = d.execute_script("window.pads = [];"
                             " window.dispatchEvent(new Event('gamepaddisconnected'));"
                             " return window.padLooks")
    time.sleep(0.3)
    after = d.execute_script("return window.padLooks")
    time.sleep(0.5)
    if d.execute_script("return window.padLooks") != after:
        fail("the page went on looking at the gamepads once none was connected")
    print(f"the page looked at the gamepads {looks} times while one was connected, and not once"
          " before or after")


# How short of its way a stick is pushed that walks nothing.
STICK_SHORT = 0.3
# A phone on its side.
PHONE = (844, 390, 3)


def touch_controls(p, offers_save):
    """On a touch screen (a phone on its side) the touch controls stand around the picture,
    which stays whole; each finger presses the control it lands or slides on and lets go as it
    lifts or slides off, so two fingers hold two keys at once."""
    d = p.d
    width, height, ratio = PHONE
    try:
        d.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                          {"width": width, "height": height, "deviceScaleFactor": ratio,
                           "mobile": True})
        d.execute_cdp_cmd("Emulation.setTouchEmulationEnabled",
                          {"enabled": True, "maxTouchPoints": 5})
        d.refresh()
        p.wait_for("the title offering the saved game", offers_save)
        boxes = d.execute_script(
            "const box = id => { const r = document.getElementById(id).getBoundingClientRect();"
            "  return [r.left, r.top, r.right, r.bottom]; };"
            "return ['screen', 'touch-pad', 'touch-buttons', 'bar'].map(box);")
        screen, pad, buttons, bar = boxes
        if not (0 <= screen[0] and 0 <= screen[1] and screen[2] <= width and
                screen[3] <= height and screen[2] > screen[0]):
            fail(f"on a phone the picture {screen} is not whole in its {width} by {height}")
        for name, box in (("the arrows", pad), ("the buttons", buttons), ("the bar", bar)):
            if box[2] <= box[0] or not (box[2] <= screen[0] or box[0] >= screen[2] or
                                        box[3] <= screen[1] or box[1] >= screen[3]):
                fail(f"on a phone {name} {box} cover the picture {screen} or do not show")

        def centre(key):
            r = d.execute_script(
                "const r = document.querySelector(`[data-key='${arguments[0]}']`)"
                ".getBoundingClientRect(); return [(r.left + r.right) / 2, (r.top + r.bottom) / 2];",
                key)
            return {"x": r[0], "y": r[1]}

        def touch(kind, *points):
            d.execute_cdp_cmd("Input.dispatchTouchEvent", {
                "type": kind, "touchPoints": [dict(centre(k), id=i) for i, k in points]})
            time.sleep(0.1)

        d.execute_script(GAME_KEYS_SEEN_SCRIPT)
        touch("touchStart", (1, "enter"))
        touch("touchEnd")
        p.wait_for("the saved game continued", lambda: not offers_save())
        time.sleep(0.3)
        player = p.cell(p.cells(), *PLAYER)
        touch("touchStart", (1, "up"))
        touch("touchEnd")
        p.wait_for("Up to walk the player", lambda: p.cell(
            p.cells(), PLAYER[0], PLAYER[1] - 1) == player)
        d.execute_script("window.gameKeysSeen = []")
        # Two fingers, lifted in the other order; then a finger that slides from one arrow to
        # another, and a finger's touch cancelled.
        touch("touchStart", (1, "down"))
        touch("touchStart", (1, "down"), (2, "fire"))
        touch("touchEnd", (2, "fire"))
        touch("touchEnd")
        touch("touchStart", (3, "left"))
        touch("touchMove", (3, "right"))
        touch("touchEnd")
        touch("touchStart", (4, "creature3"))
        touch("touchCancel")
        want = ["down down", "fire down", "fire up", "down up", "left down", "left up",
                "right down", "right up", "creature3 down", "creature3 up"]
        got = d.execute_script("return window.gameKeysSeen")
        if got != want:
            fail(f"touches gave {got}, not {want}")
        print(f"on a phone of {width} by {height} the picture {screen} stands whole between the"
              f" touch controls; fingers give {', '.join(got)}")
    finally:
        d.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": False})
        d.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def choose(p, path):
    from selenium.webdriver.common.by import By
    p.d.find_element(By.ID, "open").send_keys(os.path.abspath(path))


def status(p):
    from selenium.webdriver.common.by import By
    return p.d.find_element(By.ID, "status").text


def bad_files(p, tool, scratch, fighter_at):
    """Files the desktop refuses, chosen or dropped: each gives its one line in the status bar,
    and the game plays on as it was. A file too big for a recording is told from its size, never
    read; the largest the page takes is read and decoded whole, and told as the desktop tells it
    (a recording of nothing but presents, with an unknown record at its very end)."""
    battle = open(os.path.join(RECORDINGS, "terminal-battle.sbrec"), "rb").read()
    header = battle[:header_size(battle)]
    presents = LARGEST_RECORDING - len(header) - 1
    too_big = "too big for a recording"
    # Name, the file's bytes (or its size, for a file of holes), and the line, if not the
    # desktop's.
    cases = [("empty.sbrec", b"", None),
             ("not-a-recording.sbrec", b"GIF89a, not a game", None),
             ("cut-short.sbrec", battle[:12], None),
             ("huge.sbrec", 700 << 20, too_big + " (700 MB; the page takes up to 8 MB)"),
             ("crafted.sbrec", header + b"P" * (20 << 20),
              too_big + " (21 MB; the page takes up to 8 MB)"),
             ("largest.sbrec", header + b"P" * presents + b"Z", None)]
    for name, data, line in cases:
        path = os.path.join(scratch, name)
        with open(path, "wb") as f:
            if isinstance(data, int):
                f.truncate(data)
            else:
                f.write(data)
        want = f"{name}: {line or desktop_error(tool, path)}"
        choose(p, path)
        p.wait_for(f"the status line saying {want!r}", lambda: status(p) == want, seconds=20)
        if p.fighter() != fighter_at:
            fail(f"{name} changed the game: the fighter is at {p.fighter()}")
        print(f"{name}: the status line says {status(p)!r}; the game is as it was")
        os.remove(path)
    # Dropped on the page rather than chosen: the same.
    name, data, _ = cases[1]
    path = os.path.join(scratch, name)
    with open(path, "wb") as f:
        f.write(data)
    p.d.execute_script(DROP_SCRIPT, "dropped-" + name, list(data))
    want = f"dropped-{name}: {desktop_error(tool, path)}"
    p.wait_for(f"the status line saying {want!r}", lambda: status(p) == want)
    if p.fighter() != fighter_at:
        fail(f"dropped-{name} changed the game: the fighter is at {p.fighter()}")
    print(f"dropped on the page, the status line says {status(p)!r}")


def bad_addresses(p, tool, fighter_at):
    """Recordings named in the address (#watch=) that cannot be watched: those of another
    server or scheme are never fetched, and what the page fetched but cannot watch is told in
    the status bar as a chosen file's fault is, its name escaped; the game plays on."""
    d = p.d
    battle = open(os.path.join(RECORDINGS, "terminal-battle.sbrec"), "rb").read()
    with open(os.path.join(p.games, "cut-short.sbrec"), "wb") as f:
        f.write(battle[:12])
    with open(os.path.join(p.games, "huge.sbrec"), "wb") as f:
        f.truncate(9 << 20)
    elsewhere = "the page watches only recordings beside it (#watch=games/NAME.sbrec)"
    unfetched = "the page could not fetch it (HTTP 404)"
    cut_short = desktop_error(tool, os.path.join(p.games, "cut-short.sbrec"))
    # The address's word, and the status line it must give.
    cases = [("https://example.com/x.sbrec", f"https://example.com/x.sbrec: {elsewhere}"),
             ("//example.com/x.sbrec", f"//example.com/x.sbrec: {elsewhere}"),
             ("%5C%5Cexample.com/x.sbrec", f"\\\\\\\\example.com/x.sbrec: {elsewhere}"),
             ("javascript:alert(1)", f"javascript:alert(1): {elsewhere}"),
             ("games/missing.sbrec", f"missing.sbrec: {unfetched}"),
             ("games/%1B%5B31m.sbrec", f"\\x1b[31m.sbrec: {unfetched}"),
             ("games/cut-short.sbrec", f"cut-short.sbrec: {cut_short}"),
             ("games/huge.sbrec", "huge.sbrec: too big for a recording (9 MB; the page takes up"
              " to 8 MB)")]
    for word, want in cases:
        d.execute_script("location.hash = arguments[0]", f"watch={word}")
        p.wait_for(f"the status line saying {want!r}", lambda: status(p) == want)
        if p.fighter() != fighter_at:
            fail(f"#watch={word} changed the game: the fighter is at {p.fighter()}")
        print(f"#watch={word}: the status line says {status(p)!r}; the game is as it was")
    foreign = d.execute_script(
        "return performance.getEntriesByType('resource').map(e => e.name)"
        ".filter(n => !n.startsWith(location.origin))")
    if foreign:
        fail(f"an address's recording was fetched from elsewhere: {foreign}")
    # The browser logs the server's answer for the missing ones, and nothing else.
    errors = [e for e in d.get_log("browser") if e["level"] == "SEVERE" and
              not ("/games/" in e["message"] and " 404 " in e["message"])]
    if errors:
        fail(f"the page logged errors: {errors}")
    d.execute_script(f"location.hash = 'seed={SEED}'")


def same_picture(p, name, want):
    """The canvas is the cell renderer's picture of the screen the frames tool pictured."""
    picture = p.d.execute_script(PICTURE_SCRIPT)
    wrong = [(i % COLUMNS, i // COLUMNS) for i, (a, b) in
             enumerate(zip(picture, want["picture"])) if a != b]
    if wrong:
        fail(f"{name}: the canvas differs from the cell renderer's picture of present"
             f" {want['pictured']} at cells {wrong[:12]}{' ...' if len(wrong) > 12 else ''}")


def pause_on_the_way(p, tool, path, speed, presents):
    """Space pauses the watch part of the way through: nothing more is presented, and the canvas
    shows the screen of the last present; Space again plays on."""
    d = p.d
    name = os.path.basename(path)
    p.wait_for(f"{name} a third of the way", lambda: d.execute_script(PRESENTS_SCRIPT)[0] >=
               presents // 3, seconds=30)
    p.tap("Space")
    time.sleep(0.3)
    paused_at = d.execute_script(PRESENTS_SCRIPT)[0]
    time.sleep(0.6)
    if d.execute_script(PRESENTS_SCRIPT)[0] != paused_at:
        fail(f"{name} went on being presented after Space")
    same_picture(p, name, frames_of(tool, path, speed, pictured=paused_at - 1))
    p.tap("Space")
    p.wait_for(f"{name} to play on after Space", lambda: d.execute_script(PRESENTS_SCRIPT)[0] >
               paused_at)
    print(f"{name}: Space paused it at present {paused_at - 1}, the canvas that present's"
          " picture; Space again played on")


def watch(p, tool, path, speed, fighter_at, astray=False, pause=False, linked=False):
    """Watches a recording file at a speed: every present's screen is the headless viewer's, in
    order, and the canvas after it the cell renderer's picture of it; a key then takes the page back to the title,
    where the saved game continues as it was. A recording `astray` goes out of step where the
    headless viewer's does, and the title then says so in the desktop's words. A recording
    `linked` is put beside the page and named in its address (#watch=games/NAME) instead of
    chosen; the title it comes back to has left the address's recording behind."""
    d = p.d
    name = os.path.basename(path)
    want = frames_of(tool, path, speed, astray)
    out_of_step = f"{name}: out of step with the game at frame tick {want['diverged_at']} (it was"
    d.execute_script(f"location.hash = 'seed={SEED}&speed={speed}'")
    before = bytes(d.execute_script(READ_FILE_SCRIPT, SAVED_GAME))
    d.execute_script(SHOWN_SCRIPT, want["pictures"])
    if linked:
        shutil.copy(path, os.path.join(p.games, name))
        d.execute_script(f"location.hash = 'seed={SEED}&speed={speed}&watch=games/{name}'")
    else:
        choose(p, path)
    began = time.time()
    p.wait_for(f"{name} to be watched", lambda: status(p).startswith(f"Watching {name}"))
    # The viewer's line follows the page's words: a replay, its speed and place, and the seed.
    p.wait_for(f"the replay's line for {name} in the status bar",
               lambda: "Sparkbunnies - replay " in status(p) and " - seed " in status(p))
    # Leaving the game for the viewer writes out the frame ticks played since its last key.
    left = bytes(d.execute_script(READ_FILE_SCRIPT, SAVED_GAME))
    if left[:len(before)] != before:
        fail(f"watching {name} rewrote the saved game")
    seconds = 20 + want["presents"] * 0.05 if speed != "max" else 60
    end = time.time() + seconds
    if pause:
        pause_on_the_way(p, tool, path, speed, want["presents"])
    count, digests = d.execute_script(PRESENTS_SCRIPT)
    while count < want["presents"] and time.time() < end:
        diverged = d.execute_script("return Module.ccall('web_watch_result', 'string', [], [])")
        if diverged and not astray:
            fail(f"the page's viewer went out of step: {diverged}")
        time.sleep(0.2)
        count, digests = d.execute_script(PRESENTS_SCRIPT)
    took = time.time() - began
    # The viewer keeps its last screen: nothing more is presented.
    time.sleep(0.5)
    count, digests = d.execute_script(PRESENTS_SCRIPT)
    for i, (got, expected) in enumerate(zip(digests, want["digests"])):
        if got != expected:
            fail(f"{name} at {speed}: present {i} of the page differs from the headless viewer's")
    if count != want["presents"] or len(digests) != count:
        fail(f"{name} at {speed}: the page presented {count} screens, the headless viewer"
             f" {want['presents']}")
    result = d.execute_script("return Module.ccall('web_watch_result', 'string', [], [])")
    if astray != result.startswith(out_of_step) or (result and not astray):
        fail(f"the page's viewer ended its watch saying {result!r}")
    same_picture(p, name, want)
    on, wrong, cells = d.execute_script(
        f"window.shown.settle({count});"
        " return [window.shown.on, window.shown.wrong, window.shown.cells];")
    if not on:
        fail(f"{name}: the page drew nothing of the watch")
    if wrong >= 0:
        at = frames_of(tool, path, speed, astray, pictured=wrong)["picture"]
        differ = [(i % COLUMNS, i // COLUMNS) for i, (a, b) in enumerate(zip(cells, at)) if a != b]
        fail(f"{name} at {speed}: after present {wrong} the canvas is not the cell renderer's"
             f" picture of its screen, at cells {differ[:12]}{' ...' if len(differ) > 12 else ''}")
    print(f"{name} at speed {speed}: {count} presents in {took:.1f} s as the headless viewer's,"
          f" each shown as the cell renderer's picture{'; ' + result if result else ''}")

    p.tap("Enter")
    p.wait_for("the title saying a game is saved",
               lambda: d.execute_script("return typeof page !== 'undefined' && "
                                        "document.readyState === 'complete'")
               and p.cells()[20 * COLUMNS + 50][3] == 1, seconds=10)
    if bytes(d.execute_script(READ_FILE_SCRIPT, SAVED_GAME)) != left:
        fail(f"the watched {name} was written into the saved game")
    if status(p) != result:
        fail(f"after {name} the status line says {status(p)!r}, not {result!r}")
    if "watch=" in d.execute_script("return location.hash"):
        fail(f"after {name} the address still names it: {d.execute_script('return location.hash')}")
    p.tap("Enter")
    p.wait_for("the battle continued", lambda: p.fighter() is not None)
    if p.fighter() != fighter_at:
        fail(f"after watching, the continued battle has the fighter at {p.fighter()}")
    print(f"after {name}, a key goes back to the title and the saved game continues")


if __name__ == "__main__":
    main()

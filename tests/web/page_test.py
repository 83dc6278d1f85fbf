#!/usr/bin/env python3
"""Plays the browser page in headless Chromium with real key events (the DevTools protocol's
Input.dispatchKeyEvent, which the page receives as trusted keydown and keyup events), and reads
the canvas as 80 by 25 cells of 8 by 16 pixels: the title, a new game and a step in the cave,
the way to a battle, a fighter that walks while its arrow is held and stops at the release, a
tab hidden and shown again, a reload that continues the saved game, the page's policy and
nothing fetched from elsewhere.

  page_test.py PAGE_DIR

Exits 77 (skipped) where Chromium, its driver or Selenium are missing.
"""
import functools
import http.server
import os
import re
import shutil
import sys
import threading
import time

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
KEYS = {
    "Enter": ("Enter", "Enter", 13, "\r"),
    "Up": ("ArrowUp", "ArrowUp", 38, None),
    "Down": ("ArrowDown", "ArrowDown", 40, None),
    "Left": ("ArrowLeft", "ArrowLeft", 37, None),
    "Right": ("ArrowRight", "ArrowRight", 39, None),
}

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


def title_fixture():
    text = open(os.path.join(HERE, "..", "title_fixture.h"), encoding="utf-8").read()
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
    options = webdriver.ChromeOptions()
    options.binary_location = browser
    for arg in ["--headless=new", "--disable-gpu", "--window-size=1400,1000", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync"]:
        options.add_argument(arg)
    # Chromium refuses to start as root without it; players are never root.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service(driver_path), options=options)


def main():
    if len(sys.argv) != 2 or not os.path.isfile(os.path.join(sys.argv[1], "index.html")):
        fail("usage: page_test.py PAGE_DIR (a folder with index.html: bash scripts/build-web.sh)")
    server = serve(sys.argv[1])
    url = f"http://127.0.0.1:{server.server_address[1]}/index.html#seed={SEED}"
    driver = start_browser()
    try:
        run(Page(driver, url))
    finally:
        driver.quit()
        server.shutdown()
    print("the page plays")


def run(p):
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

    p.tap("Enter")
    time.sleep(0.3)
    before = p.cell(p.cells(), *PLAYER)
    p.tap("Up")
    time.sleep(0.2)
    cells = p.cells()
    if p.cell(cells, PLAYER[0], PLAYER[1] - 1) != before or p.cell(cells, *PLAYER) == before:
        fail("Up did not move the player one cell up")
    print("Enter starts a game and Up moves the player")

    for name in ROUTE[1:]:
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

    # A hidden tab pauses the game and lets go of held keys; shown again, it plays on.
    # Counted from outside: what the game draws, and what the tab's visibility does.
    d.execute_script("window.seen = []; document.addEventListener('visibilitychange',"
                     " () => window.seen.push(document.visibilityState + ' ' + window.drawn));"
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

    # A reload finds the game saved in the browser's storage, and Enter continues it where it was.
    time.sleep(1.5)
    left_at = p.fighter()
    d.refresh()
    p.wait_for("the title saying a game is saved",
               lambda: not shows_title() and p.cells()[20 * COLUMNS + 50][3] == 1)
    p.tap("Enter")
    p.wait_for("the battle continued", lambda: p.fighter() is not None)
    if p.fighter() != left_at:
        fail(f"the continued battle has the fighter at {p.fighter()}, not at {left_at}")
    print(f"a reload continues the saved game (the fighter at {left_at})")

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


if __name__ == "__main__":
    main()

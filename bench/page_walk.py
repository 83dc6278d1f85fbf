#!/usr/bin/env python3
"""Measures the page's pace in headless Chromium: how many cells a second the fighter of a
known game walks while Left is held, which is set by the frame ticks (it steps every 7 ticks
at its speed, so 62 ticks a second give about 8.8 cells a second, as in the window), and how
many passes of the run loop (one frame tick each) the page's timers run a second.

  page_walk.py PAGE_DIR [RUNS]
"""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "engine", "web"))
import page_test as t  # noqa: E402

HOLD_SECONDS = 1.5


def into_the_battle(p):
    """Opens the page and walks the known game's route into its first battle."""
    p.d.get(p.url)
    time.sleep(1.5)
    p.tap("Enter")
    time.sleep(0.3)
    for name in t.ROUTE:
        p.tap(name)
    # The trainer waits about a second and walks up; the versus screen asks for Enter.
    time.sleep(3)
    p.tap("Enter")
    p.wait_for("the battle", lambda: p.fighter() == t.FIGHTER)


def one_run(p):
    into_the_battle(p)
    # Every timed wake-up of a battle starts a pass of the run loop, which fires the frame tick.
    p.d.execute_script("window.wakes = 0; const wake = Module._web_wake;"
                       "Module._web_wake = function () { ++window.wakes; return wake(); }")
    p.key("Left", "keyDown")
    time.sleep(0.3)
    # Each reading is timed at the middle of the scan of the canvas that it takes.
    before = time.monotonic()
    first = p.fighter()
    first_at = (before + time.monotonic()) / 2
    time.sleep(HOLD_SECONDS)
    before = time.monotonic()
    last = p.fighter()
    last_at = (before + time.monotonic()) / 2
    p.key("Left", "keyUp")
    passes = p.d.execute_script("return window.wakes") / (time.monotonic() - first_at + 0.3)
    return (first[0] - last[0]) / (last_at - first_at), passes


def main():
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    server = t.serve(sys.argv[1])
    url = f"http://127.0.0.1:{server.server_address[1]}/index.html#seed={t.SEED}"
    # A browser of its own for each run, so that no run finds the last one's game saved.
    results = []
    for _ in range(runs):
        driver = t.start_browser()
        try:
            results.append(one_run(t.Page(driver, url)))
        finally:
            driver.quit()
    server.shutdown()
    rates = [r[0] for r in results]
    passes = [r[1] for r in results]
    print(f"held Left for {HOLD_SECONDS} s, {runs} runs: "
          f"{statistics.median(rates):.2f} cells/s median "
          f"({min(rates):.2f} to {max(rates):.2f}), "
          f"{statistics.median(passes):.1f} passes/s median "
          f"({min(passes):.1f} to {max(passes):.1f})")


if __name__ == "__main__":
    main()

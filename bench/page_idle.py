#!/usr/bin/env python3
"""Measures what an idle battle costs the page in headless Chromium, beside the terminal game's
idle battle in the same run: the page's game of page_test.py walked to its first battle, then
left alone; for SECONDS (after a second to settle) the CPU time and the wake-ups (voluntary
context switches) of each of the browser's processes, summed over their threads, read from
/proc. Each run has a browser of its own, so that no run finds the last one's game saved. The
terminal's figure is idle_cpu's "battle, the player idle" row, all of the game's threads (the
game alone in a pseudo-terminal, its output read by the benchmark), run once per run after the
page.

  page_idle.py PAGE_DIR IDLE_CPU [RUNS [SECONDS]]

IDLE_CPU is the release build's bench/idle_cpu. Prints min / median / max over the runs.
"""
import os
import re
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "engine", "web"))
import page_test as t  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_walk  # noqa: E402

SETTLE_SECONDS = 1.0
# The kinds of Chromium's processes, by the --type= of their command line (none: the browser).
KINDS = ("renderer", "gpu-process", "the rest")


def descendants(root):
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat", encoding="utf-8") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(name))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        for child in children.get(pid, []):
            found.append(child)
            todo.append(child)
    return found


def kind(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            words = f.read().split(b"\0")
    except OSError:
        return None
    # Chromium rewrites its children's command lines as one string of words.
    if len(words) <= 2:
        words = words[0].split(b" ")
    if not words or b"chrom" not in os.path.basename(words[0]):
        return None
    for w in words:
        if w.startswith(b"--type="):
            name = w[len(b"--type="):].decode()
            return name if name in KINDS else "the rest"
    return "the rest"


def usage(pid):
    """CPU seconds and voluntary context switches of all of a process's threads so far."""
    cpu, switches = 0.0, 0
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return 0.0, 0
    for tid in tasks:
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat", encoding="utf-8") as f:
                cpu += int(f.read().split()[0]) / 1e9
            with open(f"/proc/{pid}/task/{tid}/status", encoding="utf-8") as f:
                m = re.search(r"^voluntary_ctxt_switches:\s+(\d+)", f.read(), re.M)
                switches += int(m.group(1)) if m else 0
        except OSError:
            continue
    return cpu, switches


def browser_usage(driver):
    totals = {k: [0.0, 0] for k in KINDS}
    for pid in descendants(driver.service.process.pid):
        k = kind(pid)
        if k is None:
            continue
        cpu, switches = usage(pid)
        totals[k][0] += cpu
        totals[k][1] += switches
    return totals


def page_run(url, seconds):
    driver = t.start_browser()
    try:
        p = t.Page(driver, url)
        page_walk.into_the_battle(p)
        time.sleep(SETTLE_SECONDS)
        before = browser_usage(driver)
        start = time.monotonic()
        time.sleep(seconds)
        after = browser_usage(driver)
        wall = time.monotonic() - start
        if p.fighter() is None:
            t.fail("the battle ended before the end of the sample")
        return {k: (100 * (after[k][0] - before[k][0]) / wall,
                    (after[k][1] - before[k][1]) / wall) for k in KINDS}
    finally:
        driver.quit()


def terminal_run(idle_cpu, seconds):
    # The game of idle_cpu's own build: build/bench/idle_cpu plays build/sparkbunnies.
    game = os.path.join(os.path.dirname(os.path.abspath(idle_cpu)), "..", "sparkbunnies")
    out = subprocess.run([idle_cpu, game, str(seconds)], capture_output=True, text=True,
                         check=False).stdout
    # The game thread's wake-ups and CPU, then all its threads' (the save syncs on one of its
    # own): all of them, as the browser's are summed over all of its threads.
    m = re.search(r"^\| sparkbunnies \| battle, the player idle \| [\d.]+ \| [\d.]+ \| [\d.]+ % "
                  r"\| ([\d.]+) \| ([\d.]+) %", out, re.M)
    if not m:
        t.fail(f"idle_cpu gave no battle row:\n{out}")
    return float(m.group(2)), float(m.group(1))


def spread(values, digits):
    return (f"{min(values):.{digits}f} / {statistics.median(values):.{digits}f} /"
            f" {max(values):.{digits}f}")


def main():
    if len(sys.argv) not in (3, 4, 5):
        t.fail("usage: page_idle.py PAGE_DIR IDLE_CPU [RUNS [SECONDS]]")
    idle_cpu = sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 10.0
    server = t.serve(sys.argv[1])
    url = f"http://127.0.0.1:{server.server_address[1]}/index.html#seed={t.SEED}"
    pages, terminals = [], []
    try:
        for _ in range(runs):
            pages.append(page_run(url, seconds))
            terminals.append(terminal_run(idle_cpu, seconds))
    finally:
        server.shutdown()
    print(f"an idle battle, {seconds:g} s, {runs} runs: CPU of a core, wake-ups a second"
          " (min / median / max)")
    for k in KINDS:
        print(f"the page: {k}: {spread([r[k][0] for r in pages], 2)} %,"
              f" {spread([r[k][1] for r in pages], 1)}")
    page_total = [sum(r[k][0] for k in KINDS) for r in pages]
    display = [r["renderer"][0] + r["gpu-process"][0] for r in pages]
    print(f"the page: renderer and GPU process: {spread(display, 2)} %")
    print(f"the page: all of the browser: {spread(page_total, 2)} %")
    print(f"the terminal game: {spread([r[0] for r in terminals], 2)} %,"
          f" {spread([r[1] for r in terminals], 1)}")
    ratios = [d / max(term[0], 1e-9) for d, term in zip(display, terminals)]
    print(f"renderer and GPU process / the terminal game, within each run: {spread(ratios, 2)}")


if __name__ == "__main__":
    main()

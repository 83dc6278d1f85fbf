#!/usr/bin/env python3
"""Measures the page's first picture in headless Chromium against a peer in the same run: a page
of one canvas that an inline script fills with a picture of the same size. Each is loaded
afresh, with the browser's cache off, in turn; the time is from the start of the navigation to
the first picture put on the canvas (performance.now() at the first putImageData).

  page_first_picture.py PAGE_DIR [RUNS]

Prints min / median / max of each and the ratio of the medians.
"""
import functools
import http.server
import os
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "engine", "web"))
import page_test as t  # noqa: E402

# Installed before any of the page's own scripts: notes the moment of the first picture.
FIRST_PUT = """
const put = CanvasRenderingContext2D.prototype.putImageData;
CanvasRenderingContext2D.prototype.putImageData = function () {
  if (window.firstPicture === undefined) window.firstPicture = performance.now();
  return put.apply(this, arguments);
};
"""
PEER = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>peer</title></head>
<body style="margin:0;background:#000">
<canvas id="screen" width="640" height="400"></canvas>
<script>
const context = document.getElementById("screen").getContext("2d", { alpha: false });
const picture = new ImageData(640, 400);
for (let i = 0; i < picture.data.length; i += 4) {
  picture.data[i] = picture.data[i + 1] = picture.data[i + 2] = (i >> 2) % 640 < 8 ? 170 : 0;
  picture.data[i + 3] = 255;
}
context.putImageData(picture, 0, 0);
</script>
</body></html>
"""


def first_picture(driver, url):
    driver.get("about:blank")
    driver.get(url)
    end = time.time() + 10
    while time.time() < end:
        at = driver.execute_script("return window.firstPicture")
        if at is not None:
            return at
        time.sleep(0.02)
    t.fail(f"{url}: no picture within 10 s")


def main():
    if len(sys.argv) not in (2, 3) or not os.path.isfile(os.path.join(sys.argv[1], "index.html")):
        t.fail("usage: page_first_picture.py PAGE_DIR [RUNS]")
    runs = int(sys.argv[2]) if len(sys.argv) == 3 else 5
    folder = tempfile.mkdtemp(prefix="sparkbunnies-first-picture-")
    try:
        shutil.copytree(sys.argv[1], os.path.join(folder, "page"))
        with open(os.path.join(folder, "peer.html"), "w", encoding="utf-8") as f:
            f.write(PEER)
        handler = functools.partial(t.QuietHandler, directory=folder)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        import threading
        threading.Thread(target=server.serve_forever, daemon=True).start()
        base = f"http://127.0.0.1:{server.server_address[1]}"
        driver = t.start_browser()
        try:
            driver.execute_cdp_cmd("Network.enable", {})
            driver.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": True})
            driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": FIRST_PUT})
            game, peer = [], []
            for _ in range(runs):
                game.append(first_picture(driver, base + "/page/index.html"))
                peer.append(first_picture(driver, base + "/peer.html"))
        finally:
            driver.quit()
            server.shutdown()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    for name, times in (("the page", game), ("inline canvas", peer)):
        print(f"{name}: first picture {min(times):.1f} / {statistics.median(times):.1f} /"
              f" {max(times):.1f} ms (min / median / max of {runs})")
    print(f"ratio of the medians: {statistics.median(game) / statistics.median(peer):.2f}")


if __name__ == "__main__":
    main()

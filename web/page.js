// The page around the game: it sizes the canvas, turns the browser's keys into the game's, tells
// the game when the page loses focus or is hidden, and passes recording files in and out.
// Everything the game does happens in the WebAssembly module (sparkbunnies.js); this file only
// passes events on.
"use strict";

// Where the game keeps its saves and recordings ($HOME/.local/state and $HOME/.local/share):
// kept in the browser's IndexedDB, and loaded from it before the game starts.
var SAVES = "/home/web_user/.local";
// Where a recording file given to the page is put for the game to read; not kept.
var WATCHED = "/tmp/watched.sbrec";
// A line for the status bar that must outlive the reload back to the title.
var STATUS_AFTER_RELOAD = "sparkbunnies-status";

var Module = {
  canvas: null,
  print: function (text) { console.log(text); },
  printErr: function (text) { console.warn(text); },
  preRun: [function () {
    try { FS.mkdir(SAVES); } catch (e) { /* there already */ }
    FS.mount(IDBFS, {}, SAVES);
    Module.addRunDependency("saves");
    FS.syncfs(true, function (error) {
      if (error) page.say("The saved game could not be read from this browser's storage.");
      Module.removeRunDependency("saves");
    });
  }],
  onRuntimeInitialized: function () { page.start(); },
};

var page = (function () {
  var canvas = document.getElementById("screen");
  var context = canvas.getContext("2d", { alpha: false });
  var status = document.getElementById("status");
  var keysLine = document.getElementById("keys");
  var timer = null;
  var ready = false;
  var persisting = false;
  var persistAgain = false;
  var persisted = [];
  var changedTimer = null;
  var watching = false;
  var downloadButton = document.getElementById("download");
  var openLabel = document.getElementById("open-label");
  var openInput = document.getElementById("open");

  // Where the picture goes: the game's own fit, the largest whole-number scale that fits.
  function layout() {
    if (!ready) return;
    var stage = document.getElementById("stage");
    var rect = Module._web_layout(stage.clientWidth, stage.clientHeight) >> 2;
    var at = Module.HEAP32;
    canvas.style.left = at[rect] + "px";
    canvas.style.top = at[rect + 1] + "px";
    canvas.style.width = at[rect + 2] + "px";
    canvas.style.height = at[rect + 3] + "px";
  }

  function modifiers(e) {
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) | (e.metaKey ? 8 : 0);
  }

  function key(e, down) {
    if (!ready) return;
    // A release counts whatever is held with it, so a key let go with Ctrl down is still let go.
    var taken = Module.ccall("web_key", "number", ["string", "number", "number", "number"],
                             [e.code, down ? 1 : 0, down ? modifiers(e) : 0, e.repeat ? 1 : 0]);
    if (taken) e.preventDefault();
  }

  // The speed in the page's address (#speed=4, as --speed 4), for watching recordings.
  function addressSpeed() {
    var words = location.hash.slice(1).split("&");
    for (var i = 0; i < words.length; ++i) {
      var pair = words[i].split("=");
      if (pair[0] !== "speed" || pair.length !== 2) continue;
      try {
        return decodeURIComponent(pair[1]);
      } catch (e) {
        return ""; // not a speed at all: real speed
      }
    }
    return "";
  }

  function showDownload() {
    downloadButton.hidden = !Module._web_has_recording();
  }

  // The recording of the game in progress, or else of the last finished game, as a file named
  // and made as the desktop's.
  function download() {
    if (!ready) return;
    var path = Module.ccall("web_download_path", "string", [], []);
    if (!path) {
      page.say("No game has been recorded in this browser yet.");
      return;
    }
    var name = Module.ccall("web_download_name", "string", [], []);
    var bytes = FS.readFile(path);
    var url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
    var link = document.createElement("a");
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    // The download has taken its copy by the time the page comes back to its timers.
    setTimeout(function () { URL.revokeObjectURL(url); }, 10000);
    page.say("Downloaded " + name + ": sparkbunnies --replay " + name + " plays it.");
    canvas.focus();
  }

  // A recording file chosen or dropped: watched in the page, or its fault told.
  function watch(file) {
    if (!file || !ready) return;
    var reader = new FileReader();
    reader.onerror = function () { page.say(file.name + ": cannot read it"); };
    reader.onload = function () {
      try {
        FS.writeFile(WATCHED, new Uint8Array(reader.result));
      } catch (e) {
        page.say(file.name + ": too big to watch in this page");
        return;
      }
      var fault = Module.ccall("web_watch", "string", ["string", "string", "string"],
                               [WATCHED, file.name, addressSpeed()]);
      FS.unlink(WATCHED);
      if (fault) {
        page.say(fault);
      } else {
        watching = true;
        page.say("Watching " + file.name + ": Space pauses, the arrows change the speed," +
                 " a key at the end leaves.");
      }
      canvas.focus();
    };
    reader.readAsArrayBuffer(file);
  }

  return {
    start: function () {
      ready = true;
      layout();
      window.addEventListener("resize", layout);
      window.addEventListener("keydown", function (e) { key(e, true); });
      window.addEventListener("keyup", function (e) { key(e, false); });
      window.addEventListener("blur", function () { Module._web_focus_lost(); });
      document.addEventListener("visibilitychange", function () {
        Module._web_set_hidden(document.hidden ? 1 : 0);
        if (document.hidden) page.persist();
      });
      window.addEventListener("pagehide", function () { page.persist(); });
      document.getElementById("fullscreen").addEventListener("click", function () {
        if (document.fullscreenElement) document.exitFullscreen();
        else document.documentElement.requestFullscreen();
        canvas.focus();
      });
      downloadButton.addEventListener("click", download);
      openInput.addEventListener("change", function () {
        watch(openInput.files[0]);
        openInput.value = "";
      });
      window.addEventListener("dragover", function (e) { e.preventDefault(); });
      window.addEventListener("drop", function (e) {
        e.preventDefault();
        if (e.dataTransfer && e.dataTransfer.files.length) watch(e.dataTransfer.files[0]);
      });
      openLabel.hidden = false;
      showDownload();
      var told = null;
      try {
        told = sessionStorage.getItem(STATUS_AFTER_RELOAD);
        sessionStorage.removeItem(STATUS_AFTER_RELOAD);
      } catch (e) { /* a browser that keeps no storage for the page: nothing was kept */ }
      if (told !== null) page.say(told);
      canvas.focus();
      if (document.hidden) Module._web_set_hidden(1);
    },
    // Called by the game when a watched recording has ended and a key was pressed: back to the
    // title, the saved game as it was, once the browser's storage has every file.
    stopped: function () {
      if (!watching) return;
      var result = Module.ccall("web_watch_result", "string", [], []);
      try {
        if (result) sessionStorage.setItem(STATUS_AFTER_RELOAD, result);
      } catch (e) { /* the line is lost with the reload, the title comes back all the same */ }
      page.persist(function () { location.reload(); });
    },
    // Called by the game: run its next pass in ms milliseconds, or only on the next event (-1).
    schedule: function (ms) {
      if (timer !== null) clearTimeout(timer);
      timer = null;
      if (ms >= 0) timer = setTimeout(function () { timer = null; Module._web_wake(); }, ms);
    },
    // Called by the game: a changed part of the picture, as RGBA bytes in its memory.
    put: function (pointer, x, y, width, height) {
      var bytes = new Uint8ClampedArray(Module.HEAPU8.buffer, pointer, width * height * 4);
      context.putImageData(new ImageData(bytes, width, height), x, y);
    },
    // A line for the bar; while there is one, it stands where the keys' line was.
    say: function (text) {
      status.textContent = text;
      keysLine.hidden = text !== "";
    },
    // Called by the game when it has written to its files: they are copied into the browser's
    // storage a moment later, once for a burst of writes.
    changed: function () {
      if (changedTimer !== null) return;
      changedTimer = setTimeout(function () { changedTimer = null; page.persist(); }, 250);
    },
    // Copies the game's files into the browser's storage; one copy at a time, the last asked for
    // always made. `then`, if given, runs once a copy begun after this call has finished.
    persist: function (then) {
      if (then) persisted.push(then);
      if (persisting) { persistAgain = true; return; }
      persisting = true;
      var waiting = persisted;
      persisted = [];
      FS.syncfs(false, function (error) {
        persisting = false;
        if (error) page.say("The game could not be saved in this browser's storage.");
        if (ready) showDownload();
        if (persistAgain) { persistAgain = false; page.persist(); }
        for (var i = 0; i < waiting.length; ++i) waiting[i]();
      });
    },
  };
})();

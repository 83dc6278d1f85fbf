// The page around the game: it sizes the canvas, turns the browser's keys into the game's, and
// tells the game when the page loses focus or is hidden. Everything the game does happens in
// the WebAssembly module (sparkbunnies.js); this file only passes events on.
"use strict";

// Where the game keeps its saves and recordings ($HOME/.local/state and $HOME/.local/share):
// kept in the browser's IndexedDB, and loaded from it before the game starts.
var SAVES = "/home/web_user/.local";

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
  var timer = null;
  var ready = false;
  var persisting = false;
  var persistAgain = false;
  var changedTimer = null;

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
      canvas.focus();
      if (document.hidden) Module._web_set_hidden(1);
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
    say: function (text) { status.textContent = text; },
    // Called by the game when it has written to its files: they are copied into the browser's
    // storage a moment later, once for a burst of writes.
    changed: function () {
      if (changedTimer !== null) return;
      changedTimer = setTimeout(function () { changedTimer = null; page.persist(); }, 250);
    },
    // Copies the game's files into the browser's storage; one copy at a time, the last asked for
    // always made.
    persist: function () {
      if (persisting) { persistAgain = true; return; }
      persisting = true;
      FS.syncfs(false, function (error) {
        persisting = false;
        if (error) page.say("The game could not be saved in this browser's storage.");
        if (persistAgain) { persistAgain = false; page.persist(); }
      });
    },
  };
})();

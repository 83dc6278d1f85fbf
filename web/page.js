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
// The browser's lock that one tab at a time holds for as long as it lives, as a copy of the
// game on the desktop holds its lock file: that tab saves, the others play without saving.
var SAVES_LOCK = "sparkbunnies-saves";
// How long a page waits for the lock: a reloaded page's predecessor lets go of it within
// moments, a tab still open never does.
var LOCK_WAIT_MS = 1500;
// Where a browser has no locks (a page served over plain http from another computer): a new
// tab asks on this channel, and the tab that saves answers at once, hidden or not.
var SAVES_CHANNEL = "sparkbunnies-saves";
var ASK_WAIT_MS = 500;
var WHO_SAVES = "who saves?";
var I_SAVE = "I do";
// The desktop's words for a second copy of the game, as its title says them.
var ANOTHER_COPY = "Another copy of the game runs: this one plays without saving.";
// The files changed since the browser's storage last took a copy, kept in localStorage as the
// page goes away: IndexedDB's copy, begun then, may never finish before the next page reads it,
// and localStorage keeps a write at once. Read back over IndexedDB's copy when the page comes.
var LEFT_BEHIND = "sparkbunnies-left-behind";

// The player's settings, as the desktop's settings file has them: the set of keys and the
// palette, each by the file's name for it. Kept in localStorage, read as the page starts.
var SETTINGS = "sparkbunnies-settings";
var DEFAULT_KEYS = "default";
var DEFAULT_PALETTE = "vga";
// The bar's line of keys for each set (the default's is the page's own); the arrows, Space,
// Enter and 1 to 5 stay what they are in every set.
var KEYS_LINES = {
  "wasd": "WASD or the arrows walk and choose \u00b7 Space fires \u00b7 1\u20135 call a creature" +
          " \u00b7 Enter starts and continues \u00b7 H the encyclopedia",
  "vi": "HJKL or the arrows walk and choose \u00b7 Space fires \u00b7 1\u20135 call a creature" +
        " \u00b7 Enter starts and continues \u00b7 I the encyclopedia",
  "left-hand": "WASD or the arrows walk and choose \u00b7 Space fires \u00b7 1\u20135 call a" +
               " creature \u00b7 E or Enter starts and continues \u00b7 Q or H the encyclopedia",
};

// A gamepad of the standard mapping, as the window reads one: its buttons by index, each the
// game key of the settings file's name; the D-pad and the left stick walk (a stick pushed past
// STICK_PAST of its way). Back, X and the right stick do nothing; the page pauses with P.
var PAD_BUTTONS = [[0, "fire"], [4, "creature1"], [5, "creature2"], [6, "creature3"],
                   [7, "creature4"], [1, "creature5"], [3, "encyclopedia"], [9, "enter"],
                   [12, "up"], [13, "down"], [14, "left"], [15, "right"]];
var STICK_PAST = 0.5;

// Browsers refuse a page opened from a file the module it runs, so the screen would stay black:
// what to do instead is said under it.
var FROM_A_FILE = location.protocol === "file:";
var SERVE_IT = "Opened as a file, the page cannot start the game: serve its folder, for" +
               " example with python3 -m http.server -b 127.0.0.1 -d build-web, and open" +
               " http://127.0.0.1:8000/";

// The saves' database as the module's IndexedDB file system makes it: opened by the page while
// the module is still on its way, and handed to the file system only if it agrees.
var SAVES_DB_VERSION = 21;
var SAVES_STORE = "FILE_DATA";
var SAVES_INDEX = "timestamp";

var Module = {
  canvas: null,
  print: function (text) { console.log(text); },
  printErr: function (text) { console.warn(text); },
  preRun: [function () {
    try { FS.mkdir(SAVES); } catch (e) { /* there already */ }
    FS.mount(IDBFS, {}, SAVES);
    Module.addRunDependency("saves");
    page.savesPrepared(function (db, entries) {
      function read(error) {
        if (error) page.say("The saved game could not be read from this browser's storage.");
        page.restore();
        Module.removeRunDependency("saves");
      }
      if (!db || IDBFS.DB_VERSION !== db.version || IDBFS.DB_STORE_NAME !== SAVES_STORE) {
        if (db) db.close();
        FS.syncfs(true, read);
        return;
      }
      IDBFS.dbs[SAVES] = db;
      if (!entries) {
        FS.syncfs(true, read);
        return;
      }
      // What the file system's own reading would make of them: folders before what is in them,
      // each with its mode and time, so that its next copy finds them unchanged.
      try {
        var order = Object.keys(entries).sort();
        for (var i = 0; i < order.length; ++i) {
          var path = order[i];
          var entry = entries[path];
          if (FS.isDir(entry.mode)) FS.mkdirTree(path, entry.mode);
          else if (FS.isFile(entry.mode)) FS.writeFile(path, entry.contents, { canOwn: true });
          else continue;
          FS.chmod(path, entry.mode);
          FS.utime(path, entry.timestamp, entry.timestamp);
        }
      } catch (e) {
        read(e);
        return;
      }
      read(null);
    });
  }],
  // The module compiles while its script still loads and runs: fetched and compiled from here,
  // and only instantiated when the script asks for it.
  instantiateWasm: function (imports, receive) {
    compiled.then(function (module) {
      return WebAssembly.instantiate(module, imports);
    }).then(function (instance) {
      receive(instance);
    }, function (e) {
      Module.onAbort(e);
    });
    return {};
  },
  onRuntimeInitialized: function () { page.start(); },
  // Nothing a file holds should get here; if something does, the player hears of it.
  onAbort: function () {
    if (FROM_A_FILE) return; // already told what to do
    page.say("The game has stopped on an error. Reloading the page continues the saved game.");
  },
};

var page = (function () {
  var canvas = document.getElementById("screen");
  // Desynchronized: the changed cells go to the screen without the page's own frame around
  // them, which costs the browser less in a battle, where they change every few passes.
  var context = canvas.getContext("2d", { alpha: false, desynchronized: true });
  var status = document.getElementById("status");
  var keysLine = document.getElementById("keys");
  var bar = document.getElementById("bar");
  // What the page last said, and the game's own line of status after it (a replay's place).
  var pageSaid = "";
  var gameStatus = "";
  var timer = null;
  var ready = false;
  var persisting = false;
  var persistAgain = false;
  var persisted = [];
  var holding = false;
  // The page's files as the browser's storage last took them: path to "inode time size", at the
  // start of the last copy that finished.
  var committed = {};
  // The files left behind in localStorage are kept until a copy begun after they were written
  // has finished: counted, so that a copy knows whether it covers the latest.
  var leftCount = 0;
  var leftPending = false;
  var changedTimer = null;
  var watching = false;
  var downloadButton = document.getElementById("download");
  var openLabel = document.getElementById("open-label");
  var openInput = document.getElementById("open");
  var caveLink = document.getElementById("cave");
  var settingsButton = document.getElementById("settings-button");
  var settingsPanel = document.getElementById("settings");
  var keySetChoice = document.getElementById("key-set");
  var paletteChoice = document.getElementById("palette");
  var defaultKeysLine = keysLine.textContent;
  var settings = { keys: DEFAULT_KEYS, palette: DEFAULT_PALETTE };
  // The game keys that gamepads and fingers hold, each with how many hold it: a key goes down
  // with the first and up with the last, so a finger lifted does not let go of a pad's button.
  var holders = {};
  var fingers = {}; // a touch's identifier to the game key its finger is on
  var padHeld = {}; // the game keys the gamepads held at the last look
  var padPolling = false;
  var touchPad = document.getElementById("touch-pad");
  var touchButtons = document.getElementById("touch-buttons");
  // The words of the address the cave link sets, and those last acted on.
  var CAVE_WORDS = ["seed", "daily", "watch"];
  var seedAsked = null;
  var watchAsked = null;

  // A game key pressed or let go by one more or one fewer holder.
  function hold(name, down) {
    var was = holders[name] || 0;
    var now = down ? was + 1 : Math.max(was - 1, 0);
    holders[name] = now;
    if ((was > 0) !== (now > 0)) Module.ccall("web_pad_key", "number", ["string", "number"],
                                              [name, now > 0 ? 1 : 0]);
  }

  // The game let go of every key (the page was hidden or lost the keyboard): nothing is held
  // any more, and a finger or a button still down presses again when it moves.
  function letGoAll() {
    holders = {};
    fingers = {};
    padHeld = {};
  }

  // What the gamepads hold now, or null when none is connected.
  function padKeys() {
    var pads = navigator.getGamepads ? navigator.getGamepads() : [];
    var keys = null;
    for (var i = 0; i < pads.length; ++i) {
      var pad = pads[i];
      if (!pad || !pad.connected) continue;
      keys = keys || {};
      for (var b = 0; b < PAD_BUTTONS.length; ++b) {
        var button = pad.buttons[PAD_BUTTONS[b][0]];
        if (button && button.pressed) keys[PAD_BUTTONS[b][1]] = true;
      }
      var x = pad.axes[0] || 0, y = pad.axes[1] || 0;
      if (x < -STICK_PAST) keys.left = true;
      if (x > STICK_PAST) keys.right = true;
      if (y < -STICK_PAST) keys.up = true;
      if (y > STICK_PAST) keys.down = true;
    }
    return keys;
  }

  // The gamepads are read once a frame while one is connected, and not at all otherwise: the
  // Gamepad API has no events for buttons.
  function pollPads() {
    var keys = padKeys();
    for (var name in padHeld) {
      if (keys && keys[name]) continue;
      delete padHeld[name];
      hold(name, false);
    }
    for (var down in keys) {
      if (padHeld[down]) continue;
      padHeld[down] = true;
      hold(down, true);
    }
    padPolling = keys !== null;
    if (padPolling) requestAnimationFrame(pollPads);
  }

  function watchPads() {
    if (padPolling || !padKeys()) return;
    padPolling = true;
    requestAnimationFrame(pollPads);
  }

  // The control under a finger, by its game key, or null.
  function controlUnder(touch) {
    var at = document.elementFromPoint(touch.clientX, touch.clientY);
    if (!at || !at.dataset || !at.dataset.key) return null;
    return touchPad.contains(at) || touchButtons.contains(at) ? at.dataset.key : null;
  }

  // Each finger holds the control it is on: pressed as it lands or slides onto it, let go as it
  // lifts or slides off, so that two fingers hold two keys.
  function touched(e) {
    // Nor scrolled, zoomed or clicked as well: the controls are the game's (a cancel cannot be).
    if (e.cancelable) e.preventDefault();
    var lifted = e.type === "touchend" || e.type === "touchcancel";
    for (var i = 0; i < e.changedTouches.length; ++i) {
      var touch = e.changedTouches[i];
      var was = fingers[touch.identifier] || null;
      var now = lifted ? null : controlUnder(touch);
      if (now === was) continue;
      if (was) hold(was, false);
      if (now) hold(now, true);
      if (now) fingers[touch.identifier] = now;
      else delete fingers[touch.identifier];
    }
  }

  // On a touch screen, or at the first touch, the controls come around the picture.
  function showTouch() {
    if (!touchPad.hidden) return;
    touchPad.hidden = touchButtons.hidden = false;
    document.body.classList.add("touch");
    layout();
  }

  function startTouch() {
    ["touchstart", "touchmove", "touchend", "touchcancel"].forEach(function (type) {
      touchPad.addEventListener(type, touched, { passive: false });
      touchButtons.addEventListener(type, touched, { passive: false });
    });
    window.addEventListener("touchstart", showTouch, { passive: true });
    if (navigator.maxTouchPoints > 0) showTouch();
  }

  // Where the picture goes: the game's own fit, the largest whole-number scale that fits, in the
  // display's own pixels, so that every pixel of the game is a whole block of them at any zoom
  // or display scaling. The stage ends where the bar begins, however many lines the bar takes.
  function layout() {
    if (!ready) return;
    var stage = document.getElementById("stage");
    if (!document.fullscreenElement) stage.style.bottom = bar.offsetHeight + "px";
    else stage.style.bottom = "";
    touchPad.style.bottom = touchButtons.style.bottom = stage.style.bottom;
    var ratio = window.devicePixelRatio || 1;
    var rect = Module._web_layout(Math.floor(stage.clientWidth * ratio),
                                  Math.floor(stage.clientHeight * ratio)) >> 2;
    var at = Module.HEAP32;
    canvas.style.left = cssPlace(at[rect], ratio) + "px";
    canvas.style.top = cssPlace(at[rect + 1], ratio) + "px";
    canvas.style.width = at[rect + 2] / ratio + "px";
    canvas.style.height = at[rect + 3] / ratio + "px";
  }

  // A place in the display's pixels as CSS pixels. A place that falls between the display's
  // pixels blurs the picture's edge, and the browser rounds a place between whole CSS pixels
  // its own way: the nearest place a few pixels off that is whole in both is taken instead
  // (every fifth pixel at 125 %, every third at 150 %).
  var PLACE_SEARCH = 64;
  function cssPlace(pixels, ratio) {
    for (var off = 0; off < PLACE_SEARCH; ++off) {
      for (var sign = 1; sign >= -1; sign -= 2) {
        var css = (pixels + sign * off) / ratio;
        if (css >= 0 && Math.abs(css - Math.round(css)) < 1e-6) return Math.round(css);
      }
    }
    return pixels / ratio;
  }

  // A page dragged to a display of another scale, or zoomed, is fitted again: the stage's size
  // in the display's pixels changes then even where its size in CSS pixels does not.
  function watchRatio() {
    if (typeof ResizeObserver === "undefined") return;
    var observer = new ResizeObserver(function () { layout(); });
    try {
      observer.observe(document.getElementById("stage"), { box: "device-pixel-content-box" });
    } catch (e) {
      observer.observe(document.getElementById("stage"));
    }
  }

  // A line for the bar; while there is one, it stands where the keys' line was.
  function say(text) {
    pageSaid = text;
    var line = text && gameStatus ? text + " \u2014 " + gameStatus : text || gameStatus;
    status.textContent = line;
    keysLine.hidden = line !== "";
    layout();
  }

  function modifiers(e) {
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) | (e.metaKey ? 8 : 0);
  }

  function key(e, down) {
    if (!ready) return;
    // The panel's choices take their own keys.
    if (e.target && e.target.tagName === "SELECT") return;
    // A release counts whatever is held with it, so a key let go with Ctrl down is still let go.
    var taken = Module.ccall("web_key", "number", ["string", "number", "number", "number"],
                             [e.code, down ? 1 : 0, down ? modifiers(e) : 0, e.repeat ? 1 : 0]);
    if (taken) e.preventDefault();
  }

  // The value of a word of the page's address (#speed=4&palette=tritanopia&daily): "" for a word
  // without one, null when there is no such word.
  function addressValue(name) {
    var words = location.hash.slice(1).split("&");
    for (var i = 0; i < words.length; ++i) {
      var pair = words[i].split("=");
      if (pair[0] !== name || pair.length > 2) continue;
      if (pair.length === 1) return "";
      try {
        return decodeURIComponent(pair[1]);
      } catch (e) {
        return null; // not a word at all: as if none were given
      }
    }
    return null;
  }

  // A word's value, or "" for none.
  function addressWord(name) { return addressValue(name) || ""; }

  // The page's address without the words named, as "#a=1&b" (or "" when nothing is left).
  function addressWithout(names) {
    var kept = location.hash.slice(1).split("&").filter(function (word) {
      return word !== "" && names.indexOf(word.split("=")[0]) < 0;
    });
    return kept.length ? "#" + kept.join("&") : "";
  }

  // The speed (#speed=4, as --speed 4), for watching recordings.
  function addressSpeed() { return addressWord("speed"); }

  // The colours (#palette=deuteranopia, as --palette deuteranopia), over the settings' palette;
  // an unknown name keeps them as they are.
  function addressPalette() {
    var name = addressWord("palette") || settings.palette;
    if (!Module.ccall("web_set_palette", "number", ["string"], [name]) && name === settings.palette)
      Module.ccall("web_set_palette", "number", ["string"], [DEFAULT_PALETTE]);
  }

  // The settings kept by an earlier page; what is not a setting is left at its default.
  function readSettings() {
    var kept = null;
    try { kept = JSON.parse(localStorage.getItem(SETTINGS)); } catch (e) { /* none kept */ }
    if (!kept || typeof kept !== "object") return;
    if (typeof kept.keys === "string") settings.keys = kept.keys;
    if (typeof kept.palette === "string") settings.palette = kept.palette;
  }

  function keepSettings() {
    try {
      localStorage.setItem(SETTINGS, JSON.stringify(settings));
    } catch (e) { /* a browser that keeps nothing: the settings last as long as the page */ }
  }

  // The settings' set of keys, from the next key on, and the bar's line of keys for it.
  function applyKeys() {
    if (!Module.ccall("web_set_keys", "number", ["string"], [settings.keys])) {
      settings.keys = DEFAULT_KEYS;
      Module.ccall("web_set_keys", "number", ["string"], [DEFAULT_KEYS]);
    }
    keysLine.textContent = KEYS_LINES[settings.keys] || defaultKeysLine;
    layout();
  }

  // The panel's choices, named as the settings file names them.
  function fillChoice(select, names, chosen) {
    for (var i = 0; i < names.length; ++i) {
      var option = document.createElement("option");
      option.value = option.textContent = names[i];
      select.appendChild(option);
    }
    select.value = chosen;
  }

  function startSettings() {
    readSettings();
    applyKeys();
    var sets = Module.ccall("web_key_set_names", "string", [], []).split(", ");
    fillChoice(keySetChoice, [DEFAULT_KEYS].concat(sets), settings.keys);
    var palettes = Module.ccall("web_palette_names", "string", [], []).split(", ");
    if (palettes.indexOf(settings.palette) < 0) settings.palette = DEFAULT_PALETTE;
    fillChoice(paletteChoice, palettes, settings.palette);
    settingsButton.addEventListener("click", function () {
      settingsPanel.hidden = !settingsPanel.hidden;
      settingsButton.setAttribute("aria-expanded", settingsPanel.hidden ? "false" : "true");
      // Open, its first choice takes the keys; closed, the game has them again.
      if (settingsPanel.hidden) canvas.focus();
      else keySetChoice.focus();
    });
    keySetChoice.addEventListener("change", function () {
      settings.keys = keySetChoice.value;
      keepSettings();
      applyKeys();
      Module._web_wake();
      canvas.focus();
    });
    paletteChoice.addEventListener("change", function () {
      settings.palette = paletteChoice.value;
      keepSettings();
      // Chosen now, it goes over the address's until the address changes.
      Module.ccall("web_set_palette", "number", ["string"], [settings.palette]);
      canvas.focus();
    });
  }

  // Every file under the saves' folder, as path to "inode time size": a file that kept all
  // three since a copy began is in that copy.
  function listFiles() {
    var out = {};
    (function walk(folder) {
      var names;
      try { names = FS.readdir(folder); } catch (e) { return; }
      for (var i = 0; i < names.length; ++i) {
        if (names[i] === "." || names[i] === "..") continue;
        var path = folder + "/" + names[i];
        var st = FS.lstat(path);
        if (FS.isDir(st.mode)) walk(path);
        else if (FS.isFile(st.mode)) out[path] = st.ino + " " + st.mtime.getTime() + " " + st.size;
      }
    })(SAVES);
    return out;
  }

  function toBase64(bytes) {
    var text = "";
    // In pieces: a call takes only so many arguments.
    for (var i = 0; i < bytes.length; i += 0x8000)
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }

  function fromBase64(text) {
    var chars = atob(text);
    var bytes = new Uint8Array(chars.length);
    for (var i = 0; i < chars.length; ++i) bytes[i] = chars.charCodeAt(i);
    return bytes;
  }

  // The page goes away, or may: what the game played is written, and every file changed since
  // the storage's last copy is kept in localStorage, which the next page reads before the game
  // starts. The saved game is then as it was left, whether or not the copy begun now finishes.
  function leave() {
    if (!holding || !ready) return;
    try {
      Module._web_leaving();
    } catch (e) { /* a module stopped on an error: its files are kept as they are */ }
    var now = listFiles();
    var files = {};
    var changed = false;
    for (var path in now) {
      if (committed[path] === now[path]) continue;
      files[path] = toBase64(FS.readFile(path));
      changed = true;
    }
    for (var gone in committed) if (!(gone in now)) changed = true;
    try {
      if (changed) {
        var left = JSON.stringify({ present: Object.keys(now), files: files });
        localStorage.setItem(LEFT_BEHIND, left);
        ++leftCount;
        leftPending = true;
      } else {
        localStorage.removeItem(LEFT_BEHIND);
        leftPending = false;
      }
    } catch (e) {
      // Full or refused: the storage's copy alone, and no older files left to go over it.
      try { localStorage.removeItem(LEFT_BEHIND); } catch (e2) { /* no storage at all */ }
      leftPending = false;
    }
    page.persist();
  }

  // Text from outside (an address, a file's name) as the bar may show it.
  function printable(text) {
    return Module.ccall("web_printable", "string", ["string"], [text]);
  }

  // The download, and a link to the cave of the last game begun, with the page's other words.
  function showDownload() {
    downloadButton.hidden = !Module._web_has_recording();
    var seed = Module.ccall("web_last_seed", "string", [], []);
    caveLink.hidden = seed === "";
    if (seed === "") return;
    var others = addressWithout(CAVE_WORDS);
    caveLink.textContent = "Seed " + seed;
    caveLink.href = "#seed=" + seed + (others ? "&" + others.slice(1) : "");
  }

  // A seed or a day asked for in the address while the page runs (the cave link followed): the
  // next game begun from the title plays it, as at the start.
  function addressSeed() {
    var asked = [addressValue("seed"), addressValue("daily")].join(" ");
    if (asked === seedAsked) return;
    seedAsked = asked;
    if (watching) return;
    Module._web_choose_address_seed();
    Module._web_wake();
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

  // "NAME: too big ..." for a file of `size` bytes the page will not take, else "".
  function tooBig(name, size) {
    return Module.ccall("web_too_big", "string", ["string", "number"], [name, size]);
  }

  // A recording's bytes, named as the player knows it: watched in the page, or its fault told.
  function watchBytes(name, bytes) {
    try {
      FS.writeFile(WATCHED, bytes);
    } catch (e) {
      page.say(printable(name) + ": too big to watch in this page");
      return;
    }
    var fault = Module.ccall("web_watch", "string", ["string", "string", "string"],
                             [WATCHED, name, addressSpeed()]);
    FS.unlink(WATCHED);
    if (fault) {
      page.say(fault);
    } else {
      watching = true;
      page.say("Watching " + printable(name) + ": Space pauses, the arrows change the speed," +
               " a key at the end leaves.");
    }
    canvas.focus();
  }

  // A recording file chosen or dropped: watched in the page, or its fault told.
  function watch(file) {
    if (!file || !ready) return;
    // Told from its size alone: a file too big is never read into the page's memory.
    var big = tooBig(file.name, file.size);
    if (big) {
      page.say(big);
      canvas.focus();
      return;
    }
    var reader = new FileReader();
    reader.onerror = function () { page.say(printable(file.name) + ": cannot read it"); };
    reader.onload = function () { watchBytes(file.name, new Uint8Array(reader.result)); };
    reader.readAsArrayBuffer(file);
  }

  // Where a recording named in the address is (#watch=games/x.sbrec): a path on the page's own
  // server, never a scheme, a host or a path that a browser could read as one; else null.
  function besideThePage(where) {
    if (where === "" || /^[a-z][a-z0-9+.-]*:/i.test(where) || /^\/\//.test(where) ||
        where.indexOf("\\") >= 0)
      return null;
    try {
      var url = new URL(where, location.href);
      return url.origin === location.origin ? url : null;
    } catch (e) {
      return null;
    }
  }

  // The body of a fetched recording, read no further than a recording may go.
  function boundedBody(response, name) {
    var length = Number(response.headers.get("Content-Length"));
    if (length > 0 && tooBig(name, length)) return Promise.reject(new Error(tooBig(name, length)));
    var reader = response.body.getReader();
    var parts = [];
    var size = 0;
    function more() {
      return reader.read().then(function (part) {
        if (part.done) {
          var bytes = new Uint8Array(size);
          for (var i = 0, at = 0; i < parts.length; at += parts[i].length, ++i)
            bytes.set(parts[i], at);
          return bytes;
        }
        size += part.value.length;
        var big = tooBig(name, size);
        if (big) {
          reader.cancel();
          throw new Error(big);
        }
        parts.push(part.value);
        return more();
      });
    }
    return more();
  }

  // The recording the address names, fetched from beside the page and watched; what stops it
  // is told in the bar as a bad file's fault is.
  function watchAddress() {
    var where = addressValue("watch");
    if (where === watchAsked) return;
    watchAsked = where;
    if (where === null) return;
    var name = where.replace(/[?#].*$/, "");
    name = name.slice(name.lastIndexOf("/") + 1) || where;
    var url = besideThePage(where);
    if (!url) {
      page.say(printable(where) + ": the page watches only recordings beside it" +
               " (#watch=games/NAME.sbrec)");
      return;
    }
    var unreachable = printable(name) + ": the page could not fetch it";
    fetch(url.href, { credentials: "same-origin", cache: "no-cache" }).then(function (response) {
      if (new URL(response.url, location.href).origin !== location.origin)
        throw new Error(unreachable);
      if (!response.ok) throw new Error(unreachable + " (HTTP " + response.status + ")");
      return boundedBody(response, name);
    }).then(function (bytes) {
      if (addressValue("watch") === where) watchBytes(name, bytes);
    }, function (error) {
      page.say(error && /^.+: /.test(error.message) ? error.message : unreachable);
    });
  }

  // The lock and the saves' database while they are being had (prepareSaves).
  var saves = null;
  function savesDone() {
    if (!saves.locked || !saves.opened || !saves.then) return;
    var then = saves.then;
    saves.then = null;
    then(saves.db, saves.entries);
  }

  if (FROM_A_FILE) say(SERVE_IT);

  return {
    start: function () {
      ready = true;
      startSettings();
      addressPalette();
      seedAsked = [addressValue("seed"), addressValue("daily")].join(" ");
      window.addEventListener("hashchange", function () {
        addressPalette();
        addressSeed();
        watchAddress();
      });
      layout();
      watchRatio();
      window.addEventListener("resize", layout);
      document.addEventListener("fullscreenchange", layout);
      window.addEventListener("keydown", function (e) { key(e, true); });
      window.addEventListener("keyup", function (e) { key(e, false); });
      window.addEventListener("blur", function () {
        Module._web_focus_lost();
        letGoAll();
      });
      document.addEventListener("visibilitychange", function () {
        Module._web_set_hidden(document.hidden ? 1 : 0);
        if (document.hidden) letGoAll();
        if (document.hidden) leave();
      });
      window.addEventListener("pagehide", leave);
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
      startTouch();
      window.addEventListener("gamepadconnected", watchPads);
      watchPads();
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
      // What the last page left behind goes into the storage's copy too.
      if (leftPending) page.persist();
      // Once main has made the game: a fetch answers no sooner.
      watchAddress();
    },
    // Takes the lock if no other tab holds it, then `then`. A tab that cannot have it says so
    // and never writes to the browser's storage.
    takeLock: function (then) {
      var decided = false;
      var channel = typeof BroadcastChannel === "undefined" ? null
                                                            : new BroadcastChannel(SAVES_CHANNEL);
      function decide(held) {
        if (decided) return;
        decided = true;
        holding = held;
        if (!held) page.say(ANOTHER_COPY);
        if (held && channel) {
          channel.onmessage = function (e) {
            if (e.data === WHO_SAVES) channel.postMessage(I_SAVE);
          };
        } else if (channel) {
          channel.close();
        }
        then();
      }
      if (!navigator.locks || typeof AbortController === "undefined") {
        // Asked instead: two tabs that start in the same moment may both save, as before.
        if (!channel) {
          decide(true);
          return;
        }
        var unanswered = setTimeout(function () { decide(true); }, ASK_WAIT_MS);
        channel.onmessage = function (e) {
          if (e.data !== I_SAVE) return;
          clearTimeout(unanswered);
          decide(false);
        };
        channel.postMessage(WHO_SAVES);
        return;
      }
      var giveUp = new AbortController();
      var timer = setTimeout(function () { giveUp.abort(); }, LOCK_WAIT_MS);
      navigator.locks.request(SAVES_LOCK, { signal: giveUp.signal }, function () {
        clearTimeout(timer);
        var forever = new Promise(function () { /* held while the page lives */ });
        try {
          decide(true);
        } catch (e) { console.error(e); }
        return forever;
      }).catch(function (e) {
        // Given up waiting: another tab holds it. Refused outright: no guard, as before.
        decide(!(e && e.name === "AbortError"));
      });
    },
    // Asks for the lock and reads the saves' database, both at once: the title needs the saves
    // read, and neither waits on the module. Asked for once.
    prepareSaves: function () {
      if (saves) return;
      saves = { locked: false, opened: false, db: null, entries: null, then: null };
      page.takeLock(function () {
        saves.locked = true;
        savesDone();
      });
      var request;
      try {
        request = indexedDB.open(SAVES, SAVES_DB_VERSION);
      } catch (e) {
        saves.opened = true; // no storage: the file system says so as it reads
        return;
      }
      request.onupgradeneeded = function () {
        var store = request.result.objectStoreNames.contains(SAVES_STORE)
                        ? request.transaction.objectStore(SAVES_STORE)
                        : request.result.createObjectStore(SAVES_STORE);
        if (!store.indexNames.contains(SAVES_INDEX))
          store.createIndex(SAVES_INDEX, SAVES_INDEX, { unique: false });
      };
      request.onsuccess = function () {
        saves.db = request.result;
        // Every file and folder in one reading, path to { timestamp, mode, contents }; left
        // null if it fails, for the file system to read them itself.
        try {
          var store = saves.db.transaction([SAVES_STORE], "readonly").objectStore(SAVES_STORE);
          var keys = store.getAllKeys();
          var values = store.getAll();
          values.onsuccess = function () {
            var entries = {};
            for (var i = 0; i < keys.result.length; ++i) entries[keys.result[i]] = values.result[i];
            saves.entries = entries;
            saves.opened = true;
            savesDone();
          };
          values.transaction.onerror = function (e) {
            e.preventDefault();
            saves.opened = true;
            savesDone();
          };
        } catch (e) {
          saves.opened = true;
          savesDone();
        }
      };
      request.onerror = function (e) {
        e.preventDefault();
        saves.opened = true;
        savesDone();
      };
    },
    // `then(db, entries)` once the lock is decided and the database read (db null if it would
    // not open, entries null if it would not be read).
    savesPrepared: function (then) {
      page.prepareSaves();
      saves.then = then;
      savesDone();
    },
    // Called by the game: whether this tab saves.
    holdsLock: function () { return holding; },
    // Once the browser's storage is read: the files the last page left behind go over it, and
    // those it no longer had are removed.
    restore: function () {
      committed = holding ? listFiles() : {};
      var text = null;
      try {
        if (holding) text = localStorage.getItem(LEFT_BEHIND);
      } catch (e) { /* no storage for the page: nothing was left */ }
      if (text === null) return;
      try {
        var left = JSON.parse(text);
        var present = {};
        for (var i = 0; i < left.present.length; ++i) present[left.present[i]] = true;
        for (var path in committed) if (!present[path]) FS.unlink(path);
        for (var name in left.files) {
          if (name.indexOf(SAVES + "/") !== 0 || name.indexOf("/../") >= 0) continue;
          FS.mkdirTree(name.slice(0, name.lastIndexOf("/")));
          FS.writeFile(name, fromBase64(left.files[name]));
        }
        ++leftCount;
        leftPending = true;
      } catch (e) {
        page.say("The game's last moments could not be read back from this browser's storage.");
      }
    },
    // Called by the game when a watched recording has ended and a key was pressed: back to the
    // title, the saved game as it was, once the browser's storage has every file.
    stopped: function () {
      if (!watching) return;
      var result = Module.ccall("web_watch_result", "string", [], []);
      try {
        if (result) sessionStorage.setItem(STATUS_AFTER_RELOAD, result);
      } catch (e) { /* the line is lost with the reload, the title comes back all the same */ }
      // The reload comes back to the title, not to the recording the address named.
      if (addressValue("watch") !== null)
        history.replaceState(null, "", location.pathname + location.search + addressWithout(["watch"]));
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
    say: say,
    addressValue: addressValue,
    // Called by the game: its line of status (a replay's speed and place), or "" for none; it
    // follows what the page said.
    status: function (text) {
      gameStatus = text;
      say(pageSaid);
    },
    // Called by the game when it has written to its files: they are copied into the browser's
    // storage a moment later, once for a burst of writes.
    changed: function () {
      if (changedTimer !== null) return;
      changedTimer = setTimeout(function () { changedTimer = null; page.persist(); }, 250);
    },
    // Copies the game's files into the browser's storage; one copy at a time, the last asked for
    // always made. `then`, if given, runs once a copy begun after this call has finished.
    // A tab without the lock copies nothing.
    persist: function (then) {
      if (!holding) {
        if (then) then();
        return;
      }
      if (then) persisted.push(then);
      if (persisting) { persistAgain = true; return; }
      persisting = true;
      var waiting = persisted;
      persisted = [];
      var taken = listFiles();
      var covers = leftCount;
      FS.syncfs(false, function (error) {
        persisting = false;
        if (error) {
          page.say("The game could not be saved in this browser's storage.");
        } else {
          committed = taken;
          // The storage's copy now holds what was left behind: a later page must not put the
          // older files back over it.
          if (leftPending && covers === leftCount) {
            leftPending = false;
            try { localStorage.removeItem(LEFT_BEHIND); } catch (e) { /* nothing to remove */ }
          }
        }
        if (ready) showDownload();
        if (persistAgain) { persistAgain = false; page.persist(); }
        for (var i = 0; i < waiting.length; ++i) waiting[i]();
      });
    },
  };
})();

// The module, compiled as it downloads where the server says it is WebAssembly
// (application/wasm), else once it has downloaded.
function compileModule() {
  var url = "sparkbunnies.wasm";
  var how = { credentials: "same-origin" };
  function whole() {
    return fetch(url, how).then(function (response) {
      if (!response.ok) throw new Error(url + ": " + response.status);
      return response.arrayBuffer();
    }).then(function (bytes) { return WebAssembly.compile(bytes); });
  }
  if (typeof WebAssembly.compileStreaming !== "function") return whole();
  return WebAssembly.compileStreaming(fetch(url, how)).catch(whole);
}

// While the module's script downloads and runs.
var compiled = compileModule();
if (!FROM_A_FILE) page.prepareSaves();

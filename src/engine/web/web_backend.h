#pragma once
// The backend for a browser page (WebAssembly): the 80 by 25 picture drawn with the window's
// font into a canvas, fed by the page's key-down and key-up events. The browser cannot block,
// so the run loop goes in steps between the page's timers and events.
#include "engine/engine.h"

const EngineBackend& web_backend();
// Runs an engine made after main has returned (a recording the page was given to watch): the
// same loop as run's, begun from the page's callback, which must return to the browser.
void web_run_from_page(Engine* engine);
// Passes a key of the game's own (a gamepad's button, a touch control) to the engine as the
// page's keys are passed, at once, but past the player's set of keys, which is the keyboard's.
void web_queue_key(KeyCode code, bool down);
// Keeps a digest of every screen the engine presents from now on, for the page's test to hold
// a watched recording against a headless replay; nothing is kept while the game is played.
void web_keep_present_digests();

#pragma once
// The backend for a browser page (WebAssembly): the 80 by 25 picture drawn with the window's
// font into a canvas, fed by the page's key-down and key-up events. The browser cannot block,
// so the run loop goes in steps between the page's timers and events.
#include "engine/engine.h"

const EngineBackend& web_backend();

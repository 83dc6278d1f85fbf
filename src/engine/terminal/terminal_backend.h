#pragma once
// The backend for POSIX terminals: the only code that touches the terminal.
#include "engine/engine.h"

// Exits 1 when the terminal failed under the game (the reason is on stderr), else 0.
const EngineBackend& terminal_backend();

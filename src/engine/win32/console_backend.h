#pragma once
// The backend for the Windows console: the only code that calls Windows.
#include "engine/engine.h"

const EngineBackend& console_backend();

#pragma once
// The backend for the Windows console: the only code that calls Windows.
#include "engine/engine.h"

const EngineBackend& console_backend();
// The exit status after create_engine failed (the reason has been printed to stderr).
int console_failure_status();
// The exit status once the loop has ended and the console has been restored.
int console_exit_status();

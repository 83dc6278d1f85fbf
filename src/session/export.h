#pragma once
// A recording as a terminal session anyone can play: the terminal's own bytes for each screen
// the replay makes, timed as watching it at real speed shows them (the frame ticks and the
// player's waits, the long ones shortened), as an asciicast (v2) or a ttyrec.
#include <cstddef>
#include <cstdint>
#include <string>

#include "session/recording.h"

enum class ExportFormat : uint8_t { ASCIICAST, TTYREC };

// Where the exported bytes go; false stops the export (a full disk, a closed pipe).
struct ExportSink {
    bool (*write)(const char* data, size_t size, void* user);
    void* user;
};

enum class ExportEnd : uint8_t { DONE, OUT_OF_STEP, WRITE_FAILED };

// Replays the recording headless and writes each new screen as it comes; the global game is
// cleared after. With OUT_OF_STEP, `diverged_at` says at which frame tick.
ExportEnd export_recording(const Recording& recording, ExportFormat format, const ExportSink& sink,
                           uint64_t& diverged_at);

// One asciicast event line for `data` at `ms` milliseconds: JSON, every control byte escaped.
std::string asciicast_event(uint64_t ms, const std::string& data);
// One ttyrec frame: seconds, microseconds and length, 32-bit little-endian, then the bytes.
std::string ttyrec_frame(uint64_t seconds, uint32_t microseconds, const std::string& data);

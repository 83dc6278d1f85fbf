#include "session/export.h"

#include <cstdio>
#include <memory>

#include "engine/headless_backend.h"
#include "engine/terminal/output_encoder.h"
#include "game/game_state.h"
#include "scenes/scene.h"
#include "session/journal.h"
#include "session/replay.h"

namespace {

// The player's terminal at the start: colours reset, cursor hidden, no autowrap (as the game
// sets it), cleared; at the end its cursor and wrapping given back, below the picture.
constexpr char EXPORT_PRELUDE[] = "\x1b[0m\x1b[?25l\x1b[?7l\x1b[H\x1b[2J";
constexpr char EXPORT_EPILOGUE[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[25;1H";
// The encoder moves down with line feeds, meant for a terminal without output processing; one
// that turns them into CR LF (as a player's terminal may be) would lose the column: a cursor
// down keeps it.
constexpr char CURSOR_DOWN[] = "\x1b[B";
constexpr uint64_t MICROSECONDS_PER_MS = 1000;

struct Writer {
    ExportFormat format;
    const ExportSink* sink;
    uint64_t started_at;
    bool failed;
};

bool put(Writer& w, const std::string& bytes) {
    if (!w.failed && !w.sink->write(bytes.data(), bytes.size(), w.sink->user))
        w.failed = true;
    return !w.failed;
}

void put_screen(Writer& w, uint64_t ms, const std::string& data) {
    if (w.format == ExportFormat::ASCIICAST) {
        put(w, asciicast_event(ms, data));
        return;
    }
    const uint64_t us = (w.started_at * 1000 + ms) * MICROSECONDS_PER_MS;
    put(w, ttyrec_frame(us / 1000000, uint32_t(us % 1000000), data));
}

std::string terminal_bytes(const OutputEncoder& e, size_t length) {
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        if (e.out[i] == '\n')
            out += CURSOR_DOWN;
        else
            out += e.out[i];
    }
    return out;
}

} // namespace

std::string asciicast_event(uint64_t ms, const std::string& data) {
    char head[48];
    std::snprintf(head, sizeof head, "[%llu.%03u, \"o\", \"",
                  static_cast<unsigned long long>(ms / 1000), unsigned(ms % 1000));
    std::string out = head;
    for (const char ch : data) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == '"' || b == '\\') {
            out += '\\';
            out += ch;
        } else if (b < 0x20 || b == 0x7f) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", unsigned(b));
            out += esc;
        } else {
            out += ch;
        }
    }
    return out + "\"]\n";
}

std::string ttyrec_frame(uint64_t seconds, uint32_t microseconds, const std::string& data) {
    std::string out;
    const uint32_t words[3] = {uint32_t(seconds), microseconds, uint32_t(data.size())};
    for (const uint32_t v : words)
        for (int k = 0; k < 4; ++k)
            out += char((v >> (8 * k)) & 0xff);
    return out + data;
}

ExportEnd export_recording(const Recording& recording, ExportFormat format, const ExportSink& sink,
                           uint64_t& diverged_at) {
    diverged_at = 0;
    Writer w{format, &sink, recording.start.started_at, false};
    if (format == ExportFormat::ASCIICAST) {
        char header[160];
        std::snprintf(header, sizeof header,
                      "{\"version\": 2, \"width\": %d, \"height\": %d, \"timestamp\": %llu, "
                      "\"env\": {\"TERM\": \"xterm-256color\"}}\n",
                      SCREEN_WIDTH, SCREEN_HEIGHT,
                      static_cast<unsigned long long>(recording.start.started_at));
        put(w, header);
    }
    Engine* engine = create_engine(headless_backend());
    if (!engine)
        return ExportEnd::WRITE_FAILED;
    headless().record_frames = false;
    journal_attach(engine);
    start_game(engine);
    // The encoder's buffers are large: on the heap, not the stack.
    const auto encoder = std::make_unique<OutputEncoder>();
    encoder_init(*encoder, ColourMode::TRUECOLOR, GlyphSet::UTF8);
    encoder_resize(*encoder, SCREEN_WIDTH, SCREEN_HEIGHT);
    ReplayCursor c;
    replay_begin(engine, recording, c);
    // Timed as watching at real speed shows it: a frame tick every pass of the run loop, and the
    // player's waits on screens that stood still, the long ones shortened.
    c.holds_waits = true;
    uint64_t shown_tick = 0;
    uint64_t out_ms = 0;
    uint64_t waits_ms = 0;
    std::string pending = EXPORT_PRELUDE;
    bool more = true;
    while (more && !w.failed) {
        if (const uint32_t due = replay_wait_due(c)) {
            waits_ms += shown_wait_ms(due);
            replay_wait_served(c);
        }
        more = replay_advance(c);
        const size_t length = encode_frame(*encoder, engine->screen);
        if (length == 0)
            continue;
        out_ms += (c.tick - shown_tick) * SLEEP_MS + waits_ms;
        waits_ms = 0;
        shown_tick = c.tick;
        put_screen(w, out_ms, pending + terminal_bytes(*encoder, length));
        pending.clear();
    }
    const bool diverged = c.diverged;
    diverged_at = c.diverged_at;
    journal_stop();
    destroy_engine(engine);
    reset_game();
    if (!w.failed && !diverged)
        put_screen(w, out_ms, pending + EXPORT_EPILOGUE);
    if (w.failed)
        return ExportEnd::WRITE_FAILED;
    return diverged ? ExportEnd::OUT_OF_STEP : ExportEnd::DONE;
}

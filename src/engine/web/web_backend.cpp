#include "engine/web/web_backend.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <emscripten.h>

#include "engine/palette.h"
#include "engine/pixels/cell_renderer.h"
#include "engine/web/frame_digest.h"
#include "engine/web/web_keys.h"
#include "session/printable.h"

namespace {

// Keys waiting for the next step; a page delivers them one at a time, so a handful is plenty,
// and a flood beyond it is dropped rather than kept.
constexpr size_t MAX_QUEUED = 64;
constexpr int NO_TIMEOUT = -1;
// Presents whose digests are kept, for a test to find the first that differs from a headless
// replay: a quarter of an hour at real speed, and a quarter of a megabyte.
constexpr size_t DIGESTS_KEPT = size_t(1) << 16;

// A key waiting for the next step: a keyboard's, which the engine's key map makes a game key,
// or one that is a game key already (a gamepad's button, a touch control).
struct QueuedKey {
    InputEvent event;
    bool game_key;
};

struct Web {
    Engine* engine;
    bool running;
    bool hidden; // the tab is in the background: the game pauses, as a too-small terminal does
    double start_ms;
    LoopState loop;
    std::vector<QueuedKey> queue;
    std::array<uint8_t, size_t(PICTURE_WIDTH) * FONT_GLYPH_HEIGHT * 4> rgba; // one span's pixels
    std::array<int32_t, 4> layout;
    // What was presented since the engine was made: how many presents there were in all and,
    // for a watched recording, each screen's digest, the first DIGESTS_KEPT of them.
    std::vector<uint32_t> digests;
    bool keep_digests;
    uint32_t presents;
};

Web web;
// Outside Web: a megabyte of pixels stays out of the way of the rest.
CellRenderer cells;

EM_JS(void, js_schedule, (int ms), { page.schedule(ms); });
EM_JS(void, js_stopped, (), { page.stopped(); });
EM_JS(void, js_status, (const char* text), { page.status(UTF8ToString(text)); });
EM_JS(void, js_put, (const uint8_t* pixels, int x, int y, int width, int height),
      { page.put(pixels, x, y, width, height); });

uint32_t clock_ms() {
    return uint32_t(emscripten_get_now() - web.start_ms);
}

bool pump(Engine* engine) {
    const bool any = !web.queue.empty();
    for (const QueuedKey& q : web.queue) {
        // The player's set of keys is the keyboard's: a game key goes past it.
        const KeyMap* keys = engine->key_map;
        if (q.game_key)
            engine->key_map = nullptr;
        engine_input(engine, q.event);
        engine->key_map = keys;
    }
    web.queue.clear();
    return any;
}

bool running() {
    return web.running;
}

bool timers_held() {
    return web.hidden;
}

// The browser waits, not the loop: the step schedules itself instead.
void no_wait(uint32_t) {}

const LoopPlatform PLATFORM{.clock = clock_ms,
                            .wait = no_wait,
                            .pump = pump,
                            .running = running,
                            .timers_held = timers_held};

// Runs the loop up to its next wait and has the page come back then. While hidden nothing runs
// or draws at all: the page's visibility event starts the game again, as from an idle wait, so
// a timer that fell due meanwhile fires once, at once.
void step() {
    if (!web.engine || !web.running)
        return;
    if (web.hidden) {
        web.loop.wait = WAIT_FOREVER;
        js_schedule(NO_TIMEOUT);
        return;
    }
    engine_loop_after_wait(web.engine, PLATFORM, web.loop);
    const uint32_t wait = engine_loop_until_wait(web.engine, PLATFORM, web.loop);
    js_schedule(wait == WAIT_FOREVER || web.hidden ? NO_TIMEOUT : int(wait));
}

bool b_init(Engine* engine, int32_t, int32_t) {
    web.engine = engine;
    web.running = true;
    web.start_ms = emscripten_get_now();
    web.queue.clear();
    web.queue.reserve(MAX_QUEUED);
    web.digests.clear();
    web.keep_digests = false;
    web.presents = 0;
    renderer_invalidate(cells);
    return true;
}

void begin_loop(Engine* engine) {
    engine_loop_begin(engine, PLATFORM, web.loop);
    const uint32_t wait = engine_loop_until_wait(engine, PLATFORM, web.loop);
    js_schedule(wait == WAIT_FOREVER || web.hidden ? NO_TIMEOUT : int(wait));
}

// The loop goes on in the page's callbacks after main has returned, so run never comes back:
// the runtime stays alive and main's code after run is not reached while the page lives.
void b_run(Engine* engine) {
    begin_loop(engine);
    emscripten_exit_with_live_runtime();
}

// Nothing ends a page's game but a watched recording's last key; the page then goes back to
// its title.
void b_stop(Engine* engine) {
    engine_stop(engine);
    web.running = false;
    js_schedule(NO_TIMEOUT);
    js_stopped();
}

void b_shutdown(Engine*) {
    web.engine = nullptr;
    web.running = false;
    js_schedule(NO_TIMEOUT);
    // The line of status was this engine's: the next one starts without it.
    js_status("");
}

// The changed cells, span by span, as RGBA for the canvas.
void put_changed_cells(const CellBuffer& screen) {
    const int spans = render_cells(cells, screen);
    for (int i = 0; i < spans; ++i) {
        const CellSpan& s = cells.spans[size_t(i)];
        const int32_t x0 = s.first * FONT_GLYPH_WIDTH;
        const int32_t width = (s.last - s.first + 1) * FONT_GLYPH_WIDTH;
        const int32_t y0 = s.row * FONT_GLYPH_HEIGHT;
        uint8_t* out = web.rgba.data();
        for (int32_t y = 0; y < FONT_GLYPH_HEIGHT; ++y) {
            const uint32_t* row = &cells.pixels[size_t(y0 + y) * PICTURE_WIDTH + size_t(x0)];
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t argb = row[x];
                *out++ = uint8_t(argb >> 16);
                *out++ = uint8_t(argb >> 8);
                *out++ = uint8_t(argb);
                *out++ = 0xff;
            }
        }
        js_put(web.rgba.data(), x0, y0, width, FONT_GLYPH_HEIGHT);
    }
}

void b_present(Engine* engine) {
    if (web.keep_digests && web.digests.size() < DIGESTS_KEPT)
        web.digests.push_back(screen_digest(engine->screen));
    ++web.presents;
    put_changed_cells(engine->screen);
}

// The page's status bar holds the line; the page sets it as text, never as markup.
void b_show_status(const char* text) {
    js_status(printable_status(text).c_str());
}

const EngineBackend backend = {
    .init = b_init,
    .shutdown = b_shutdown,
    .present = b_present,
    .loop = PLATFORM,
    .run = b_run,
    .stop = b_stop,
    .show_status = b_show_status,
};

} // namespace

const EngineBackend& web_backend() {
    return backend;
}

void web_run_from_page(Engine* engine) {
    begin_loop(engine);
}

void web_keep_present_digests() {
    web.keep_digests = true;
}

void web_queue_key(KeyCode code, bool down) {
    if (web.queue.size() < MAX_QUEUED) {
        web.queue.push_back({key_event(code, down ? 1 : 0), true});
        step();
    }
}

// What the page calls.
extern "C" {

EMSCRIPTEN_KEEPALIVE void web_wake() {
    step();
}

// A key-down or key-up by KeyboardEvent.code; 1 when the game takes the key, so the page keeps
// it from scrolling or acting on the page. Auto-repeats are taken but not passed on: the game
// wants one press and one release a keystroke.
EMSCRIPTEN_KEEPALIVE int web_key(const char* code, int down, int modifiers, int repeat) {
    const int key = web_key_code(code, uint8_t(modifiers));
    if (key < 0)
        return 0;
    if (!repeat && web.queue.size() < MAX_QUEUED) {
        web.queue.push_back({key_event(KeyCode(key), down ? 1 : 0), false});
        step();
    }
    return 1;
}

// The page lost the keyboard: a key held now would never see its release.
EMSCRIPTEN_KEEPALIVE void web_focus_lost() {
    if (!web.engine)
        return;
    engine_cancel_keys(web.engine);
    step();
}

EMSCRIPTEN_KEEPALIVE void web_set_hidden(int hidden) {
    if (!web.engine || bool(hidden) == web.hidden)
        return;
    web.hidden = hidden != 0;
    if (web.hidden)
        engine_cancel_keys(web.engine);
    step();
}

// The palette by its name (as --palette spells it), the picture drawn anew in it at once; 0 for
// no such palette, which leaves the colours as they were.
EMSCRIPTEN_KEEPALIVE int web_set_palette(const char* name) {
    PaletteId id;
    if (!palette_by_name(name, id))
        return 0;
    choose_palette(id);
    renderer_invalidate(cells);
    if (web.engine)
        put_changed_cells(web.engine->screen);
    return 1;
}

// How many screens were presented since the engine was made, and the digests kept of them
// (web_present_digests_kept of them, while a recording is watched), oldest first.
EMSCRIPTEN_KEEPALIVE uint32_t web_present_count() {
    return web.presents;
}

EMSCRIPTEN_KEEPALIVE const uint32_t* web_present_digests() {
    return web.digests.data();
}

EMSCRIPTEN_KEEPALIVE uint32_t web_present_digests_kept() {
    return uint32_t(web.digests.size());
}

// Where the picture goes on a stage of this size, as x, y, width, height in CSS pixels.
EMSCRIPTEN_KEEPALIVE const int32_t* web_layout(int width, int height) {
    const PictureRect r = fit_picture(width, height);
    web.layout = {r.x, r.y, r.width, r.height};
    return web.layout.data();
}
}

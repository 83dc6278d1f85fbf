#include "engine/window/window_backend.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <SDL.h>

#include "engine/window/window_keys.h"

namespace {

constexpr char WINDOW_TITLE[] = "Sparkbunnies";
// Below this the letters stop being letters; the picture still keeps its proportion.
constexpr int MIN_WINDOW_WIDTH = PICTURE_WIDTH / 2;
constexpr int MIN_WINDOW_HEIGHT = PICTURE_HEIGHT / 2;
constexpr int PIXEL_BYTES = 4;
// The window's icon: a glyph of the game's font, doubled, in one of its colours.
constexpr uint8_t ICON_GLYPH = 2; // a smiling face
constexpr uint8_t ICON_COLOUR = 3;
constexpr int ICON_SCALE = 2;
constexpr int ICON_SIZE = FONT_GLYPH_HEIGHT * ICON_SCALE;
constexpr uint8_t LEFT_BUTTON = 1;
constexpr uint8_t RIGHT_BUTTON = 2;

struct Window {
    bool running;
    bool sdl_started;
    bool hangup_installed;
    bool fullscreen;
    uint32_t start_ticks;
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Texture* texture;
    PictureRect picture;
    bool picture_pending; // the texture changed and is not on the screen yet
    WindowKeyState keys;
    WindowStats stats;
    struct sigaction previous_hangup;
};

Window win;
// Outside Window: a megabyte of pixels stays out of the way of the rest.
CellRenderer cells;

volatile sig_atomic_t hangup_requested = 0;

// SDL turns SIGINT and SIGTERM into a quit event once its loop pumps, which also wakes its
// wait; a hang-up is passed on as SIGTERM to get the same. raise() is async-signal-safe.
void on_hangup(int) {
    hangup_requested = 1;
    raise(SIGTERM);
}

void install_hangup() {
    struct sigaction term {};
    if (sigaction(SIGTERM, nullptr, &term) != 0 || term.sa_handler == SIG_DFL ||
        term.sa_handler == SIG_IGN)
        return; // SDL did not take SIGTERM: SIGHUP keeps its default, which ends us as well
    struct sigaction sa {};
    sa.sa_handler = on_hangup;
    sigemptyset(&sa.sa_mask);
    if (sigaction(SIGHUP, &sa, &win.previous_hangup) == 0)
        win.hangup_installed = true;
}

const char* display_drivers(const char* x_display, const char* wayland_display) {
    const bool x11 = x_display && x_display[0], wayland = wayland_display && wayland_display[0];
    if (x11 && wayland)
        return "x11,wayland";
    return wayland ? "wayland" : "x11";
}

uint32_t clock_ms() {
    return SDL_GetTicks() - win.start_ticks;
}

void tear_down() {
    if (win.texture)
        SDL_DestroyTexture(win.texture);
    if (win.renderer)
        SDL_DestroyRenderer(win.renderer);
    if (win.window)
        SDL_DestroyWindow(win.window);
    win.texture = nullptr;
    win.renderer = nullptr;
    win.window = nullptr;
    if (win.hangup_installed)
        sigaction(SIGHUP, &win.previous_hangup, nullptr);
    win.hangup_installed = false;
    if (win.sdl_started)
        SDL_Quit();
    win.sdl_started = false;
}

bool init_failed() {
    // Read before tear-down, which may set an error of its own.
    std::fprintf(stderr, "sparkbunnies: cannot open a window: %s\n", SDL_GetError());
    tear_down();
    return false;
}

// The texture, letterboxed on black at the output's current size; false when SDL cannot say
// the size.
bool draw_picture(int& w, int& h) {
    if (SDL_GetRendererOutputSize(win.renderer, &w, &h) != 0)
        return false;
    win.picture = fit_picture(w, h);
    const SDL_Rect dest{win.picture.x, win.picture.y, win.picture.width, win.picture.height};
    SDL_SetRenderDrawColor(win.renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(win.renderer);
    SDL_RenderCopy(win.renderer, win.texture, nullptr, &dest);
    return true;
}

void show_picture() {
    int w = 0, h = 0;
    if (!win.renderer || !cells.valid || !draw_picture(w, h))
        return;
    SDL_RenderPresent(win.renderer);
    ++win.stats.presents;
}

// A desktop without the icon still shows the window, so a failure here changes nothing.
void set_icon() {
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormat(0, ICON_SIZE, ICON_SIZE, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!icon)
        return;
    const int left = (ICON_SIZE - FONT_GLYPH_WIDTH * ICON_SCALE) / 2;
    const uint32_t ink = palette_argb(ICON_COLOUR);
    for (int y = 0; y < ICON_SIZE; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(icon->pixels) +
                                                size_t(y) * size_t(icon->pitch));
        for (int x = 0; x < ICON_SIZE; ++x) {
            const int gx = (x - left) / ICON_SCALE, gy = y / ICON_SCALE;
            const bool on =
                x >= left && gx < FONT_GLYPH_WIDTH && (FONT_GLYPHS[ICON_GLYPH][gy] & (0x80u >> gx));
            row[x] = on ? ink : 0;
        }
    }
    SDL_SetWindowIcon(win.window, icon);
    SDL_FreeSurface(icon);
}

void toggle_fullscreen() {
    const Uint32 mode = win.fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (SDL_SetWindowFullscreen(win.window, mode) == 0)
        win.fullscreen = !win.fullscreen;
    show_picture();
}

// Window coordinates to a cell; the renderer's output may have more pixels than the window
// has points.
bool mouse_cell(int32_t wx, int32_t wy, int32_t& cx, int32_t& cy) {
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(win.window, &ww, &wh);
    if (SDL_GetRendererOutputSize(win.renderer, &ow, &oh) != 0 || ww <= 0 || wh <= 0)
        return false;
    return cell_at_pixel(win.picture, int32_t(int64_t(wx) * ow / ww),
                         int32_t(int64_t(wy) * oh / wh), cx, cy);
}

void w_present(Engine* engine);

bool handle_event(Engine* engine, const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        win.running = false;
        return false;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            engine_cancel_keys(engine);
        else if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                 e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            show_picture();
        return false;
    case SDL_RENDER_TARGETS_RESET:
        // The driver dropped the texture's contents: upload the whole screen again.
        renderer_invalidate(cells);
        w_present(engine);
        return false;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const WindowKey key = map_window_key(win.keys, e.key);
        switch (key.kind) {
        case WindowKeyKind::KEY:
            engine_dispatch(engine, key.event);
            return true;
        case WindowKeyKind::FULLSCREEN:
            toggle_fullscreen();
            return false;
        case WindowKeyKind::QUIT:
            win.running = false;
            return false;
        case WindowKeyKind::NONE:
            return false;
        }
        return false;
    }
    case SDL_MOUSEMOTION: {
        int32_t cx = 0, cy = 0;
        if (!mouse_cell(e.motion.x, e.motion.y, cx, cy))
            return false;
        engine_dispatch(engine, mouse_move_event(cx, cy));
        return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const Uint32 held = SDL_GetMouseState(nullptr, nullptr);
        uint8_t buttons = 0;
        if (held & SDL_BUTTON_LMASK)
            buttons |= LEFT_BUTTON;
        if (held & SDL_BUTTON_RMASK)
            buttons |= RIGHT_BUTTON;
        engine_dispatch(engine, mouse_buttons_event(buttons));
        return true;
    }
    default:
        return false;
    }
}

// Shown here rather than in present: present runs inside the frame tick, before the tick arms
// the next one, so a slow swap (a driver that waits for the display) would push every frame
// late and slow the game down.
void show_pending_picture() {
    if (!win.picture_pending)
        return;
    win.picture_pending = false;
    show_picture();
}

// At most one batch per call, so a flood of events cannot hold the timers off: the loop calls
// again while its pass lasts.
bool pump(Engine* engine) {
    show_pending_picture();
    bool dispatched = false;
    SDL_Event e;
    for (int i = 0; i < INPUT_BATCH && win.running && SDL_PollEvent(&e); ++i)
        dispatched = handle_event(engine, e) || dispatched;
    if (hangup_requested)
        win.running = false;
    return dispatched;
}

// A picture drawn after a batch of input is shown before the wait, which may last until the
// next event: the tick that would otherwise show it may not come while the game is idle.
void wait(uint32_t ms) {
    show_pending_picture();
    if (ms == WAIT_FOREVER)
        SDL_WaitEvent(nullptr);
    else
        SDL_WaitEventTimeout(nullptr, int(ms));
}

bool running() {
    return win.running && !hangup_requested;
}

bool timers_held() {
    return false;
}

void fatal_restore() {
    tear_down();
}

bool w_init(Engine*, int32_t width, int32_t height) {
    win = Window{};
    win.running = true;
    hangup_requested = 0;
    renderer_invalidate(cells);
    // Whole-number scales of a pixel font stay sharp only without filtering.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // Left to itself SDL falls back to an invisible offscreen window where no display answers,
    // and the game would run unseen; only a real display will do, unless SDL_VIDEODRIVER
    // (which outranks this hint) asks for another driver.
    SDL_SetHint(SDL_HINT_VIDEODRIVER,
                display_drivers(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY")));
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return init_failed();
    win.sdl_started = true;
    win.start_ticks = SDL_GetTicks();

    SDL_Rect area{0, 0, width * FONT_GLYPH_WIDTH, height * FONT_GLYPH_HEIGHT};
    if (SDL_GetDisplayUsableBounds(0, &area) != 0)
        SDL_GetDisplayBounds(0, &area);
    const int32_t scale = opening_scale(area.w, area.h);
    win.window = SDL_CreateWindow(WINDOW_TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  width * FONT_GLYPH_WIDTH * scale,
                                  height * FONT_GLYPH_HEIGHT * scale, SDL_WINDOW_RESIZABLE);
    if (!win.window)
        return init_failed();
    SDL_SetWindowMinimumSize(win.window, MIN_WINDOW_WIDTH, MIN_WINDOW_HEIGHT);
    set_icon();
    win.renderer = SDL_CreateRenderer(win.window, -1, 0);
    if (!win.renderer)
        return init_failed();
    win.texture = SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_ARGB8888,
                                    SDL_TEXTUREACCESS_STREAMING, PICTURE_WIDTH, PICTURE_HEIGHT);
    if (!win.texture)
        return init_failed();
    // Keys come as presses and releases; typed text is not wanted (and no input method).
    SDL_StopTextInput();
    install_hangup();
    set_fatal_hook(fatal_restore);
    return true;
}

void w_shutdown(Engine*) {
    tear_down();
    set_fatal_hook(nullptr);
}

void w_present(Engine* engine) {
    if (!win.texture || !engine->screen.cells)
        return;
    const int spans = render_cells(cells, engine->screen);
    if (spans == 0)
        return;
    for (int i = 0; i < spans; ++i) {
        const CellSpan& s = cells.spans[size_t(i)];
        const SDL_Rect rect{s.first * FONT_GLYPH_WIDTH, s.row * FONT_GLYPH_HEIGHT,
                            (s.last - s.first + 1) * FONT_GLYPH_WIDTH, FONT_GLYPH_HEIGHT};
        const uint32_t* from = &cells.pixels[size_t(rect.y) * PICTURE_WIDTH + size_t(rect.x)];
        // After a failed upload the texture no longer shows what the renderer remembers: the
        // next present redraws everything.
        if (SDL_UpdateTexture(win.texture, &rect, from, PICTURE_WIDTH * PIXEL_BYTES) != 0)
            renderer_invalidate(cells);
        ++win.stats.spans_uploaded;
        win.stats.cells_uploaded += uint64_t(s.last - s.first + 1);
    }
    win.picture_pending = true;
}

// Every way out of the window (closing it, Ctrl+C, a signal) is an ordinary quit, so the
// exit statuses are the engine's own.
const EngineBackend backend = {
    .init = w_init,
    .shutdown = w_shutdown,
    .present = w_present,
    .loop = {.clock = clock_ms,
             .wait = wait,
             .pump = pump,
             .running = running,
             .timers_held = timers_held},
};

} // namespace

const EngineBackend& window_backend() {
    return backend;
}

const WindowStats& window_stats() {
    return win.stats;
}

const CellRenderer& window_renderer() {
    return cells;
}

bool window_read_pixels(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) {
    int w = 0, h = 0;
    // Drawn again first: what a renderer holds after presenting is not defined.
    if (!win.renderer || !draw_picture(w, h))
        return false;
    pixels.assign(size_t(w) * size_t(h), 0);
    const int read = SDL_RenderReadPixels(win.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888,
                                          pixels.data(), w * PIXEL_BYTES);
    SDL_RenderPresent(win.renderer);
    width = w;
    height = h;
    return read == 0;
}

bool window_pump(Engine* engine) {
    return pump(engine);
}

bool window_running() {
    return win.running;
}

// Looked up by name by the leak checker of a sanitizer build: SDL starts D-Bus, whose
// connection data lives until the process ends by design.
extern "C" const char* __lsan_default_suppressions() { // NOLINT(bugprone-reserved-identifier)
    return "leak:libdbus-1.so\n";
}
extern "C" const char* __lsan_default_options() { // NOLINT(bugprone-reserved-identifier)
    return "print_suppressions=0";
}

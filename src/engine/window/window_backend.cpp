#include "engine/window/window_backend.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "engine/window/sdl_library.h"
#include "engine/window/window_keys.h"
#include "engine/window/window_pad.h"
#include "engine/window/window_x11.h"
#include "session/printable.h"

namespace {

constexpr char WINDOW_TITLE[] = "Sparkbunnies";
// One whole cell grid: any smaller and the nearest-neighbour shrink drops pixel rows of the
// glyphs (the title box loses its bottom edge).
constexpr int MIN_WINDOW_WIDTH = PICTURE_WIDTH;
constexpr int MIN_WINDOW_HEIGHT = PICTURE_HEIGHT;
constexpr int PIXEL_BYTES = 4;
// The window's icon: a glyph of the game's font, doubled, in one of its colours.
constexpr uint8_t ICON_GLYPH = 2; // a smiling face
constexpr uint8_t ICON_COLOUR = 3;
constexpr int ICON_SCALE = 2;
constexpr int ICON_SIZE = FONT_GLYPH_HEIGHT * ICON_SCALE;
constexpr uint8_t LEFT_BUTTON = 1;
constexpr uint8_t RIGHT_BUTTON = 2;
// Signals that end the game the way closing the window does. A SIGPIPE also comes from writing
// to an X server that has gone, which Xlib then reports as a lost connection.
constexpr int QUIT_SIGNALS[] = {SIGHUP, SIGQUIT, SIGPIPE, SIGINT, SIGTERM};
constexpr size_t QUIT_SIGNAL_COUNT = std::size(QUIT_SIGNALS);
// Changed cells up to this many bytes go to X as plain image requests, with no round trip;
// more (a whole picture, a scene drawn anew) through SDL's shared memory, which spares copying
// them through the connection but waits for the server after each update.
constexpr size_t PUT_LIMIT_BYTES = size_t(256) * 1024;
// SDL reads an attached pad only when pumped, and its device gives the wait nothing to poll,
// so with a pad the wait wakes once a pass: a press read sooner would wait for the pass's tick
// anyway, and in play the frame timer wakes the loop that often already.
constexpr int PAD_POLL_MS = int(SLEEP_MS);
// Where pads appear: a change there wakes the wait, so that SDL looks for a new pad without
// being pumped while none comes. The node appears before the system has set it up for SDL to
// open, so SDL is pumped a while longer after each change.
constexpr char INPUT_DEVICES[] = "/dev/input";
constexpr uint32_t HOTPLUG_SETTLE_MS = 2000;
constexpr int HOTPLUG_POLL_MS = 100;

struct Window {
    bool running;
    bool sdl_started;
    bool fullscreen;
    bool minimised;
    bool hidden;
    bool picture_pending; // cells changed that the window does not show yet
    bool redraw_all;      // the whole window is drawn again: a new size, an exposure
    bool x_ready;         // the X connection has bytes that SDL has not read yet
    uint32_t start_ticks;
    const SdlLibrary* sdl;
    SDL_Window* window;
    SDL_Surface* picture_surface; // the cell renderer's pixels, the source of every blit
    PictureRect picture;
    SDL_Rect usable;      // the display's usable area when the window opened
    int32_t opened_scale; // the scale it opened at
    bool frame_fitted;    // the window manager's frame has been seen and made room for
    int32_t real_width;   // the window's size as the X server has it; 0: as SDL has it
    int32_t real_height;
    // The window surface in pixels and the window in SDL's coordinates, which differ where the
    // desktop scales windows (SDL_WINDOW_ALLOW_HIGHDPI): mouse positions come in the latter.
    int32_t pixel_width, pixel_height;
    int32_t point_width, point_height;
    // Per row, the cells drawn since the window last showed them; first -1: none.
    std::array<CellSpan, SCREEN_HEIGHT> dirty;
    WindowKeyState keys;
    Pads pads;
    int hotplug_fd;           // an inotify of INPUT_DEVICES; -1 without one
    uint32_t hotplug_settles; // SDL_GetTicks until which SDL is pumped for a new pad; 0: none
    WindowStats stats;
    bool caught[QUIT_SIGNAL_COUNT];
    struct sigaction previous[QUIT_SIGNAL_COUNT];
};

Window win;
// Outside Window: a megabyte of pixels stays out of the way of the rest.
CellRenderer cells;

volatile sig_atomic_t quit_requested = 0;
// SDL's SIGTERM handler when it has one: it turns the signal into a quit event at its next
// pump, which also ends SDL's own wait (the one of a driver without a connection to wait on).
void (*volatile sdl_term_handler)(int) = nullptr;
// A descriptor of the game's own that ends the wait (wake_on), -1 for none; poll skips a -1.
int game_wake_fd = -1;
// The write end of a pipe that a quit signal writes to, so that a wait on the X connection
// ends even when the signal comes just before the wait begins; -1 without one.
volatile int wake_write = -1;
int wake_read = -1;

void on_quit_signal(int) {
    const int saved = errno;
    quit_requested = 1;
    const char byte = 0;
    if (wake_write >= 0 && write(wake_write, &byte, 1) < 0) {
        // A full pipe already wakes the wait.
    }
    if (sdl_term_handler)
        sdl_term_handler(SIGTERM);
    errno = saved;
}

void install_quit_signals() {
    struct sigaction term {};
    sdl_term_handler = nullptr;
    if (sigaction(SIGTERM, nullptr, &term) == 0 && !(term.sa_flags & SA_SIGINFO) &&
        term.sa_handler != SIG_DFL && term.sa_handler != SIG_IGN)
        sdl_term_handler = term.sa_handler;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wake_read = fds[0];
        wake_write = fds[1];
    }
    struct sigaction sa {};
    sa.sa_handler = on_quit_signal;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < QUIT_SIGNAL_COUNT; ++i)
        win.caught[i] = sigaction(QUIT_SIGNALS[i], &sa, &win.previous[i]) == 0;
}

void restore_quit_signals() {
    for (size_t i = 0; i < QUIT_SIGNAL_COUNT; ++i)
        if (win.caught[i])
            sigaction(QUIT_SIGNALS[i], &win.previous[i], nullptr);
    std::fill(std::begin(win.caught), std::end(win.caught), false);
    sdl_term_handler = nullptr;
    if (wake_read >= 0) {
        const int w = wake_write;
        wake_write = -1;
        close(w);
        close(wake_read);
        wake_read = -1;
    }
}

void drain_wake_pipe() {
    char buf[64];
    while (wake_read >= 0 && read(wake_read, buf, sizeof buf) > 0) {
    }
}

const char* display_drivers(const char* x_display, const char* wayland_display) {
    const bool x11 = x_display && x_display[0], wayland = wayland_display && wayland_display[0];
    if (x11 && wayland)
        return "x11,wayland";
    return wayland ? "wayland" : "x11";
}

uint32_t clock_ms() {
    return win.sdl->SDL_GetTicks() - win.start_ticks;
}

bool paused() {
    return win.minimised || win.hidden;
}

void clear_dirty() {
    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y)
        win.dirty[size_t(y)] = CellSpan{y, -1, -1};
}

// Pads come and go as SDL's game controllers; without that subsystem (or without a place to
// watch) the window plays on with the keyboard alone.
void start_pads() {
    win.hotplug_fd = -1;
    if (win.sdl->SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        return;
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return;
    if (inotify_add_watch(fd, INPUT_DEVICES, IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_TO) < 0) {
        close(fd);
        return;
    }
    win.hotplug_fd = fd;
}

void stop_pads() {
    for (PadHold& p : win.pads.pad)
        if (p.used) {
            if (SDL_GameController* c = win.sdl->SDL_GameControllerFromInstanceID(p.id))
                win.sdl->SDL_GameControllerClose(c);
            p.used = false;
        }
    if (win.hotplug_fd >= 0)
        close(win.hotplug_fd);
    win.hotplug_fd = -1;
}

// The devices changed: drained, and SDL pumped for a while to find what came.
void hotplug_woke() {
    char buf[4096];
    while (read(win.hotplug_fd, buf, sizeof buf) > 0) {
    }
    win.hotplug_settles = (win.sdl->SDL_GetTicks() + HOTPLUG_SETTLE_MS) | 1;
}

bool hotplug_settling() {
    if (win.hotplug_settles && int32_t(win.hotplug_settles - win.sdl->SDL_GetTicks()) <= 0)
        win.hotplug_settles = 0;
    return win.hotplug_settles != 0;
}

void tear_down() {
    const SdlLibrary* sdl = win.sdl;
    if (!sdl)
        return;
    if (win.picture_surface)
        sdl->SDL_FreeSurface(win.picture_surface);
    win.picture_surface = nullptr;
    restore_quit_signals();
    stop_pads();
    if (x11_lost()) {
        // The display or the window is gone. SDL's goodbyes to it (its second connection's
        // wake-ups to the gone window) would surface as errors while it closes, after it has
        // given Xlib's exit(1) handler back: left alone, the process ends cleanly.
        win.window = nullptr;
        win.sdl_started = false;
        return;
    }
    if (win.window)
        sdl->SDL_DestroyWindow(win.window);
    win.window = nullptr;
    x11_detach();
    if (win.sdl_started)
        sdl->SDL_Quit();
    win.sdl_started = false;
}

bool init_failed() {
    // Read before tear-down, which may set an error of its own.
    std::fprintf(stderr, "sparkbunnies: cannot open a window: %s\n", win.sdl->SDL_GetError());
    tear_down();
    return false;
}

// The window's size as the X server has it, which SDL may not know: full screen without a
// window manager makes SDL believe in a size the window never got.
void ask_real_size() {
    int w = 0, h = 0;
    const bool known = x11_window_size(w, h);
    win.real_width = known ? w : 0;
    win.real_height = known ? h : 0;
}

// Copies `from` of the cell picture, scaled, into `to` of the window surface.
bool blit(SDL_Surface* surface, const SDL_Rect& from, SDL_Rect to) {
    SDL_Rect source = from;
    return win.sdl->SDL_UpperBlitScaled(win.picture_surface, &source, surface, &to) == 0;
}

// Hands rectangles of the window surface to the display: a few changed cells straight to X,
// without the round trip SDL makes after every update; more through SDL.
bool update_rects(SDL_Surface* surface, const SDL_Rect* rects, int count) {
    size_t bytes = 0;
    for (int i = 0; i < count; ++i)
        bytes += size_t(rects[i].w) * size_t(rects[i].h) * size_t(surface->format->BytesPerPixel);
    if (bytes <= PUT_LIMIT_BYTES && x11_put(surface, rects, count))
        return true;
    return win.sdl->SDL_UpdateWindowSurfaceRects(win.window, rects, count) == 0;
}

// Draws what changed into the window surface and hands just those rectangles to the display:
// the CPU copies a few cells a frame, and nothing of a GPU renderer is started.
void show_picture() {
    if (!win.window || !cells.valid || paused())
        return;
    SDL_Surface* surface = win.sdl->SDL_GetWindowSurface(win.window);
    if (!surface)
        return;
    int32_t w = surface->w, h = surface->h;
    win.pixel_width = w;
    win.pixel_height = h;
    win.sdl->SDL_GetWindowSize(win.window, &win.point_width, &win.point_height);
    if (win.real_width > 0) {
        w = std::min(w, win.real_width);
        h = std::min(h, win.real_height);
    }
    const PictureRect fit = fit_picture(w, h);
    if (!(fit == win.picture))
        win.redraw_all = true;
    win.picture = fit;
    const SDL_Rect whole{0, 0, PICTURE_WIDTH, PICTURE_HEIGHT};
    const SDL_Rect placed{fit.x, fit.y, fit.width, fit.height};
    const int32_t scale = fit.width % PICTURE_WIDTH == 0 ? fit.width / PICTURE_WIDTH : 0;
    bool drawn = true;
    if (win.redraw_all || scale == 0) {
        // A picture shrunk by a fraction is drawn whole, so no rounding seams between spans.
        if (win.redraw_all)
            win.sdl->SDL_FillRect(surface, nullptr, 0);
        drawn = blit(surface, whole, placed);
        for (const CellSpan& s : win.dirty)
            if (s.first >= 0) {
                ++win.stats.spans_uploaded;
                win.stats.cells_uploaded += uint64_t(s.last - s.first + 1);
            }
        if (win.redraw_all)
            drawn = win.sdl->SDL_UpdateWindowSurface(win.window) == 0 && drawn;
        else
            drawn = update_rects(surface, &placed, 1) && drawn;
    } else {
        std::array<SDL_Rect, SCREEN_HEIGHT> rects{};
        int n = 0;
        for (const CellSpan& s : win.dirty) {
            if (s.first < 0)
                continue;
            const SDL_Rect from{s.first * FONT_GLYPH_WIDTH, s.row * FONT_GLYPH_HEIGHT,
                                (s.last - s.first + 1) * FONT_GLYPH_WIDTH, FONT_GLYPH_HEIGHT};
            const SDL_Rect to{fit.x + from.x * scale, fit.y + from.y * scale, from.w * scale,
                              from.h * scale};
            drawn = blit(surface, from, to) && drawn;
            rects[size_t(n++)] = to;
            ++win.stats.spans_uploaded;
            win.stats.cells_uploaded += uint64_t(s.last - s.first + 1);
        }
        if (n > 0)
            drawn = update_rects(surface, rects.data(), n) && drawn;
    }
    clear_dirty();
    // After a failed copy the window no longer shows what the renderer remembers: the next
    // picture is drawn whole.
    win.redraw_all = !drawn;
    ++win.stats.presents;
}

// A desktop without the icon still shows the window, so a failure here changes nothing.
void set_icon() {
    SDL_Surface* icon = win.sdl->SDL_CreateRGBSurfaceWithFormat(0, ICON_SIZE, ICON_SIZE, 32,
                                                                SDL_PIXELFORMAT_ARGB8888);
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
    win.sdl->SDL_SetWindowIcon(win.window, icon);
    win.sdl->SDL_FreeSurface(icon);
}

// Once the window manager has framed the window, the frame too must fit the usable area (the
// title bar would push the bottom row off the screen); then centred in that area. The frame is
// known only some events after the window shows, so this is asked again until one is seen.
void fit_frame() {
    WindowBorders b{};
    if (win.frame_fitted ||
        win.sdl->SDL_GetWindowBordersSize(win.window, &b.top, &b.left, &b.bottom, &b.right) != 0 ||
        b.top + b.left + b.bottom + b.right == 0)
        return;
    win.frame_fitted = true;
    const SDL_Rect& area = win.usable;
    const int32_t scale = std::min(win.opened_scale, opening_scale(area.w, area.h, b));
    if (scale < win.opened_scale)
        win.sdl->SDL_SetWindowSize(win.window, PICTURE_WIDTH * scale, PICTURE_HEIGHT * scale);
    const int32_t outer_w = PICTURE_WIDTH * scale + b.left + b.right;
    const int32_t outer_h = PICTURE_HEIGHT * scale + b.top + b.bottom;
    win.sdl->SDL_SetWindowPosition(win.window,
                                   area.x + std::max(0, (area.w - outer_w) / 2) + b.left,
                                   area.y + std::max(0, (area.h - outer_h) / 2) + b.top);
}

// Drawn once the batch of events is read: a new size or an exposure comes as several events.
void redraw_later() {
    ask_real_size();
    win.redraw_all = true;
    win.picture_pending = true;
}

void toggle_fullscreen() {
    const Uint32 mode = win.fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (win.sdl->SDL_SetWindowFullscreen(win.window, mode) == 0)
        win.fullscreen = !win.fullscreen;
    redraw_later();
}

void cancel_keys(Engine* engine) {
    engine_cancel_keys(engine);
    pads_keys_cancelled(win.pads);
}

void pad_keys(Engine* engine, const InputEvent* events, int count) {
    for (int i = 0; i < count; ++i)
        engine_game_key(engine, events[i]);
}

void pad_opened(int device_index) {
    if (!win.sdl->SDL_IsGameController(device_index))
        return;
    SDL_GameController* c = win.sdl->SDL_GameControllerOpen(device_index);
    if (!c)
        return;
    const SDL_JoystickID id =
        win.sdl->SDL_JoystickInstanceID(win.sdl->SDL_GameControllerGetJoystick(c));
    // Opened twice (SDL announces the pads it finds at start), the second handle goes back.
    if (id < 0 || !pad_added(win.pads, id))
        win.sdl->SDL_GameControllerClose(c);
}

void pad_closed(Engine* engine, SDL_JoystickID id) {
    InputEvent out[PAD_RELEASES_MAX];
    pad_keys(engine, out, pad_removed(win.pads, id, out));
    if (SDL_GameController* c = win.sdl->SDL_GameControllerFromInstanceID(id))
        win.sdl->SDL_GameControllerClose(c);
}

void window_event(Engine* engine, const SDL_WindowEvent& e) {
    if (!win.fullscreen)
        fit_frame();
    const bool was_paused = paused();
    switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_LOST:
        cancel_keys(engine);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        win.minimised = true;
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        win.minimised = false;
        break;
    case SDL_WINDOWEVENT_HIDDEN:
        win.hidden = true;
        break;
    case SDL_WINDOWEVENT_SHOWN:
        win.hidden = false;
        break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        break;
    default:
        return;
    }
    // As the terminal does while it is too small: nobody sees the game, so it stands still,
    // and a key held when the window went away is let go.
    if (paused() && !was_paused)
        cancel_keys(engine);
    if (e.event != SDL_WINDOWEVENT_FOCUS_LOST)
        redraw_later();
}

bool handle_event(Engine* engine, const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        win.running = false;
        return false;
    case SDL_WINDOWEVENT:
        window_event(engine, e.window);
        return false;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const WindowKey key = map_window_key(win.keys, e.key, engine->key_map);
        switch (key.kind) {
        case WindowKeyKind::KEY:
            engine_input(engine, key.event);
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
    case SDL_CONTROLLERDEVICEADDED:
        pad_opened(e.cdevice.which);
        return false;
    case SDL_CONTROLLERDEVICEREMOVED:
        pad_closed(engine, e.cdevice.which);
        return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        InputEvent out[PAD_EVENTS_MAX];
        const int n = pad_button(win.pads, e.cbutton.which, e.cbutton.button,
                                 e.cbutton.state == SDL_PRESSED, out);
        pad_keys(engine, out, n);
        return n > 0;
    }
    case SDL_CONTROLLERAXISMOTION: {
        InputEvent out[PAD_EVENTS_MAX];
        const int n = pad_axis(win.pads, e.caxis.which, e.caxis.axis, e.caxis.value, out);
        pad_keys(engine, out, n);
        return n > 0;
    }
    case SDL_MOUSEMOTION: {
        int32_t cx = 0, cy = 0;
        if (!cell_at_pixel(
                win.picture, points_to_pixels(e.motion.x, win.point_width, win.pixel_width),
                points_to_pixels(e.motion.y, win.point_height, win.pixel_height), cx, cy))
            return false;
        engine_input(engine, mouse_move_event(cx, cy));
        return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const Uint32 held = win.sdl->SDL_GetMouseState(nullptr, nullptr);
        uint8_t buttons = 0;
        if (held & SDL_BUTTON_LMASK)
            buttons |= LEFT_BUTTON;
        if (held & SDL_BUTTON_RMASK)
            buttons |= RIGHT_BUTTON;
        engine_input(engine, mouse_buttons_event(buttons));
        return true;
    }
    default:
        return false;
    }
}

// Shown by the pump and the wait rather than in present: present runs inside the frame tick,
// before the tick arms the next one, so a slow display would push every frame late and slow
// the game down.
void show_pending_picture() {
    if (!win.picture_pending || paused())
        return;
    win.picture_pending = false;
    show_picture();
}

bool running() {
    return win.running && !quit_requested && !x11_lost();
}

// On X, SDL's pump has something to do only when the connection has brought bytes or Xlib holds
// events already read, or when a focus change is due: otherwise it would only ask the
// connection, several empty reads a pass. Without X it is always pumped.
// A pad attached, or one perhaps on its way, is read only by pumping.
bool sdl_has_news() {
    return x11_connection() < 0 || win.x_ready || x11_events_queued() || x11_pump_due_in() == 0 ||
           pad_count(win.pads) > 0 || hotplug_settling();
}

// At most one batch per call, so a flood of events cannot hold the timers off: the loop calls
// again while its pass lasts. Read with SDL_PeepEvents, not SDL_PollEvent: a wait leaves SDL's
// end-of-poll marker in the queue ahead of what wakes it, and SDL_PollEvent would stop there,
// leaving a key or a close for after the next frame tick.
bool pump(Engine* engine) {
    bool dispatched = false;
    SDL_Event e;
    if (sdl_has_news()) {
        win.x_ready = false;
        win.sdl->SDL_PumpEvents();
        x11_pumped();
    }
    for (int i = 0;
         i < INPUT_BATCH && running() &&
         win.sdl->SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1;
         ++i)
        dispatched = handle_event(engine, e) || dispatched;
    if (!running())
        win.running = false;
    show_pending_picture();
    return dispatched;
}

// A picture drawn after a batch of input is shown before the wait, which may last until the
// next event: the tick that would otherwise show it may not come while the game is idle. A
// paused window waits for its next event, however long: nothing else can end the pause.
void wait(uint32_t ms) {
    show_pending_picture();
    const bool forever = ms == WAIT_FOREVER || paused();
    const int connection = x11_connection();
    if (connection < 0 && pad_count(win.pads) > 0) {
        // SDL's own wait turns into naps of a millisecond while a pad is attached: a nap of a
        // pass instead, after which the pump reads the pad and the display alike.
        win.sdl->SDL_Delay(uint32_t(forever ? PAD_POLL_MS : std::min(int(ms), PAD_POLL_MS)));
        return;
    }
    if (connection < 0) {
        if (forever)
            win.sdl->SDL_WaitEvent(nullptr);
        else
            win.sdl->SDL_WaitEventTimeout(nullptr, int(ms));
        return;
    }
    // One poll of the connection (and of the signals' pipe) instead of SDL's wait, which reads
    // the connection again and again and, woken, sends itself a message through the server.
    if (win.x_ready || x11_events_queued() || !running() ||
        win.sdl->SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT))
        return;
    int timeout = forever ? -1 : int(ms);
    const auto sooner = [&timeout](int due) {
        if (due >= 0 && (timeout < 0 || due < timeout))
            timeout = due;
    };
    sooner(x11_pump_due_in());
    if (pad_count(win.pads) > 0)
        sooner(PAD_POLL_MS);
    else if (hotplug_settling())
        sooner(HOTPLUG_POLL_MS);
    x11_flush();
    pollfd fds[4] = {{connection, POLLIN, 0},
                     {wake_read, POLLIN, 0},
                     {game_wake_fd, POLLIN, 0},
                     {win.hotplug_fd, POLLIN, 0}};
    if (poll(fds, 4, timeout) <= 0)
        return;
    if (fds[0].revents)
        win.x_ready = true;
    if (fds[1].revents)
        drain_wake_pipe();
    if (fds[3].revents)
        hotplug_woke();
}

// Only the wait on the X connection can wait on a descriptor of the game's too; SDL's own cannot.
bool wake_on(int descriptor) {
    game_wake_fd = descriptor;
    return x11_connection() >= 0;
}

bool timers_held() {
    return paused();
}

void fatal_restore() {
    tear_down();
}

bool w_init(Engine*, int32_t width, int32_t height) {
    std::string why;
    const SdlLibrary* sdl = sdl_library(why);
    if (!sdl) {
        std::fprintf(stderr, "sparkbunnies: %s\n", why.c_str());
        return false;
    }
    win = Window{};
    win.sdl = sdl;
    win.running = true;
    win.redraw_all = true;
    win.hotplug_fd = -1;
    quit_requested = 0;
    clear_dirty();
    renderer_invalidate(cells);
    // Left to itself SDL falls back to an invisible offscreen window where no display answers,
    // and the game would run unseen; only a real display will do, unless SDL_VIDEODRIVER
    // (which outranks this hint) asks for another driver.
    sdl->SDL_SetHint(SDL_HINT_VIDEODRIVER,
                     display_drivers(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY")));
    // The window surface as X shared memory, drawn by the CPU. Left to itself SDL may back it
    // with an OpenGL texture, which starts Mesa (and without a GPU its rasteriser's threads,
    // one a core) for an 80 by 25 text screen.
    sdl->SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (sdl->SDL_Init(SDL_INIT_VIDEO) != 0)
        return init_failed();
    win.sdl_started = true;
    win.start_ticks = sdl->SDL_GetTicks();
    start_pads();

    SDL_Rect area{0, 0, width * FONT_GLYPH_WIDTH, height * FONT_GLYPH_HEIGHT};
    if (sdl->SDL_GetDisplayUsableBounds(0, &area) != 0)
        sdl->SDL_GetDisplayBounds(0, &area);
    const int32_t scale = opening_scale(area.w, area.h);
    win.usable = area;
    win.opened_scale = scale;
    win.window =
        sdl->SDL_CreateWindow(WINDOW_TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              width * FONT_GLYPH_WIDTH * scale, height * FONT_GLYPH_HEIGHT * scale,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!win.window)
        return init_failed();
    sdl->SDL_SetWindowMinimumSize(win.window, MIN_WINDOW_WIDTH, MIN_WINDOW_HEIGHT);
    set_icon();
    win.picture_surface = sdl->SDL_CreateRGBSurfaceWithFormatFrom(
        cells.pixels.data(), PICTURE_WIDTH, PICTURE_HEIGHT, 32, PICTURE_WIDTH * PIXEL_BYTES,
        SDL_PIXELFORMAT_ARGB8888);
    if (!win.picture_surface)
        return init_failed();
    sdl->SDL_SetSurfaceBlendMode(win.picture_surface, SDL_BLENDMODE_NONE);
    sdl->SDL_ShowWindow(win.window);
    fit_frame();
    // Keys come as presses and releases; typed text is not wanted (and no input method).
    sdl->SDL_StopTextInput();
    x11_attach(*sdl, win.window);
    ask_real_size();
    install_quit_signals();
    set_fatal_hook(fatal_restore);
    return true;
}

void w_shutdown(Engine*) {
    tear_down();
    set_fatal_hook(nullptr);
}

void w_present(Engine* engine) {
    if (!win.window || !engine->screen.cells)
        return;
    // A timer late by a whole frame fires again before the loop pumps (a replay at "max"
    // always is): the picture still waiting is shown first, so that no presented screen is
    // skipped.
    show_pending_picture();
    const int spans = render_cells(cells, engine->screen);
    for (int i = 0; i < spans; ++i) {
        const CellSpan& s = cells.spans[size_t(i)];
        CellSpan& d = win.dirty[size_t(s.row)];
        d.first = d.first < 0 ? s.first : std::min(d.first, s.first);
        d.last = std::max(d.last, s.last);
    }
    if (spans > 0)
        win.picture_pending = true;
}

// The window's title is the line of status, escaped and bounded; none gives the game's name back.
void w_show_status(const char* text) {
    if (!win.window)
        return;
    const std::string line = printable_status(text);
    win.sdl->SDL_SetWindowTitle(win.window, line.empty() ? WINDOW_TITLE : line.c_str());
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
    .show_status = w_show_status,
    .wake_on = wake_on,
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
    if (!win.window)
        return false;
    SDL_Surface* surface = win.sdl->SDL_GetWindowSurface(win.window);
    if (!surface || (surface->format->format != SDL_PIXELFORMAT_RGB888 &&
                     surface->format->format != SDL_PIXELFORMAT_ARGB8888))
        return false;
    width = surface->w;
    height = surface->h;
    pixels.assign(size_t(width) * size_t(height), 0);
    for (int32_t y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(
            static_cast<const uint8_t*>(surface->pixels) + size_t(y) * size_t(surface->pitch));
        for (int32_t x = 0; x < width; ++x)
            pixels[size_t(y) * size_t(width) + size_t(x)] = row[x] | 0xff000000u;
    }
    return true;
}

bool window_pump(Engine* engine) {
    return pump(engine);
}

bool window_running() {
    return win.running;
}

bool window_paused() {
    return paused();
}

SDL_Window* window_sdl_window() {
    return win.window;
}

// Looked up by name by the leak checker of a sanitizer build: SDL starts D-Bus, whose
// connection data lives until the process ends by design.
extern "C" const char* __lsan_default_suppressions() { // NOLINT(bugprone-reserved-identifier)
    return "leak:libdbus-1.so\n";
}
extern "C" const char* __lsan_default_options() { // NOLINT(bugprone-reserved-identifier)
    return "print_suppressions=0";
}

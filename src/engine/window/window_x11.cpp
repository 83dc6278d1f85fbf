#include "engine/window/window_x11.h"

#include <algorithm>
#include <cstdint>

#include <SDL_syswm.h>
// For the output buffer of a display, which a flush would otherwise have to look at.
#include <X11/Xlibint.h>
// Xlibint.h's own min and max would stand in for std::min and std::max.
#undef min
#undef max
#include <dlfcn.h>

namespace {

// SDL holds a change of focus back for 200 ms (window managers bounce it) and reports it from
// the first pump after that; a little more, so that pump is late enough.
constexpr uint32_t FOCUS_SETTLE_MS = 210;
// Every 32-bit pixel format the window surface can have on a true-colour visual.
constexpr int PUT_BITS_PER_PIXEL = 32;

// Xlib's functions, found in the copy SDL has already loaded: nothing more is linked or loaded.
struct Xlib {
    XErrorHandler (*XSetErrorHandler)(XErrorHandler);
    XIOErrorHandler (*XSetIOErrorHandler)(XIOErrorHandler);
    void (*XSetIOErrorExitHandler)(Display*, XIOErrorExitHandler, void*);
    int (*XSync)(Display*, Bool);
    int (*XFlush)(Display*);
    int (*XConnectionNumber)(Display*);
    int (*XEventsQueued)(Display*, int);
    Status (*XGetGeometry)(Display*, Drawable, Window*, int*, int*, unsigned*, unsigned*, unsigned*,
                           unsigned*);
    Status (*XGetWindowAttributes)(Display*, Window, XWindowAttributes*);
    Status (*XInitImage)(XImage*);
    GC (*XCreateGC)(Display*, Drawable, unsigned long, XGCValues*);
    int (*XFreeGC)(Display*, GC);
    int (*XPutImage)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned);
};

struct Watch {
    bool attached;
    const SdlLibrary* sdl;
    Xlib x;
    Display* display;
    ::Window window;
    XErrorHandler previous_error;
    XIOErrorHandler previous_io_error;
    // The window's pixel layout, for putting the surface's pixels without SDL; null gc: not
    // to be done.
    GC gc;
    Visual* visual;
    int depth;
    // SDL's clock reading from which it reports the last change of focus; 0: none pending.
    uint32_t focus_due;
};

Watch watch;
bool lost = false;

// SDL's wait for an event would go on polling a dead connection for ever: a quit event ends
// it. Called from inside SDL's pump, where SDL itself queues events.
void mark_lost() {
    if (lost)
        return;
    lost = true;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    watch.sdl->SDL_PushEvent(&quit);
}

template <typename F> bool find(void* lib, const char* name, F& f) {
    f = reinterpret_cast<F>(dlsym(lib, name));
    return f != nullptr;
}

// An error about our window means someone destroyed it; others go to SDL's handler.
int on_error(Display* display, XErrorEvent* e) {
    if (e->resourceid == watch.window || lost) {
        mark_lost();
        return 0;
    }
    return watch.previous_error ? watch.previous_error(display, e) : 0;
}

// Xlib's default prints a message; the connection is simply gone, like a closed terminal.
int on_io_error(Display*) {
    mark_lost();
    return 0;
}

// Returning instead of exiting leaves the display dead: every later call on it does nothing.
void on_io_exit(Display*, void*) {
    mark_lost();
}

// Raw X events reach this as SDL reads them, and go no further: queued, each would be copied
// into SDL's queue for nobody, and one queued while SDL waits makes SDL send itself a wake-up
// through the server, which comes back as another raw event.
int raw_event_filter(void*, SDL_Event* event) {
    if (event->type != SDL_SYSWMEVENT)
        return 1;
    const SDL_SysWMmsg* msg = event->syswm.msg;
    if (!watch.attached || !msg || msg->subsystem != SDL_SYSWM_X11)
        return 0;
    const XEvent& e = msg->msg.x11.event;
    if (e.type == DestroyNotify && e.xdestroywindow.window == watch.window)
        mark_lost();
    if ((e.type == FocusIn || e.type == FocusOut) && e.xfocus.window == watch.window)
        watch.focus_due = watch.sdl->SDL_GetTicks() + FOCUS_SETTLE_MS;
    return 0;
}

// The graphics context and pixel layout for x11_put; without them SDL shows every picture. A
// direct-colour visual (Xvfb's) takes the same pixel values as a true-colour one: SDL writes
// them by the visual's masks either way.
void prepare_put() {
    XWindowAttributes a{};
    if (!watch.x.XGetWindowAttributes(watch.display, watch.window, &a) || !a.visual ||
        (a.visual->c_class != TrueColor && a.visual->c_class != DirectColor))
        return;
    watch.visual = a.visual;
    watch.depth = a.depth;
    watch.gc = watch.x.XCreateGC(watch.display, watch.window, 0, nullptr);
}

} // namespace

void x11_attach(const SdlLibrary& sdl, SDL_Window* window) {
    watch = Watch{};
    watch.sdl = &sdl;
    lost = false;
    SDL_SysWMinfo info{};
    SDL_VERSION(&info.version);
    if (!sdl.SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!lib)
        return;
    Xlib& x = watch.x;
    // Xlib before 1.7 has no exit handler: its IO error then still ends the process.
    const bool ok = find(lib, "XSetErrorHandler", x.XSetErrorHandler) &&
                    find(lib, "XSetIOErrorHandler", x.XSetIOErrorHandler) &&
                    find(lib, "XSetIOErrorExitHandler", x.XSetIOErrorExitHandler) &&
                    find(lib, "XSync", x.XSync) && find(lib, "XFlush", x.XFlush) &&
                    find(lib, "XConnectionNumber", x.XConnectionNumber) &&
                    find(lib, "XEventsQueued", x.XEventsQueued) &&
                    find(lib, "XGetGeometry", x.XGetGeometry) &&
                    find(lib, "XGetWindowAttributes", x.XGetWindowAttributes) &&
                    find(lib, "XInitImage", x.XInitImage) && find(lib, "XCreateGC", x.XCreateGC) &&
                    find(lib, "XFreeGC", x.XFreeGC) && find(lib, "XPutImage", x.XPutImage);
    dlclose(lib); // SDL keeps it loaded
    if (!ok)
        return;
    watch.display = info.info.x11.display;
    watch.window = info.info.x11.window;
    watch.previous_error = x.XSetErrorHandler(on_error);
    watch.previous_io_error = x.XSetIOErrorHandler(on_io_error);
    x.XSetIOErrorExitHandler(watch.display, on_io_exit, nullptr);
    // The DestroyNotify of a window destroyed from outside, and the focus changes, come as raw
    // X events.
    sdl.SDL_SetEventFilter(raw_event_filter, nullptr);
    sdl.SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    watch.attached = true;
    prepare_put();
}

bool x11_lost() {
    return lost;
}

bool x11_window_size(int& width, int& height) {
    if (!watch.attached || lost)
        return false;
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    if (!watch.x.XGetGeometry(watch.display, watch.window, &root, &x, &y, &w, &h, &border,
                              &depth) ||
        lost)
        return false;
    width = int(w);
    height = int(h);
    return true;
}

int x11_connection() {
    return watch.attached && !lost ? watch.x.XConnectionNumber(watch.display) : -1;
}

bool x11_events_queued() {
    return watch.attached && !lost && watch.x.XEventsQueued(watch.display, QueuedAlready) > 0;
}

// Xlib's flush also reads the connection for events, two empty reads when nothing has come:
// only when requests wait to go out.
void x11_flush() {
    if (watch.attached && !lost && watch.display->bufptr != watch.display->buffer)
        watch.x.XFlush(watch.display);
}

int x11_pump_due_in() {
    if (!watch.focus_due)
        return -1;
    const int32_t left = int32_t(watch.focus_due - watch.sdl->SDL_GetTicks());
    return left > 0 ? int(left) : 0;
}

// Once SDL has been pumped at or after the due time, the focus change is reported.
void x11_pumped() {
    if (watch.focus_due && x11_pump_due_in() == 0)
        watch.focus_due = 0;
}

// Xlib copies the pixels into its requests (splitting a large one), so the surface may be drawn
// again at once: no shared memory to wait for, and so no round trip to the server. An error
// about the window (destroyed from outside) comes back as any other.
bool x11_put(const SDL_Surface* surface, const SDL_Rect* rects, int count) {
    if (!watch.attached || lost || !watch.gc || !surface || !surface->pixels)
        return false;

    const SDL_PixelFormat* f = surface->format;
    if (f->BitsPerPixel > PUT_BITS_PER_PIXEL || f->BytesPerPixel * 8 != PUT_BITS_PER_PIXEL ||
        f->Rmask != watch.visual->red_mask || f->Gmask != watch.visual->green_mask ||
        f->Bmask != watch.visual->blue_mask)
        return false;
    XImage image{};
    image.width = surface->w;
    image.height = surface->h;
    image.format = ZPixmap;
    image.data = static_cast<char*>(surface->pixels);
    // The pixels are 32-bit words in this machine's order; Xlib swaps them for the server.
    const uint16_t probe = 1;
    image.byte_order = *reinterpret_cast<const uint8_t*>(&probe) ? LSBFirst : MSBFirst;
    image.bitmap_unit = PUT_BITS_PER_PIXEL;
    image.bitmap_bit_order = image.byte_order;
    image.bitmap_pad = PUT_BITS_PER_PIXEL;
    image.depth = watch.depth;
    image.bytes_per_line = surface->pitch;
    image.bits_per_pixel = PUT_BITS_PER_PIXEL;
    image.red_mask = f->Rmask;
    image.green_mask = f->Gmask;
    image.blue_mask = f->Bmask;
    if (!watch.x.XInitImage(&image))
        return false;
    for (int i = 0; i < count; ++i) {
        const SDL_Rect& r = rects[i];
        const int x = std::max(0, r.x), y = std::max(0, r.y);
        const int w = std::min(r.x + r.w, surface->w) - x, h = std::min(r.y + r.h, surface->h) - y;
        if (w > 0 && h > 0)
            watch.x.XPutImage(watch.display, watch.window, watch.gc, &image, x, y, x, y,
                              unsigned(w), unsigned(h));
    }
    watch.x.XFlush(watch.display);
    return !lost;
}

void x11_detach() {
    if (!watch.attached)
        return;
    watch.sdl->SDL_SetEventFilter(nullptr, nullptr);
    if (watch.gc)
        watch.x.XFreeGC(watch.display, watch.gc);
    watch.gc = nullptr;
    watch.x.XSync(watch.display, False);
    watch.x.XSetErrorHandler(watch.previous_error);
    watch.x.XSetIOErrorHandler(watch.previous_io_error);
    watch.attached = false;
}

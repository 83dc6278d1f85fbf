#include "engine/window/window_x11.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

namespace {

// Xlib's functions, found in the copy SDL has already loaded: nothing more is linked or loaded.
struct Xlib {
    XErrorHandler (*XSetErrorHandler)(XErrorHandler);
    XIOErrorHandler (*XSetIOErrorHandler)(XIOErrorHandler);
    void (*XSetIOErrorExitHandler)(Display*, XIOErrorExitHandler, void*);
    int (*XSync)(Display*, Bool);
    Status (*XGetGeometry)(Display*, Drawable, Window*, int*, int*, unsigned*, unsigned*, unsigned*,
                           unsigned*);
};

struct Watch {
    bool attached;
    const SdlLibrary* sdl;
    Xlib x;
    Display* display;
    ::Window window;
    XErrorHandler previous_error;
    XIOErrorHandler previous_io_error;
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
                    find(lib, "XSync", x.XSync) && find(lib, "XGetGeometry", x.XGetGeometry);
    dlclose(lib); // SDL keeps it loaded
    if (!ok)
        return;
    watch.display = info.info.x11.display;
    watch.window = info.info.x11.window;
    watch.previous_error = x.XSetErrorHandler(on_error);
    watch.previous_io_error = x.XSetIOErrorHandler(on_io_error);
    x.XSetIOErrorExitHandler(watch.display, on_io_exit, nullptr);
    // The DestroyNotify of a window destroyed from outside comes as a raw X event.
    sdl.SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    watch.attached = true;
}

void x11_event(const SDL_SysWMmsg* msg) {
    if (!watch.attached || !msg || msg->subsystem != SDL_SYSWM_X11)
        return;
    const XEvent& e = msg->msg.x11.event;
    if (e.type == DestroyNotify && e.xdestroywindow.window == watch.window)
        mark_lost();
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

void x11_detach() {
    if (!watch.attached)
        return;
    watch.x.XSync(watch.display, False);
    watch.x.XSetErrorHandler(watch.previous_error);
    watch.x.XSetIOErrorHandler(watch.previous_io_error);
    watch.attached = false;
}

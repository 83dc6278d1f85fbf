#pragma once
// What SDL does not tell about a window on X, and what it does dearer than needed: the real
// size, the end of the connection or of the window, the connection to wait on, and changed
// cells put to the window without a round trip. A no-op for other video drivers.
#include "engine/window/sdl_library.h"

// Starts watching the window's X connection: a lost server, a killed client or the window
// destroyed from outside then end the game the ordinary way instead of through Xlib's exit(1).
// Raw X events are looked at as SDL reads them and never queued.
void x11_attach(const SdlLibrary& sdl, SDL_Window* window);
// The connection or the window is gone: the game should end.
bool x11_lost();
// The window's size as the X server has it, which SDL may not know (full screen without a
// window manager); false where it cannot be asked.
bool x11_window_size(int& width, int& height);

// The X connection's descriptor, to wait on; -1 without one (another video driver).
int x11_connection();
// Xlib holds events already read from the connection, which a wait on it would not see.
bool x11_events_queued();
// Sends what Xlib has buffered; before a wait, so that nothing drawn waits with it.
void x11_flush();
// SDL reports a change of focus only from a pump some time after X tells it: the milliseconds
// until SDL must be pumped for that, 0 when it is due, -1 when nothing waits.
int x11_pump_due_in();
// Told that SDL has just been pumped.
void x11_pumped();

// Puts the rectangles of the window surface to the window as plain image requests, flushed and
// not waited for: false where they cannot be (no X, a surface laid out unlike the window), and
// the caller shows them through SDL.
bool x11_put(const SDL_Surface* surface, const SDL_Rect* rects, int count);

// Delivers the errors still pending to the game's handler and gives Xlib its own handlers
// back; call after the window is destroyed and before SDL_Quit closes the display. Not once the
// window is lost: then the display must not be touched again.
void x11_detach();

#pragma once
// What SDL does not tell about a window on X: its real size, and the end of the connection or
// of the window. A no-op for other video drivers.
#include "engine/window/sdl_library.h"

struct SDL_SysWMmsg;

// Starts watching the window's X connection: a lost server, a killed client or the window
// destroyed from outside then end the game the ordinary way instead of through Xlib's exit(1).
void x11_attach(const SdlLibrary& sdl, SDL_Window* window);
// Takes the X event SDL passes on (SDL_SYSWMEVENT) for a destroyed window.
void x11_event(const SDL_SysWMmsg* msg);
// The connection or the window is gone: the game should end.
bool x11_lost();
// The window's size as the X server has it, which SDL may not know (full screen without a
// window manager); false where it cannot be asked.
bool x11_window_size(int& width, int& height);
// Delivers the errors still pending to the game's handler and gives Xlib its own handlers
// back; call after the window is destroyed and before SDL_Quit closes the display. Not once the
// window is lost: then the display must not be touched again.
void x11_detach();

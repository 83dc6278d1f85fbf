#pragma once
// SDL 2 reached through one table of functions, opened at run time when the window is wanted:
// the program links no SDL, so the terminal game installs and runs without it.
#include <string>

#include <SDL.h>

// The shared library the window opens, and the Debian package that holds it.
constexpr char SDL_SONAME[] = "libSDL2-2.0.so.0";
constexpr char SDL_DEBIAN_PACKAGE[] = "libsdl2-2.0-0";

// Every SDL function the window and its tests call. SDL_BlitScaled is a macro of SDL's for
// SDL_UpperBlitScaled, so the table holds the latter.
#define SDL_LIBRARY_FUNCTIONS(X)                                                                   \
    X(SDL_Init)                                                                                    \
    X(SDL_Quit)                                                                                    \
    X(SDL_GetVersion)                                                                              \
    X(SDL_GetError)                                                                                \
    X(SDL_SetHint)                                                                                 \
    X(SDL_GetTicks)                                                                                \
    X(SDL_Delay)                                                                                   \
    X(SDL_GetDisplayBounds)                                                                        \
    X(SDL_GetDisplayUsableBounds)                                                                  \
    X(SDL_CreateWindow)                                                                            \
    X(SDL_DestroyWindow)                                                                           \
    X(SDL_SetWindowTitle)                                                                          \
    X(SDL_GetWindowTitle)                                                                          \
    X(SDL_ShowWindow)                                                                              \
    X(SDL_HideWindow)                                                                              \
    X(SDL_GetWindowFlags)                                                                          \
    X(SDL_GetWindowSize)                                                                           \
    X(SDL_SetWindowSize)                                                                           \
    X(SDL_SetWindowPosition)                                                                       \
    X(SDL_GetWindowMinimumSize)                                                                    \
    X(SDL_SetWindowMinimumSize)                                                                    \
    X(SDL_GetWindowBordersSize)                                                                    \
    X(SDL_SetWindowFullscreen)                                                                     \
    X(SDL_SetWindowIcon)                                                                           \
    X(SDL_GetWindowSurface)                                                                        \
    X(SDL_UpdateWindowSurface)                                                                     \
    X(SDL_UpdateWindowSurfaceRects)                                                                \
    X(SDL_CreateRGBSurfaceWithFormat)                                                              \
    X(SDL_CreateRGBSurfaceWithFormatFrom)                                                          \
    X(SDL_FreeSurface)                                                                             \
    X(SDL_SetSurfaceBlendMode)                                                                     \
    X(SDL_FillRect)                                                                                \
    X(SDL_UpperBlitScaled)                                                                         \
    X(SDL_PumpEvents)                                                                              \
    X(SDL_PeepEvents)                                                                              \
    X(SDL_HasEvents)                                                                               \
    X(SDL_PushEvent)                                                                               \
    X(SDL_WaitEvent)                                                                               \
    X(SDL_WaitEventTimeout)                                                                        \
    X(SDL_EventState)                                                                              \
    X(SDL_SetEventFilter)                                                                          \
    X(SDL_GetMouseState)                                                                           \
    X(SDL_StopTextInput)                                                                           \
    X(SDL_GetScancodeFromKey)                                                                      \
    X(SDL_GetKeyName)                                                                              \
    X(SDL_InitSubSystem)                                                                           \
    X(SDL_IsGameController)                                                                        \
    X(SDL_GameControllerOpen)                                                                      \
    X(SDL_GameControllerClose)                                                                     \
    X(SDL_GameControllerGetJoystick)                                                               \
    X(SDL_GameControllerFromInstanceID)                                                            \
    X(SDL_JoystickInstanceID)

// SDL_syswm.h brings in Xlib's macros (None, Bool, Status), which no other file should see.
struct SDL_SysWMinfo;

struct SdlLibrary {
#define SDL_LIBRARY_MEMBER(name) decltype(&::name) name;
    SDL_LIBRARY_FUNCTIONS(SDL_LIBRARY_MEMBER)
#undef SDL_LIBRARY_MEMBER
    SDL_bool (*SDL_GetWindowWMInfo)(SDL_Window* window, SDL_SysWMinfo* info);
};

// Opens the shared library `soname` and fills `lib` from it; false, with a line for the player
// in `why`, when it is not installed or lacks a function.
bool open_sdl_library(const char* soname, SdlLibrary& lib, std::string& why);

// The process's SDL, opened from SDL_SONAME on first use and kept; null, with `why`, when it
// cannot be opened.
const SdlLibrary* sdl_library(std::string& why);

/*
 * Loads SDL while the program runs and fills a table with the addresses of its functions.
 * open_sdl_library either completes the table or explains the failure in `why`; sdl_library keeps
 * one such table for the whole process.
 */
#include "engine/window/sdl_library.h"

#include <type_traits>

#include <SDL_syswm.h>
#include <dlfcn.h>

// The header writes this pointer type by hand to keep SDL_syswm.h out; a mismatch with SDL's own
// declaration stops the build here.
static_assert(
    std::is_same_v<decltype(&::SDL_GetWindowWMInfo), decltype(SdlLibrary::SDL_GetWindowWMInfo)>);

bool open_sdl_library(const char* soname, SdlLibrary& lib, std::string& why) {
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        why = std::string("the window needs SDL 2: ") + (error ? error : soname) +
              "; install the package " + SDL_DEBIAN_PACKAGE + " (sudo apt install " +
              SDL_DEBIAN_PACKAGE + ") or play in a terminal";
        return false;
    }
    // Keeps the first name not found, for the message.
    const char* missing = nullptr;
    // POSIX guarantees that a function's address survives the trip through void*.
#define SDL_LIBRARY_LOOKUP(name)                                                                   \
    lib.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                          \
    if (!lib.name && !missing)                                                                     \
        missing = #name;
    SDL_LIBRARY_FUNCTIONS(SDL_LIBRARY_LOOKUP)
    SDL_LIBRARY_LOOKUP(SDL_GetWindowWMInfo)
#undef SDL_LIBRARY_LOOKUP
    if (missing) {
        why = std::string("the window needs SDL 2.0.5 or later: ") + soname + " has no " + missing +
              "; upgrade the package " + SDL_DEBIAN_PACKAGE;
        // Emptied because its pointers would dangle once the library is closed.
        lib = SdlLibrary{};
        dlclose(handle);
        return false;
    }
    return true;
}

const SdlLibrary* sdl_library(std::string& why) {
    // Never closed: SDL's own threads and exit handlers may outlive the window.
    static SdlLibrary lib{};
    static bool opened = false;
    // A failure is not remembered: the next call tries again and writes `why` anew.
    if (!opened)
        opened = open_sdl_library(SDL_SONAME, lib, why);
    return opened ? &lib : nullptr;
}

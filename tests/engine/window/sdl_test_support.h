#pragma once
// The window tests call SDL through the program's own table, so they run on the library the
// program opens.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/window/sdl_library.h"

inline const SdlLibrary& sdl() {
    std::string why;
    const SdlLibrary* lib = sdl_library(why);
    if (!lib) {
        std::fprintf(stderr, "%s\n", why.c_str());
        std::abort();
    }
    return *lib;
}

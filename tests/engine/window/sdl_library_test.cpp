// Opening SDL at run time: what the player is told when it cannot be opened.
#include "engine/window/sdl_library.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

TEST(SdlLibrary, ALibraryThatCannotBeOpenedNamesTheDebianPackage) {
    // A file that is no library at all, as a broken install leaves it.
    const std::string junk =
        ::testing::TempDir() + "sparkbunnies_junk_" + std::to_string(getpid()) + ".so";
    FILE* f = std::fopen(junk.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("not a library", f);
    std::fclose(f);
    struct Case {
        std::string soname;
        const char* says; // what the reason must name besides the package
    };
    const Case cases[] = {
        {"libSDL2-no-such-0.so.0", "libSDL2-no-such-0.so.0"},
        {junk, junk.c_str()},
        // The C library opens but has none of SDL's functions: too old an SDL reads the same.
        {"libc.so.6", "has no SDL_Init"},
    };
    for (const Case& c : cases) {
        SdlLibrary lib{};
        std::string why;
        EXPECT_FALSE(open_sdl_library(c.soname.c_str(), lib, why)) << c.soname;
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
        EXPECT_NE(why.find(std::string("the package ") + SDL_DEBIAN_PACKAGE), std::string::npos)
            << why;
        EXPECT_EQ(lib.SDL_Init, nullptr) << "a failed open leaves no half-filled table";
    }
    unlink(junk.c_str());
}

TEST(SdlLibrary, TheInstalledLibraryFillsTheWholeTableOnce) {
    std::string why;
    const SdlLibrary* lib = sdl_library(why);
    ASSERT_NE(lib, nullptr) << why;
    EXPECT_EQ(sdl_library(why), lib);
#define SDL_LIBRARY_FILLED(name) EXPECT_NE(lib->name, nullptr) << #name;
    SDL_LIBRARY_FUNCTIONS(SDL_LIBRARY_FILLED)
#undef SDL_LIBRARY_FILLED
    SDL_version v{};
    lib->SDL_GetVersion(&v);
    EXPECT_EQ(v.major, 2);
}

} // namespace

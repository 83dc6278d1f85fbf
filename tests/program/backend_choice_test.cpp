#include "program/backend_choice.h"

#include <gtest/gtest.h>

namespace {

TEST(BackendChoice, AnExplicitChoiceWinsElseTheTerminalElseADisplayWhereTheBuildHasAWindow) {
    struct Case {
        BackendAsk ask;
        BackendPick want;
    };
    const Case cases[] = {
        {{true, false, false, false, nullptr, nullptr, nullptr, true}, BackendPick::TERMINAL},
        {{false, true, true, true, nullptr, ":0", nullptr, true}, BackendPick::WINDOW},
        {{false, true, false, false, "wayland-0", nullptr, nullptr, true}, BackendPick::WINDOW},
        {{false, false, true, true, nullptr, ":0", nullptr, true}, BackendPick::TERMINAL},
        {{false, false, false, true, nullptr, ":0", nullptr, true}, BackendPick::WINDOW},
        {{false, false, true, false, "wayland-0", nullptr, nullptr, true}, BackendPick::WINDOW},
        {{false, false, false, false, nullptr, nullptr, nullptr, true}, BackendPick::NONE},
        {{false, false, false, false, "", "", nullptr, true}, BackendPick::NONE},
        {{false, false, true, false, nullptr, nullptr, nullptr, true}, BackendPick::NONE},
        // A window asked for where no desktop is found: said so, rather than left to SDL.
        {{false, true, true, true, nullptr, nullptr, nullptr, true}, BackendPick::NO_DESKTOP},
        {{false, true, false, false, "", "", nullptr, true}, BackendPick::NO_DESKTOP},
        // A video driver asked for by name (offscreen, a framebuffer) needs no desktop.
        {{false, true, false, false, nullptr, nullptr, "offscreen", true}, BackendPick::WINDOW},
        {{false, false, false, false, nullptr, nullptr, "offscreen", true}, BackendPick::NONE},
        // A build without the window: asked for, it says so; never picked by itself.
        {{false, true, true, true, nullptr, ":0", nullptr, false}, BackendPick::NO_WINDOW},
        {{false, false, false, false, "wayland-0", ":0", nullptr, false}, BackendPick::NONE},
        {{true, false, false, false, nullptr, ":0", nullptr, false}, BackendPick::TERMINAL},
        {{false, false, true, true, nullptr, ":0", nullptr, false}, BackendPick::TERMINAL},
    };
    int i = 0;
    for (const Case& c : cases)
        EXPECT_EQ(c.want, pick_backend(c.ask)) << "case " << i++;
}

} // namespace

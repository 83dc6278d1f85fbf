#include "engine/backend_choice.h"

#include <gtest/gtest.h>

namespace {

TEST(BackendChoice, AnExplicitChoiceWinsElseTheTerminalElseADisplay) {
    struct Case {
        BackendAsk ask;
        BackendPick want;
    };
    const Case cases[] = {
        {{true, false, false, false, nullptr, nullptr, nullptr}, BackendPick::TERMINAL},
        {{false, true, true, true, nullptr, ":0", nullptr}, BackendPick::WINDOW},
        {{false, true, false, false, "wayland-0", nullptr, nullptr}, BackendPick::WINDOW},
        {{false, false, true, true, nullptr, ":0", nullptr}, BackendPick::TERMINAL},
        {{false, false, false, true, nullptr, ":0", nullptr}, BackendPick::WINDOW},
        {{false, false, true, false, "wayland-0", nullptr, nullptr}, BackendPick::WINDOW},
        {{false, false, false, false, nullptr, nullptr, nullptr}, BackendPick::NONE},
        {{false, false, false, false, "", "", nullptr}, BackendPick::NONE},
        {{false, false, true, false, nullptr, nullptr, nullptr}, BackendPick::NONE},
        // A window asked for where no desktop is found: said so, rather than left to SDL.
        {{false, true, true, true, nullptr, nullptr, nullptr}, BackendPick::NO_DESKTOP},
        {{false, true, false, false, "", "", nullptr}, BackendPick::NO_DESKTOP},
        // A video driver asked for by name (offscreen, a framebuffer) needs no desktop.
        {{false, true, false, false, nullptr, nullptr, "offscreen"}, BackendPick::WINDOW},
        {{false, false, false, false, nullptr, nullptr, "offscreen"}, BackendPick::NONE},
    };
    int i = 0;
    for (const Case& c : cases)
        EXPECT_EQ(c.want, pick_backend(c.ask)) << "case " << i++;
}

} // namespace

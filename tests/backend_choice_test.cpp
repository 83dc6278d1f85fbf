/*
 * Pins down the order of precedence in pick_backend by running it over a table of requests, each
 * paired with the backend it must yield.
 */
#include "engine/backend_choice.h"

#include <gtest/gtest.h>

namespace {

TEST(BackendChoice, AnExplicitChoiceWinsElseTheTerminalElseADisplayWhereTheBuildHasAWindow) {
    struct Case {
        BackendAsk ask;
        BackendPick want;
    };
    // The second flag outranks the third and fourth, as the second row shows. Those two count only
    // together: both true give TERMINAL even with a display named, while one alone falls through
    // to the display, or to NONE when both names are null.
    const Case cases[] = {
        {{true, false, false, false, nullptr, nullptr, true}, BackendPick::TERMINAL},
        {{false, true, true, true, nullptr, nullptr, true}, BackendPick::WINDOW},
        {{false, false, true, true, nullptr, ":0", true}, BackendPick::TERMINAL},
        {{false, false, false, true, nullptr, ":0", true}, BackendPick::WINDOW},
        {{false, false, true, false, "wayland-0", nullptr, true}, BackendPick::WINDOW},
        {{false, false, false, false, nullptr, nullptr, true}, BackendPick::NONE},
        {{false, false, false, false, "", "", true}, BackendPick::NONE},
        {{false, false, true, false, nullptr, nullptr, true}, BackendPick::NONE},
        // A build without the window: asked for, it says so; never picked by itself.
        {{false, true, true, true, nullptr, ":0", false}, BackendPick::NO_WINDOW},
        {{false, false, false, false, "wayland-0", ":0", false}, BackendPick::NONE},
        {{true, false, false, false, nullptr, ":0", false}, BackendPick::TERMINAL},
        {{false, false, true, true, nullptr, ":0", false}, BackendPick::TERMINAL},
    };
    int i = 0;
    for (const Case& c : cases)
        EXPECT_EQ(c.want, pick_backend(c.ask)) << "case " << i++;
}

} // namespace

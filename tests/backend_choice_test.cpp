#include "engine/backend_choice.h"

#include <gtest/gtest.h>

namespace {

TEST(BackendChoice, AnExplicitChoiceWinsElseTheTerminalElseADisplay) {
    struct Case {
        BackendAsk ask;
        BackendPick want;
    };
    const Case cases[] = {
        {{true, false, false, false, nullptr, nullptr}, BackendPick::TERMINAL},
        {{false, true, true, true, nullptr, nullptr}, BackendPick::WINDOW},
        {{false, false, true, true, nullptr, ":0"}, BackendPick::TERMINAL},
        {{false, false, false, true, nullptr, ":0"}, BackendPick::WINDOW},
        {{false, false, true, false, "wayland-0", nullptr}, BackendPick::WINDOW},
        {{false, false, false, false, nullptr, nullptr}, BackendPick::NONE},
        {{false, false, false, false, "", ""}, BackendPick::NONE},
        {{false, false, true, false, nullptr, nullptr}, BackendPick::NONE},
    };
    int i = 0;
    for (const Case& c : cases)
        EXPECT_EQ(c.want, pick_backend(c.ask)) << "case " << i++;
}

} // namespace

// The browser page's program: no command line and no exit, the game from the title on, saved as
// it is played into the browser's storage (page.js loads it before main runs). A link ending in
// #seed=N plays the first game with seed N, as --seed N does.
#include <cstdint>
#include <cstdio>

#include <emscripten.h>

#include "engine/web/web_backend.h"
#include "game/saved_game.h"
#include "scenes/scene.h"
#include "scenes/title.h"

namespace {

// The seed in the page's address, or -1.
EM_JS(double, js_address_seed, (), {
    var words = location.hash.slice(1).split("&");
    for (var i = 0; i < words.length; ++i) {
        var pair = words[i].split("=");
        var n = Number(pair[1]);
        if (pair[0] == "seed" && pair[1] != "" && Number.isInteger(n) && n >= 0 && n <= 4294967295)
            return n;
    }
    return -1;
});

} // namespace

int main() {
    const double seed = js_address_seed();
    if (seed >= 0)
        choose_first_seed(uint32_t(seed));
    Engine* engine = create_engine(web_backend());
    if (!engine) {
        std::fputs("sparkbunnies: the page could not start the game\n", stderr);
        return 1;
    }
    saving_begin(engine);
    start_game(engine);
    engine->ops.run(engine);
    return 0;
}

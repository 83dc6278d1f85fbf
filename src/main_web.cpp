// The browser page's program: no command line and no exit, the game from the title on.
#include <cstdio>

#include "engine/web/web_backend.h"
#include "scenes/scene.h"

int main() {
    Engine* engine = create_engine(web_backend());
    if (!engine) {
        std::fputs("sparkbunnies: the page could not start the game\n", stderr);
        return 1;
    }
    start_game(engine);
    engine->ops.run(engine);
    return 0;
}

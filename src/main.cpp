#include <cstdio>
#include <cstring>

#include "creatures/game_state.h"
#include "engine/terminal_backend.h"
#include "scenes/scene.h"

int main(int argc, char** argv) {
    if (argc > 1) {
        if (std::strcmp(argv[1], "--help") == 0 && argc == 2) {
            std::printf("Usage: sparkbunnies\n"
                        "A real-time creature-battling dungeon game for an 80x25 terminal.\n"
                        "Arrows move, Space fires, 1-5 switch creatures, Enter confirms,\n"
                        "H opens and closes the encyclopedia, Ctrl+C quits.\n");
            return 0;
        }
        if (std::strcmp(argv[1], "--version") == 0 && argc == 2) {
            std::printf("sparkbunnies %s\n", SPARKBUNNIES_VERSION);
            return 0;
        }
        std::fprintf(stderr, "usage: sparkbunnies [--help | --version]\n");
        return 2;
    }
    Engine* engine = create_engine(terminal_backend());
    if (!engine)
        return terminal_failure_status();
    start_game(engine);
    engine->ops.run(engine);
    return terminal_exit_status();
}

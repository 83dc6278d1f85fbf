// Runs the computer player over many seeds and says how far it gets: levels reached, battles
// won and lost. Usage: seed_survey [FIRST_SEED [COUNT]]
#include <cstdio>
#include <cstdlib>

#include "autoplayer/autoplayer.h"
#include "engine/headless_backend.h"

int main(int argc, char** argv) {
    const unsigned long first = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1;
    const unsigned long count = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 50;
    int wins = 0;
    int reached[8] = {};
    for (unsigned long seed = first; seed < first + count; ++seed) {
        Engine* engine = start_headless_game(); // every game as the first after program start
        headless().record_frames = false;
        autoplayer_set_seed(uint32_t(seed));
        const PlayResult r = autoplay(engine, 3'000'000);
        end_headless_game(engine);
        wins += r.won;
        ++reached[r.deepest_level];
        std::printf("seed %lu: %s, level %d, battles won %d lost %d, %llu passes\n", seed,
                    r.stopped_at, r.deepest_level, r.battles_won, r.battles_lost,
                    static_cast<unsigned long long>(r.passes));
    }
    std::printf("won %d of %lu; deepest level reached:", wins, count);
    for (int l = 0; l < 8; ++l)
        std::printf(" %d:%d", l, reached[l]);
    std::printf("\n");
    return 0;
}

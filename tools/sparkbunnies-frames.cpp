// Watches a recording headless with the viewer, as `sparkbunnies --replay FILE --speed N` does,
// and prints as JSON what the viewer presented: the digest of each presented screen and of its
// picture as the window's cell renderer draws it, whether it went out of step, and the picture
// of the last present (or of the one asked for), one digest a cell. The browser page's test
// compares what the page presented with this, present for present. It can also make the computer
// player's whole won game, recorded through the journal as the terminal program records it, for the
// page to watch.
//
//   sparkbunnies-frames FILE [SPEED [PRESENT]]  SPEED as --speed's: 1/4, 1/2, 1, 2 ... 64, max;
//                                                 PRESENT counts from 0
//   sparkbunnies-frames --play-through OUT  the won game of seed 42, written to OUT
//   sparkbunnies-frames --picture FILE PRESENT PALETTE OUT
//                       the picture of that present (watched at the speed max) in that palette (as
//                       --palette names it), as the window and the page draw it, written to OUT as
//                       a binary PPM
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "autoplayer/autoplayer.h"
#include "engine/headless_backend.h"
#include "engine/palette.h"
#include "engine/pixels/cell_renderer.h"
#include "engine/web/frame_digest.h"
#include "program/command_line.h"
#include "scenes/title.h"
#include "session/journal.h"
#include "session/printable.h"
#include "session/recording.h"
#include "session/replay_viewer.h"
#include "session/saved_game.h"

using json = nlohmann::ordered_json;

namespace {

constexpr uint32_t PLAY_THROUGH_SEED = 42;
// Far more than the won game needs (about 130,000 passes); a player that gets stuck stops here.
constexpr uint64_t PLAY_THROUGH_PASSES = 3'000'000;

// With --picture: where the picture goes.
const char* picture_out = nullptr;

int usage() {
    std::fputs("usage: sparkbunnies-frames FILE [SPEED [PRESENT]]\n"
               "       sparkbunnies-frames --play-through OUT\n"
               "       sparkbunnies-frames --picture FILE PRESENT PALETTE OUT\n",
               stderr);
    return 2;
}

bool append(const char* data, size_t size, void* user) {
    static_cast<std::string*>(user)->append(data, size);
    return true;
}

int play_through(const char* out) {
    std::string bytes;
    Engine* engine = start_headless_game(true);
    headless().record_frames = false;
    journal_set_sink(JournalSink{append, nullptr, nullptr, &bytes});
    autoplayer_set_seed(PLAY_THROUGH_SEED);
    const PlayResult result = autoplay(engine, PLAY_THROUGH_PASSES);
    journal_stop();
    journal_set_sink(JournalSink{});
    set_calendar_clock(nullptr);
    end_headless_game(engine);
    if (!result.won) {
        std::fprintf(stderr, "sparkbunnies-frames: the computer player did not win (%s)\n",
                     result.stopped_at);
        return 1;
    }
    std::ofstream file(out, std::ios::binary);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    file.close();
    if (!file) {
        std::fprintf(stderr, "sparkbunnies-frames: cannot write %s\n", out);
        return 1;
    }
    return 0;
}

// A presented screen as the headless backend keeps it, seen as the engine's screen.
CellBuffer as_screen(std::vector<Cell>& cells) {
    return CellBuffer{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, cells.data(), {}, false, SCREEN_WIDTH};
}

bool write_ppm(const CellRenderer& picture, const char* out) {
    std::ofstream file(out, std::ios::binary);
    file << "P6\n" << PICTURE_WIDTH << " " << PICTURE_HEIGHT << "\n255\n";
    for (const uint32_t argb : picture.pixels) {
        const char rgb[3] = {char(argb >> 16), char(argb >> 8), char(argb)};
        file.write(rgb, 3);
    }
    file.close();
    return bool(file);
}

int frames(const char* path, const char* speed_text, const char* present_text) {
    uint64_t wanted = UINT64_MAX; // the last
    if (present_text) {
        char* end = nullptr;
        wanted = std::strtoull(present_text, &end, 10);
        if (!present_text[0] || *end || present_text[0] == '-')
            return usage();
    }
    ViewerSpeed speed{0, false};
    if (speed_text && !parse_speed(speed_text, speed.power, speed.max)) {
        std::fprintf(stderr,
                     "sparkbunnies-frames: bad speed '%s': give 1/4, 1/2, 1, 2, 4, 8, 16, 32, "
                     "64 or max\n",
                     speed_text);
        return 2;
    }
    Recording recording;
    std::string error;
    if (!load_recording(path, recording, error)) {
        std::fprintf(stderr, "sparkbunnies-frames: %s: %s\n", path, error.c_str());
        return 1;
    }
    Engine* engine = start_headless_game(false);
    headless().record_frames = true;
    start_viewer(engine, recording, speed);
    // The viewer plays out the recording, then keeps its last screen and goes idle until a
    // key: the first wait without end is the end.
    json digests = json::array();
    json pictures = json::array();
    std::vector<Cell> pictured;
    const auto picture = std::make_unique<CellRenderer>();
    renderer_invalidate(*picture);
    const uint64_t pass_limit = (recording.ticks + 2) * viewer_frames_per_tick(speed) + 1000;
    for (uint64_t pass = 0; pass < pass_limit && headless().forever_waits == 0; ++pass) {
        headless_pass(engine);
        for (std::vector<Cell>& f : headless().frames) {
            const CellBuffer screen = as_screen(f);
            if (wanted == UINT64_MAX || digests.size() == wanted)
                pictured = f;
            digests.push_back(screen_digest(screen));
            render_cells(*picture, screen);
            pictures.push_back(picture_digest(*picture));
        }
        headless().frames.clear();
    }
    const bool ended = headless().forever_waits > 0;
    if (pictured.empty()) {
        std::fprintf(stderr, "sparkbunnies-frames: %s: there is no present %s\n", path,
                     present_text);
        end_headless_game(engine);
        return 2;
    }
    render_cells(*picture, as_screen(pictured));
    if (picture_out && !write_ppm(*picture, picture_out)) {
        std::fprintf(stderr, "sparkbunnies-frames: cannot write %s\n", picture_out);
        end_headless_game(engine);
        return 1;
    }
    json cells = json::array();
    for (uint32_t d : picture_cell_digests(*picture))
        cells.push_back(d);
    uint64_t at = 0;
    const bool diverged = viewer_diverged(at);
    end_headless_game(engine);
    const json out = {{"file", path},
                      {"speed", speed_text ? speed_text : "1"},
                      {"ticks", recording.ticks},
                      {"ended", ended},
                      {"diverged", diverged},
                      {"diverged_at", at},
                      {"presents", digests.size()},
                      {"digests", digests},
                      {"pictures", pictures},
                      {"pictured", wanted == UINT64_MAX ? digests.size() - 1 : wanted},
                      {"picture", cells}};
    std::puts(out.dump().c_str());
    return diverged || !ended ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--play-through") == 0)
        return play_through(argv[2]);
    if (argc == 6 && std::strcmp(argv[1], "--picture") == 0) {
        PaletteId palette;
        if (!palette_by_name(argv[4], palette)) {
            std::fprintf(stderr, "sparkbunnies-frames: no palette '%s': give one of %s\n",
                         printable(argv[4]).c_str(), palette_names());
            return 2;
        }
        choose_palette(palette);
        picture_out = argv[5];
        return frames(argv[2], "max", argv[3]);
    }
    if (argc < 2 || argc > 4 || argv[1][0] == '-')
        return usage();
    return frames(argv[1], argc >= 3 ? argv[2] : nullptr, argc == 4 ? argv[3] : nullptr);
}

// The real program's --verify and --export, and the exported sessions played by the players that
// Debian packages (asciinema and ttyplay) in a pseudo-terminal: each ends on the game's last
// screen, cell for cell.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/palette.h"
#include "engine/terminal/glyphs.h"
#include "pty/pty_fixture.h"
#include "session/replay.h"
#include "support/test_support.h"

namespace {

using namespace pty_fixture;
namespace fs = std::filesystem;

const std::string RECORDING =
    std::string(SPARKBUNNIES_TEST_DATA) + "/recordings/terminal-battle.sbrec";
constexpr char ASCIINEMA[] = "/usr/bin/asciinema";
constexpr char TTYPLAY[] = "/usr/bin/ttyplay";
// Players take their time: a minute of play at 20 times its speed, with a start-up.
constexpr int PLAY_MS = 60000;

struct Folder {
    fs::path path;
    Folder() {
        std::string t = (fs::temp_directory_path() / "sparkbunnies-export-XXXXXX").string();
        path = mkdtemp(t.data()) ? fs::path(t) : fs::path();
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Runs the program to its end; its output and status.
struct Ran {
    std::string output;
    int status = -1;
};
Ran run(const std::vector<std::string>& args) {
    PtySession pty;
    Ran r;
    if (!pty.start(args, COLS, ROWS, CHILD_ENV))
        return r;
    pty.wait_exit(PLAY_MS);
    r.output = pty.output;
    r.status = pty.exit_status;
    return r;
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ModelColour rgb_of(uint8_t colour) {
    const Rgb c = console_rgb(CONSOLE_COLOUR_MAP[colour & (COLOUR_COUNT - 1)]);
    return model_rgb(c.r, c.g, c.b);
}

// The cells where the player's terminal differs from the screen the game ends on.
int cells_unlike_the_game(const ScreenModel& s) {
    const std::string bytes = file_bytes(RECORDING);
    Recording r;
    const DecodeResult d =
        decode_recording(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), r);
    if (!d.ok && !d.truncated_tail)
        return -1;
    HeadlessGame g;
    ReplayCursor c;
    if (!replay_all(g.engine, r, c))
        return -1;
    int wrong = 0;
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            const Cell& want = g.engine->screen.cells[y * SCREEN_WIDTH + x];
            const ModelCell& got = s.at(x, y);
            const bool blank = cp437_glyph(want.ch) == U' ';
            wrong += got.ch != cp437_glyph(want.ch) || got.bg != rgb_of(want.bg) ||
                     (!blank && got.fg != rgb_of(want.fg));
        }
    return wrong;
}

TEST(PtyExport, VerifyPrintsTheFactsOfTheTerminalMadeRecording) {
    const Ran r = run({SPARKBUNNIES_BINARY, "--verify", RECORDING});
    if (r.status < 0)
        GTEST_SKIP() << NO_PTY;
    EXPECT_EQ(r.status, 0) << r.output;
    for (const char* line :
         {"program: sparkbunnies ", "\nseed: 1767225600\r\n", "\noutcome: in progress\r\n",
          "\ndeepest_level: 1 (Grass-Cave I)\r\n", "\nhashes: all matched\r\n"})
        EXPECT_NE(r.output.find(line), std::string::npos) << line << " in\n" << r.output;
}

// A one-bit change in the game's part of a recording is caught, as damage by the decoder or in
// the hashes by the replay: either way status 1 and one line naming the file. (This one is of
// format 1, without checksums: its header's start time, for listings only, is nobody's proof.)
TEST(PtyExport, AOneBitChangedCopyFailsVerifyAndExport) {
    Folder f;
    ASSERT_FALSE(f.path.empty());
    std::string bytes = file_bytes(RECORDING);
    const size_t at[] = {bytes.size() / 4, bytes.size() / 2, bytes.size() - 3};
    for (const size_t i : at) {
        std::string changed = bytes;
        changed[i] = char(changed[i] ^ 4);
        const std::string copy = (f.path / "changed.sbrec").string();
        std::ofstream(copy, std::ios::binary | std::ios::trunc) << changed;
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{SPARKBUNNIES_BINARY, "--verify", copy},
              std::vector<std::string>{SPARKBUNNIES_BINARY, "--export", copy, "--to", "ttyrec",
                                       "--output", (f.path / "out").string()}}) {
            const Ran r = run(args);
            if (r.status < 0)
                GTEST_SKIP() << NO_PTY;
            EXPECT_EQ(r.status, 1) << args[1] << " byte " << i << ": " << r.output;
            EXPECT_NE(r.output.find("sparkbunnies: " + copy + ": "), std::string::npos) << r.output;
            // A session that went wrong leaves no part of itself behind.
            EXPECT_FALSE(fs::exists(f.path / "out")) << args[1] << " byte " << i;
        }
    }
}

TEST(PtyExport, AnOutputFileIsNeverReplacedWithoutForce) {
    Folder f;
    ASSERT_FALSE(f.path.empty());
    const std::string out = (f.path / "game.cast").string();
    std::ofstream(out) << "mine\n";
    const Ran refused =
        run({SPARKBUNNIES_BINARY, "--export", RECORDING, "--to", "asciicast", "--output", out});
    if (refused.status < 0)
        GTEST_SKIP() << NO_PTY;
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.output.find("already exists (give --force to replace it)"), std::string::npos)
        << refused.output;
    EXPECT_EQ(file_bytes(out), "mine\n");
    // Nor through a link, even with --force.
    const std::string link = (f.path / "link.cast").string();
    fs::create_symlink(out, link);
    EXPECT_EQ(run({SPARKBUNNIES_BINARY, "--export", RECORDING, "--to", "asciicast", "--output",
                   link, "--force"})
                  .status,
              1);
    EXPECT_EQ(file_bytes(out), "mine\n");
    EXPECT_EQ(run({SPARKBUNNIES_BINARY, "--export", RECORDING, "--to", "asciicast", "--output", out,
                   "--force"})
                  .status,
              0);
    EXPECT_EQ(file_bytes(out).rfind("{\"version\": 2, ", 0), 0u);
}

struct Player {
    const char* name;
    const char* to;
    std::vector<std::string> (*args)(const std::string& file);
};

const Player PLAYERS[] = {
    {ASCIINEMA, "asciicast",
     [](const std::string& file) {
         return std::vector<std::string>{ASCIINEMA, "play", "-s", "20", "-i", "0.1", file};
     }},
    {TTYPLAY, "ttyrec",
     [](const std::string& file) {
         return std::vector<std::string>{TTYPLAY, "-n", file};
     }},
};

TEST(PtyExport, EachPlayerEndsOnTheGamesLastScreenCellForCell) {
    for (const Player& p : PLAYERS) {
        SCOPED_TRACE(p.name);
        if (access(p.name, X_OK) != 0) {
            ADD_FAILURE() << p.name << " is missing: the pty stage installs it";
            continue;
        }
        Folder f;
        ASSERT_FALSE(f.path.empty());
        const std::string file = (f.path / "game").string();
        const Ran made =
            run({SPARKBUNNIES_BINARY, "--export", RECORDING, "--to", p.to, "--output", file});
        if (made.status < 0)
            GTEST_SKIP() << NO_PTY;
        ASSERT_EQ(made.status, 0) << made.output;
        PtyGame g;
        ASSERT_TRUE(g.pty.start(p.args(file), COLS, ROWS, CHILD_ENV));
        ASSERT_TRUE(g.pty.wait_exit(PLAY_MS)) << "still playing";
        g.feed();
        EXPECT_EQ(g.pty.exit_status, 0);
        EXPECT_EQ(cells_unlike_the_game(g.screen), 0) << dump(g.screen);
    }
}

} // namespace

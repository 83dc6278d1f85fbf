// The real program in a window on a virtual X display: real key presses and releases from
// xdotool (XTEST), the picture read back with xwd. Skipped where Xvfb, xdotool, xwd or faketime
// are missing.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "autoplayer/autoplayer.h"
#include "battle/arena.h"
#include "battle/battle.h"
#include "battle/outcome.h"
#include "engine/pixels/cell_renderer.h"
#include "engine/pixels/font.h"
#include "game/game_state.h"
#include "support/test_support.h"
#include "world/world.h"

namespace {

using Clock = std::chrono::steady_clock;

// 2026-01-01 00:00:00 UTC: the first of the frozen wall-clock times the route search tries.
constexpr uint32_t FIRST_SEED = 1767225600;
constexpr int SEEDS_TRIED = 400;
constexpr int APPROACH_PASSES = 250; // long enough for a trainer to walk up
constexpr int MAX_TAPS = 8;
constexpr int HOLD_MS = 1200;
constexpr int WAIT_SCREEN_MS = 10000;
constexpr int STEP_MIN_TICKS = 1;
constexpr int32_t FASTEST_STEP = 7;
// Time enough to continue a saved game of a minute, in a sanitizer build on a busy machine.
constexpr int RESUME_MS = 10000;

bool showing(const Scene& s) {
    return game.current_scene.draw == s.draw && game.current_scene.tick == s.tick;
}

// A game, frozen at a wall-clock second, where a few steps from the start bring a trainer, and
// a battle in which an arrow has room to walk.
struct Route {
    uint32_t seed;
    KeyCode step;
    int taps; // of step, until a trainer sees the player
    KeyCode hold;
    std::vector<std::string> versus; // the versus screen's rows
    int32_t player_x, player_y;
    uint32_t step_ticks; // frame ticks per step of the player's first creature
    char glyph;          // the fighter facing the way it walks
};

int room(int32_t x, int32_t y, int dx, int dy) {
    int n = 0;
    while (arena_code(x + dx * (n + 1), y + dy * (n + 1)) != ARENA_WALL)
        ++n;
    return n;
}

bool try_route(uint32_t seed, KeyCode step, Route& route) {
    autoplayer_set_seed(seed);
    HeadlessGame g;
    g.tap(KEY_ENTER);
    g.passes(3);
    if (!showing(world_scene))
        return false;
    // The cave stands still until the player moves, so taps at any pace give the same walk.
    int taps = 0;
    while (!game.approaching && taps < MAX_TAPS) {
        g.tap(step);
        g.passes(2);
        ++taps;
    }
    g.passes(APPROACH_PASSES);
    if (!showing(versus_scene))
        return false;
    route.taps = taps;
    route.versus = screen_rows(g.engine->screen);
    g.tap(KEY_ENTER);
    g.passes(3);
    if (!showing(battle_scene))
        return false;
    const struct {
        KeyCode key;
        int dx, dy;
        char glyph;
    } ways[] = {{KEY_LEFT, -1, 0, '<'}, {KEY_RIGHT, 1, 0, '>'}};
    const uint32_t step_ticks =
        uint32_t(std::max(0, FASTEST_STEP - int32_t(game.player_creature->speed))) + STEP_MIN_TICKS;
    // Room for the whole hold and a slow xdotool besides, so no wall ends the walk early.
    const int needed = 2 * HOLD_MS / int(SLEEP_MS * step_ticks) + 2;
    for (const auto& w : ways) {
        if (room(game.player_x, game.player_y, w.dx, w.dy) < needed)
            continue;
        route = Route{seed,          step,          route.taps, w.key,  route.versus,
                      game.player_x, game.player_y, step_ticks, w.glyph};
        return true;
    }
    return false;
}

bool find_route(Route& route) {
    for (int i = 0; i < SEEDS_TRIED; ++i)
        for (KeyCode step : {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN})
            if (try_route(FIRST_SEED + uint32_t(i), step, route))
                return true;
    return false;
}

bool have(const char* tool) {
    const std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

std::string run_output(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// A private X server, told to pick a free display number and write it to a pipe.
struct VirtualDisplay {
    pid_t pid = -1;
    std::string name;

    // A screen of 800 by 600 pixels unless told (WxHxDEPTH), at the server's own resolution
    // unless told a dots-per-inch.
    bool start(const char* screen = "800x600x24", const char* dpi = nullptr) {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDERR_FILENO);
            if (dpi)
                execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-dpi",
                       dpi, "-nolisten", "tcp", "-ardelay", "660", "-arinterval", "40", nullptr);
            else
                execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen,
                       "-nolisten", "tcp", "-ardelay", "660", "-arinterval", "40", nullptr);
            _exit(127);
        }
        close(fds[1]);
        char buf[32] = {};
        pollfd in{fds[0], POLLIN, 0};
        ssize_t n = 0;
        if (poll(&in, 1, 10000) == 1)
            n = read(fds[0], buf, sizeof buf - 1);
        close(fds[0]);
        if (n <= 0)
            return false;
        name = ":" + std::string(buf, size_t(n - (buf[n - 1] == '\n')));
        return true;
    }
    ~VirtualDisplay() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// A decoded screen: the characters and colour indices of the window's 80 by 25 cells.
struct Screen {
    std::vector<std::string> rows;
    bool ok = false;
};

class GlyphTable {
  public:
    GlyphTable() {
        // Printable ASCII first, so a blank reads as a space rather than byte 0 or 255.
        for (int pass = 0; pass < 2; ++pass)
            for (int b = 0; b < 256; ++b) {
                const bool ascii = b >= 32 && b < 127;
                if (ascii != (pass == 0))
                    continue;
                std::string key(reinterpret_cast<const char*>(FONT_GLYPHS[b]), FONT_GLYPH_HEIGHT);
                shapes.emplace(key, char(b));
            }
    }
    // The character whose ink is `ink` (or whose paper is, for a cell read the other way).
    char match(const std::string& ink) const {
        auto it = shapes.find(ink);
        if (it != shapes.end())
            return it->second;
        std::string inverse = ink;
        for (char& c : inverse)
            c = char(~c);
        it = shapes.find(inverse);
        return it != shapes.end() ? it->second : '?';
    }

  private:
    std::map<std::string, char> shapes;
};

uint32_t be32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 |
           uint32_t(uint8_t(s[at + 2])) << 8 | uint8_t(s[at + 3]);
}

// The window's pixels as xwd reads them, RGB, row-major.
struct Picture {
    std::vector<uint32_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t at(int x, int y) const {
        return pixels[size_t(y) * size_t(width) + size_t(x)];
    }
};

// Reads the window with xwd (32-bit ZPixmap); false when it cannot be read whole.
bool read_picture(const std::string& display, const std::string& window, Picture& picture) {
    const std::string dump =
        run_output("DISPLAY=" + display + " xwd -silent -id " + window + " 2>/dev/null");
    if (dump.size() < 100)
        return false;
    const uint32_t header = be32(dump, 0), width = be32(dump, 16), height = be32(dump, 20);
    const uint32_t byte_order = be32(dump, 28), bpp = be32(dump, 44), line = be32(dump, 48);
    const uint32_t colours = be32(dump, 76);
    const size_t data = header + size_t(colours) * 12;
    if (bpp != 32 || width < uint32_t(PICTURE_WIDTH) || height < uint32_t(PICTURE_HEIGHT) ||
        dump.size() < data + size_t(line) * height)
        return false;
    picture.width = int32_t(width);
    picture.height = int32_t(height);
    picture.pixels.assign(size_t(width) * height, 0);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const size_t at = data + size_t(y) * line + size_t(x) * 4;
            const uint8_t* p = reinterpret_cast<const uint8_t*>(dump.data() + at);
            picture.pixels[size_t(y) * width + x] = byte_order == 0
                                                        ? uint32_t(p[0] | p[1] << 8 | p[2] << 16)
                                                        : uint32_t(p[3] | p[2] << 8 | p[1] << 16);
        }
    return true;
}

// Decodes each cell of a picture at scale 1.
Screen decode(const Picture& picture) {
    static const GlyphTable glyphs;
    Screen screen;
    if (picture.width < PICTURE_WIDTH || picture.height < PICTURE_HEIGHT)
        return screen;
    for (int cy = 0; cy < SCREEN_HEIGHT; ++cy) {
        std::string row;
        for (int cx = 0; cx < SCREEN_WIDTH; ++cx) {
            const int x0 = cx * FONT_GLYPH_WIDTH, y0 = cy * FONT_GLYPH_HEIGHT;
            const uint32_t paper = picture.at(x0, y0);
            std::string ink(FONT_GLYPH_HEIGHT, '\0');
            for (int y = 0; y < FONT_GLYPH_HEIGHT; ++y)
                for (int x = 0; x < FONT_GLYPH_WIDTH; ++x)
                    if (picture.at(x0 + x, y0 + y) != paper)
                        ink[size_t(y)] = char(uint8_t(ink[size_t(y)]) | (0x80 >> x));
            row += glyphs.match(ink);
        }
        screen.rows.push_back(row);
    }
    screen.ok = true;
    return screen;
}

Screen read_screen(const std::string& display, const std::string& window) {
    Picture picture;
    return read_picture(display, window, picture) ? decode(picture) : Screen{};
}

bool contains(const Screen& s, const std::string& text) {
    for (const std::string& row : s.rows)
        if (row.find(text) != std::string::npos)
            return true;
    return false;
}

// Where the fighter's glyph is in the arena, or x -1.
std::pair<int, int> find_fighter(const Screen& s, char glyph) {
    for (int y = 0; y < int(s.rows.size()); ++y)
        for (int x = 0; x < ARENA_WIDTH; ++x)
            if (s.rows[size_t(y)][size_t(x)] == glyph)
                return {x, y};
    return {-1, -1};
}

class WindowOnX : public ::testing::Test {
  protected:
    VirtualDisplay display;
    pid_t game_pid = -1;
    std::string window;
    // The game's standard error: what it says on leaving.
    std::string err_path =
        ::testing::TempDir() + "sparkbunnies_window_x_" + std::to_string(getpid()) + ".err";

    // Every case starts with no saved game, however many ran before it in this process; only
    // the folders of the test's private home (tests/support/private_home.cpp) are ever emptied.
    void SetUp() override {
        std::error_code ec;
        for (const char* folder : {"XDG_STATE_HOME", "XDG_DATA_HOME"}) {
            const char* path = std::getenv(folder);
            if (path && std::string(path).find("/sparkbunnies-test-") != std::string::npos)
                std::filesystem::remove_all(path, ec);
        }
    }

    void TearDown() override {
        end_game();
        unlink(err_path.c_str());
    }

    // faketime and the game it starts, stopped or not: they have a process group of their own.
    void end_game() {
        if (game_pid <= 0)
            return;
        kill(-game_pid, SIGKILL);
        kill(game_pid, SIGKILL); // in case it had no time to make its group
        waitpid(game_pid, nullptr, 0);
        // Killed, faketime leaves its shared memory and semaphore, named by its pid: a later
        // run that gets the pid again would fail to make its own and start no game.
        const std::string pid = std::to_string(game_pid);
        unlink(("/dev/shm/faketime_shm_" + pid).c_str());
        unlink(("/dev/shm/sem.faketime_sem_" + pid).c_str());
        game_pid = -1;
    }

    std::string game_stderr() {
        std::ifstream f(err_path);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    void xdotool(const std::string& args) {
        const std::string cmd = "DISPLAY=" + display.name + " xdotool " + args;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    Screen screen() {
        return read_screen(display.name, window);
    }

    // Polls the window until `done` holds for its screen.
    template <typename Done> Screen wait_for(Done done) {
        const auto end = Clock::now() + std::chrono::milliseconds(WAIT_SCREEN_MS);
        Screen s;
        while (Clock::now() < end) {
            s = screen();
            if (s.ok && done(s))
                return s;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        s.ok = false;
        return s;
    }

    // Starts the game at a frozen wall-clock second, so that its first game has that seed.
    void start_game(uint32_t seed) {
        end_game();
        char when[32];
        const time_t t = time_t(seed);
        tm utc{};
        gmtime_r(&t, &utc);
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &utc);
        game_pid = fork();
        if (game_pid == 0) {
            setpgid(0, 0);
            setenv("DISPLAY", display.name.c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            setenv("TZ", "UTC", 1);
            setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
            // faketime preloads its library ahead of the sanitizer's; SDL's system libraries
            // keep storage that the leak checker would report (see CMakeLists.txt).
            setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
            setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            const int log = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(log, STDERR_FILENO);
            execlp("faketime", "faketime", "-f", when, SPARKBUNNIES_BINARY, "--window", nullptr);
            _exit(127);
        }
        ASSERT_GT(game_pid, 0);
        // xdotool gives up at once on an X error, as when a window it looks at is gone before
        // it asks for its name: ask again until the deadline, while the game runs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            const std::string found = run_output("DISPLAY=" + display.name +
                                                 " timeout 20 xdotool search --sync --onlyvisible"
                                                 " --name '^Sparkbunnies$' 2>/dev/null");
            window = found.substr(0, found.find('\n'));
        } while (window.empty() && std::chrono::steady_clock::now() < deadline &&
                 kill(game_pid, 0) == 0);
        ASSERT_FALSE(window.empty())
            << "the window did not appear; the game said: " << game_stderr();
        xdotool("windowfocus --sync " + window);
    }

    int wait_exit() {
        int status = -1;
        for (int i = 0; i < 200; ++i) {
            if (waitpid(game_pid, &status, WNOHANG) == game_pid) {
                game_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -2;
    }
};

const char* const KEY_NAMES[KEY_COUNT] = {
    "BackSpace", "Tab", "Return", "Escape", "space", "Up", "Down", "Right", "Left",
};

TEST_F(WindowOnX, EnterStartsAGameAndAHeldArrowWalksInBattleExactlyAsLongAsHeld) {
    if (!have("Xvfb") || !have("xdotool") || !have("xwd") || !have("faketime"))
        GTEST_SKIP() << "needs Xvfb, xdotool, xwd and faketime (scripts/test.sh installs them)";
    Route route{};
    ASSERT_TRUE(find_route(route))
        << "no seed near " << FIRST_SEED << " starts a battle in a few steps";
    if (!display.start())
        GTEST_SKIP() << "Xvfb could not start a virtual display";
    start_game(route.seed);

    ASSERT_TRUE(wait_for([](const Screen& s) { return contains(s, "Hi there Adventurer,"); }).ok)
        << "no title";
    xdotool("key Return");
    ASSERT_TRUE(wait_for([](const Screen& s) { return contains(s, "You have:"); }).ok)
        << "Enter did not start a game";

    for (int i = 0; i < route.taps; ++i) {
        xdotool(std::string("key ") + KEY_NAMES[route.step]);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(wait_for([&](const Screen& s) { return s.rows == route.versus; }).ok)
        << "no trainer came after " << route.taps << " steps";
    xdotool("key Return");
    const Screen battle = wait_for([&](const Screen& s) {
        return !contains(s, "You have:") && s.rows != route.versus &&
               find_fighter(s, '^').first + find_fighter(s, 'v').first +
                       find_fighter(s, '<').first + find_fighter(s, '>').first >
                   -4;
    });
    ASSERT_TRUE(battle.ok) << "Enter on the versus screen did not start the battle";

    const auto start = Clock::now();
    xdotool(std::string("keydown ") + KEY_NAMES[route.hold]);
    std::this_thread::sleep_for(std::chrono::milliseconds(HOLD_MS));
    xdotool(std::string("keyup ") + KEY_NAMES[route.hold]);
    const double held_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Screen after = screen();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const Screen later = screen();
    const auto [x1, y1] = find_fighter(after, route.glyph);
    const auto [x2, y2] = find_fighter(later, route.glyph);
    ASSERT_GE(x1, 0) << "the fighter does not face the way it walked";
    EXPECT_EQ(y1, route.player_y);
    EXPECT_EQ(x1, x2) << "the fighter walked on after the release";
    EXPECT_EQ(y1, y2);

    const int steps = std::abs(x1 - route.player_x);
    const double expected = held_ms / double(SLEEP_MS) / double(route.step_ticks);
    RecordProperty("held_ms", int(held_ms));
    RecordProperty("steps", steps);
    RecordProperty("expected_steps_x10", int(expected * 10));
    EXPECT_NEAR(double(steps), expected, 1.5)
        << "held " << held_ms << " ms, a step every " << route.step_ticks << " ticks";

    xdotool("key ctrl+c");
    EXPECT_EQ(wait_exit(), 0) << "Ctrl+C in the window should end the game with status 0";
}

bool have_all_tools() {
    return have("Xvfb") && have("xdotool") && have("xwd") && have("faketime");
}

// What another X client can do to the game's window: destroy it (no command-line tool does).
bool destroy_window(const std::string& display, const std::string& window) {
    void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return false;
    auto open_display = reinterpret_cast<Display* (*)(const char*)>(dlsym(lib, "XOpenDisplay"));
    auto destroy = reinterpret_cast<int (*)(Display*, ::Window)>(dlsym(lib, "XDestroyWindow"));
    auto sync = reinterpret_cast<int (*)(Display*, Bool)>(dlsym(lib, "XSync"));
    auto close_display = reinterpret_cast<int (*)(Display*)>(dlsym(lib, "XCloseDisplay"));
    Display* d =
        open_display && destroy && sync && close_display ? open_display(display.c_str()) : nullptr;
    if (d) {
        destroy(d, ::Window(std::stoul(window)));
        sync(d, False);
        close_display(d);
    }
    dlclose(lib);
    return d != nullptr;
}

// Every way a game in the window can end from outside ends it as closing it does: status 0 and
// the seed line, and nothing from Xlib.
TEST_F(WindowOnX, SignalsALostDisplayAndADestroyedWindowEndItWithTheSeedLine) {
    if (!have_all_tools())
        GTEST_SKIP() << "needs Xvfb, xdotool, xwd and faketime (scripts/test.sh installs them)";
    enum class Way { QUIT, PIPE, KILL_CLIENT, DESTROY_WINDOW, SERVER_GONE };
    const struct {
        Way way;
        const char* name;
    } ways[] = {
        {Way::QUIT, "SIGQUIT"},
        {Way::PIPE, "SIGPIPE"},
        {Way::KILL_CLIENT, "xdotool windowkill"},
        {Way::DESTROY_WINDOW, "XDestroyWindow from another client"},
        {Way::SERVER_GONE, "the X server ends"},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.name);
        VirtualDisplay own;
        if (!own.start())
            GTEST_SKIP() << "Xvfb could not start a virtual display";
        std::swap(display.pid, own.pid);
        std::swap(display.name, own.name);
        start_game(FIRST_SEED);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(
            wait_for([](const Screen& s) { return contains(s, "Hi there Adventurer,"); }).ok);
        xdotool("key Return");
        ASSERT_TRUE(wait_for([](const Screen& s) { return contains(s, "You have:"); }).ok);
        // The game itself, not faketime, which waits for it and passes its status on.
        const pid_t game = pid_t(std::atoi(
            run_output("DISPLAY=" + display.name + " xdotool getwindowpid " + window).c_str()));
        ASSERT_GT(game, 0);
        switch (w.way) {
        case Way::QUIT:
            kill(game, SIGQUIT);
            break;
        case Way::PIPE:
            kill(game, SIGPIPE);
            break;
        case Way::KILL_CLIENT:
            xdotool("windowkill " + window);
            break;
        case Way::DESTROY_WINDOW:
            ASSERT_TRUE(destroy_window(display.name, window));
            break;
        case Way::SERVER_GONE:
            kill(display.pid, SIGTERM);
            waitpid(display.pid, nullptr, 0);
            display.pid = -1;
            break;
        }
        EXPECT_EQ(wait_exit(), 0);
        // Every way out is an ordinary quit: the seed line, and the game in progress saved.
        const std::string err = game_stderr();
        EXPECT_EQ(err.rfind("sparkbunnies: last game's seed " + std::to_string(FIRST_SEED) +
                                "; play it again with --seed " + std::to_string(FIRST_SEED) + "\n",
                            0),
                  0u)
            << err;
        EXPECT_NE(err.find("sparkbunnies: your game is saved in "), std::string::npos) << err;
        // The display of this case ends with `own`, which now holds it.
        std::swap(display.pid, own.pid);
        std::swap(display.name, own.name);
        end_game();
    }
}

// Without a window manager nobody resizes the window for full screen, though SDL believes it
// did: the picture must still fill the window as it really is, at its top left.
TEST_F(WindowOnX, FullScreenWithoutAWindowManagerKeepsThePictureInTheWindow) {
    if (!have_all_tools())
        GTEST_SKIP() << "needs Xvfb, xdotool, xwd and faketime (scripts/test.sh installs them)";
    if (!display.start())
        GTEST_SKIP() << "Xvfb could not start a virtual display";
    start_game(FIRST_SEED);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(wait_for([](const Screen& s) { return contains(s, "Hi there Adventurer,"); }).ok);
    xdotool("key F11");
    xdotool("key Return");
    ASSERT_TRUE(wait_for([](const Screen& s) { return contains(s, "You have:"); }).ok)
        << "the picture left the window after F11";
    xdotool("key F11");
    // A step somewhere changes the cave: drawn where it belongs, it still reads.
    const Screen before = screen();
    ASSERT_TRUE(before.ok);
    bool moved = false;
    for (const char* key : {"Left", "Right", "Up", "Down"}) {
        xdotool(std::string("key ") + key);
        if (wait_for([&](const Screen& s) {
                return s.rows != before.rows && contains(s, "You have:");
            }).ok) {
            moved = true;
            break;
        }
    }
    EXPECT_TRUE(moved) << "the picture left the window after F11 again";
}

// Unmapped (what a minimise does), the game stands still: a trainer on its way stops, and
// goes on once the window is back.
TEST_F(WindowOnX, AnUnmappedWindowPausesTheGame) {
    if (!have_all_tools())
        GTEST_SKIP() << "needs Xvfb, xdotool, xwd and faketime (scripts/test.sh installs them)";
    Route route{};
    ASSERT_TRUE(find_route(route));
    if (!display.start())
        GTEST_SKIP() << "Xvfb could not start a virtual display";
    start_game(route.seed);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(wait_for([](const Screen& s) { return contains(s, "Hi there Adventurer,"); }).ok);
    xdotool("key Return");
    ASSERT_TRUE(wait_for([](const Screen& s) { return contains(s, "You have:"); }).ok);
    // The taps bring a trainer, who then walks up by the clock: unmapped, the clock stops.
    for (int i = 0; i < route.taps; ++i) {
        xdotool(std::string("key ") + KEY_NAMES[route.step]);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    xdotool("windowunmap --sync " + window);
    std::this_thread::sleep_for(std::chrono::milliseconds(APPROACH_PASSES * SLEEP_MS * 2));
    xdotool("windowmap --sync " + window);
    const Screen back = wait_for([](const Screen& s) { return contains(s, "You have:"); });
    ASSERT_TRUE(back.ok);
    EXPECT_NE(back.rows, route.versus) << "the trainer came while the window was away";
    ASSERT_TRUE(wait_for([&](const Screen& s) { return s.rows == route.versus; }).ok)
        << "the trainer did not come once the window was back";
}

// A client of the display of its own, as a window manager or a second program is: Xlib and
// XTEST found at run time, as the game finds them.
struct XClient {
    void* x11 = nullptr;
    void* xtst = nullptr;
    Display* d = nullptr;
    Display* (*open_display)(const char*) = nullptr;
    int (*close_display)(Display*) = nullptr;
    int (*sync)(Display*, Bool) = nullptr;
    int (*grab_server)(Display*) = nullptr;
    int (*ungrab_server)(Display*) = nullptr;
    Atom (*intern_atom)(Display*, const char*, Bool) = nullptr;
    Status (*send_event)(Display*, ::Window, Bool, long, XEvent*) = nullptr;
    KeyCode (*keysym_to_keycode)(Display*, KeySym) = nullptr;
    int (*fake_key_event)(Display*, unsigned, Bool, unsigned long) = nullptr;
    KeySym (*string_to_keysym)(const char*) = nullptr;

    template <typename F> static bool find(void* lib, const char* name, F& f) {
        f = lib ? reinterpret_cast<F>(dlsym(lib, name)) : nullptr;
        return f != nullptr;
    }
    bool open(const std::string& display) {
        x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        const bool found =
            find(x11, "XOpenDisplay", open_display) && find(x11, "XCloseDisplay", close_display) &&
            find(x11, "XSync", sync) && find(x11, "XGrabServer", grab_server) &&
            find(x11, "XUngrabServer", ungrab_server) && find(x11, "XInternAtom", intern_atom) &&
            find(x11, "XSendEvent", send_event) &&
            find(x11, "XKeysymToKeycode", keysym_to_keycode) &&
            find(x11, "XStringToKeysym", string_to_keysym) &&
            find(xtst, "XTestFakeKeyEvent", fake_key_event);
        d = found ? open_display(display.c_str()) : nullptr;
        return d != nullptr;
    }
    ~XClient() {
        if (d)
            close_display(d);
        if (xtst)
            dlclose(xtst);
        if (x11)
            dlclose(x11);
    }

    // What a window manager sends when the user closes a window.
    void close_window(const std::string& window) {
        const ::Window w = ::Window(std::stoul(window));
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = intern_atom(d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(intern_atom(d, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        send_event(d, w, False, NoEventMask, &e);
        sync(d, False);
    }
    // A real key press and release (XTEST), as xdotool sends them.
    void tap(KeySym key) {
        const KeyCode code = keysym_to_keycode(d, key);
        fake_key_event(d, code, True, 0);
        fake_key_event(d, code, False, 0);
        sync(d, False);
    }
    // Half a tap: a key held down (down) or let go, by its xdotool name.
    void key(const char* name, bool down) {
        fake_key_event(d, keysym_to_keycode(d, string_to_keysym(name)), down ? True : False, 0);
        sync(d, False);
    }
};

// What /proc says of a process's main thread: its state letter, and the system call it is in
// with its first three arguments (number -1: none).
struct ThreadState {
    char state = '?';
    long call = -1;
    unsigned long long args[3] = {};
};

ThreadState thread_state(pid_t pid) {
    ThreadState t;
    const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid);
    std::ifstream stat(task + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t paren = line.rfind(')');
    if (paren != std::string::npos && paren + 2 < line.size())
        t.state = line[paren + 2];
    std::ifstream syscall(task + "/syscall");
    std::string word;
    if (syscall >> word && word != "running")
        t.call = std::stol(word);
    for (auto& a : t.args)
        if (syscall >> word)
            a = std::stoull(word, nullptr, 16);
    return t;
}

bool stop_process(pid_t pid) {
    kill(pid, SIGSTOP);
    for (int i = 0; i < 400; ++i) {
        if (thread_state(pid).state == 'T')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// poll(2) with its timeout in milliseconds, or the same poll carried on after a stop (x86-64's
// numbers; elsewhere SDL polls through ppoll, whose timeout /proc does not show).
#if defined(__x86_64__)
constexpr bool POLL_READABLE = true;
#else
constexpr bool POLL_READABLE = false;
#endif

bool in_poll(const ThreadState& t) {
    return POLL_READABLE && (t.call == 7 || t.call == 219);
}

// Stops the game where it waits out the rest of a pass (a poll of the display with a timeout
// of a pass at most): what it drew is all shown, and the next thing it does is read what has
// come. Elsewhere (a frame tick, a round trip to the X server, which polls without a timeout)
// it is let go on a few milliseconds and stopped again.
bool stop_while_waiting(pid_t pid, std::mt19937& random) {
    std::uniform_int_distribution<int> gap(1, 9);
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (!stop_process(pid))
            return false;
        const ThreadState t = thread_state(pid);
        const auto timeout = int32_t(uint32_t(t.args[2]));
        if (in_poll(t) && timeout > 0 && timeout <= int32_t(SLEEP_MS))
            return true;
        kill(pid, SIGCONT);
        std::this_thread::sleep_for(std::chrono::milliseconds(gap(random)));
    }
    return false;
}

// The processor time the main thread has had, in nanoseconds.
uint64_t cpu_time(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                       "/schedstat");
    uint64_t ns = 0;
    stat >> ns;
    return ns;
}

// Waits until the game, having worked since `cpu_before`, blocks in a poll without a timeout
// (a round trip to the server, or an idle wait) and stays there.
bool wait_until_blocked_after(pid_t pid, uint64_t cpu_before) {
    const auto end = Clock::now() + std::chrono::milliseconds(RESUME_MS);
    uint64_t last = cpu_before;
    int still = 0;
    while (Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const ThreadState t = thread_state(pid);
        const uint64_t cpu = cpu_time(pid);
        const bool blocked = in_poll(t) && int32_t(uint32_t(t.args[2])) == -1;
        still = blocked && cpu > cpu_before && cpu == last ? still + 1 : 0;
        last = cpu;
        if (still >= 4)
            return true;
    }
    return false;
}

std::string screen_text(const Screen& s) {
    std::string text;
    for (const std::string& row : s.rows)
        text += row + "\n";
    return text;
}

// The cells whose pixels differ, for failure messages.
std::string differing_cells(const Picture& a, const Picture& b) {
    std::string cells;
    for (int cy = 0; cy < SCREEN_HEIGHT; ++cy)
        for (int cx = 0; cx < SCREEN_WIDTH; ++cx) {
            bool differs = false;
            for (int y = 0; y < FONT_GLYPH_HEIGHT && !differs; ++y)
                for (int x = 0; x < FONT_GLYPH_WIDTH && !differs; ++x)
                    differs = a.at(cx * FONT_GLYPH_WIDTH + x, cy * FONT_GLYPH_HEIGHT + y) !=
                              b.at(cx * FONT_GLYPH_WIDTH + x, cy * FONT_GLYPH_HEIGHT + y);
            if (differs && cells.size() < 400)
                cells += "(" + std::to_string(cx) + "," + std::to_string(cy) + ") ";
        }
    return cells;
}

const char* const BATTLE_KEYS[] = {"space", "Left", "Right", "Up", "Down", "space", "space"};

// A game in a battle, played on with keys at random gaps, closed the way a window manager
// closes a window: started again, the title says a game is saved, and Enter shows exactly the
// picture that was left, pixel for pixel.
TEST_F(WindowOnX, AGameClosedInABattleResumesAfterEnterToTheSamePicture) {
    if (!have_all_tools())
        GTEST_SKIP() << "needs Xvfb, xdotool, xwd and faketime (scripts/test.sh installs them)";
    Route route{};
    ASSERT_TRUE(find_route(route));
    if (!display.start())
        GTEST_SKIP() << "Xvfb could not start a virtual display";
    if (!POLL_READABLE)
        GTEST_SKIP() << "tells where the game waits by x86-64's system call numbers";
    XClient x;
    if (!x.open(display.name))
        GTEST_SKIP() << "libX11 and libXtst are needed to close the window as a window manager";
    std::mt19937 random(20);
    std::uniform_int_distribution<int> gap(20, 160);

    start_game(route.seed);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(wait_for([](const Screen& s) { return contains(s, "Hi there Adventurer,"); }).ok);
    xdotool("key Return");
    ASSERT_TRUE(wait_for([](const Screen& s) { return contains(s, "You have:"); }).ok);
    for (int i = 0; i < route.taps; ++i) {
        xdotool(std::string("key ") + KEY_NAMES[route.step]);
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + gap(random)));
    }
    ASSERT_TRUE(wait_for([&](const Screen& s) { return s.rows == route.versus; }).ok);
    xdotool("key Return");
    ASSERT_TRUE(wait_for([&](const Screen& s) {
                    return !contains(s, "You have:") && s.rows != route.versus &&
                           find_fighter(s, '^').first + find_fighter(s, 'v').first +
                                   find_fighter(s, '<').first + find_fighter(s, '>').first >
                               -4;
                }).ok)
        << "Enter on the versus screen did not start the battle";
    for (int i = 0; i < 12; ++i) {
        const std::string key = BATTLE_KEYS[size_t(random()) % std::size(BATTLE_KEYS)];
        xdotool("keydown " + key);
        std::this_thread::sleep_for(std::chrono::milliseconds(gap(random)));
        xdotool("keyup " + key);
        std::this_thread::sleep_for(std::chrono::milliseconds(gap(random)));
    }
    const pid_t game = pid_t(std::atoi(
        run_output("DISPLAY=" + display.name + " xdotool getwindowpid " + window).c_str()));
    ASSERT_GT(game, 0);
    ASSERT_TRUE(stop_while_waiting(game, random)) << "the game was never seen waiting";
    Picture left;
    const bool read = read_picture(display.name, window, left);
    x.close_window(window);
    // The close must be waiting to be read when the game goes on, or a pass could end first.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(game, SIGCONT);
    ASSERT_TRUE(read) << "the window could not be read";
    const Screen left_screen = decode(left);
    EXPECT_EQ(wait_exit(), 0) << "closing the window should end the game with status 0";
    const std::string err = game_stderr();
    const std::string seed = std::to_string(route.seed);
    const std::string save =
        std::string(std::getenv("XDG_STATE_HOME")) + "/sparkbunnies/saved-game.sbrec";
    EXPECT_EQ(err, "sparkbunnies: last game's seed " + seed + "; play it again with --seed " +
                       seed + "\nsparkbunnies: your game is saved in " + save +
                       "\nsparkbunnies: run sparkbunnies again and press Enter to continue it\n");

    start_game(route.seed);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(wait_for([](const Screen& s) {
                    return contains(s, "Hi there Adventurer,") &&
                           contains(s, "[Press Enter to continue]");
                }).ok)
        << "the title does not say a game is saved";
    const pid_t again = pid_t(std::atoi(
        run_output("DISPLAY=" + display.name + " xdotool getwindowpid " + window).c_str()));
    ASSERT_GT(again, 0);
    // Enter behind a grab of the server: the game continues the game and blocks in showing its
    // first picture, which the server takes only once the game is stopped and the grab let go.
    // So the picture read is the first the window shows, before any frame tick after it.
    const uint64_t cpu_before = cpu_time(again);
    x.grab_server(x.d);
    x.tap(XK_Return);
    const bool blocked = wait_until_blocked_after(again, cpu_before);
    const bool stopped = stop_process(again);
    x.ungrab_server(x.d);
    x.sync(x.d, False);
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(blocked) << "the game did not settle after Enter";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Picture resumed;
    const bool read_again = read_picture(display.name, window, resumed);
    x.close_window(window);
    kill(again, SIGCONT);
    ASSERT_TRUE(read_again) << "the window could not be read";
    const Screen resumed_screen = decode(resumed);
    EXPECT_FALSE(contains(resumed_screen, "Hi there Adventurer,"))
        << "Enter did not continue the game";
    EXPECT_TRUE(resumed.pixels == left.pixels)
        << "left:\n"
        << screen_text(left_screen) << "resumed:\n"
        << screen_text(resumed_screen) << "cells that differ: " << differing_cells(left, resumed);
    EXPECT_EQ(wait_exit(), 0);
    EXPECT_NE(game_stderr().find("sparkbunnies: your game is saved in " + save), std::string::npos)
        << game_stderr();
}

// A player walking in a battle changes a few cells a frame, which go to the server without
// waiting for it: while another client holds the server, the game goes on waiting out its
// passes, where a round trip after each picture would block it until the server is let go.
TEST_F(WindowOnX, AServerBusyWithAnotherClientDoesNotHoldTheFramesBack) {
    if (!have_all_tools())
        GTEST_SKIP() << "needs Xvfb, xdotool, xwd and faketime (scripts/test.sh installs them)";
    Route route{};
    ASSERT_TRUE(find_route(route));
    if (!display.start())
        GTEST_SKIP() << "Xvfb could not start a virtual display";
    if (!POLL_READABLE)
        GTEST_SKIP() << "tells where the game waits by x86-64's system call numbers";
    XClient x;
    if (!x.open(display.name))
        GTEST_SKIP() << "libX11 and libXtst are needed to hold the server";
    start_game(route.seed);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(wait_for([](const Screen& s) { return contains(s, "Hi there Adventurer,"); }).ok);
    xdotool("key Return");
    ASSERT_TRUE(wait_for([](const Screen& s) { return contains(s, "You have:"); }).ok);
    for (int i = 0; i < route.taps; ++i) {
        xdotool(std::string("key ") + KEY_NAMES[route.step]);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(wait_for([&](const Screen& s) { return s.rows == route.versus; }).ok);
    xdotool("key Return");
    ASSERT_TRUE(wait_for([&](const Screen& s) {
                    return !contains(s, "You have:") && s.rows != route.versus &&
                           find_fighter(s, '^').first + find_fighter(s, 'v').first +
                                   find_fighter(s, '<').first + find_fighter(s, '>').first >
                               -4;
                }).ok)
        << "Enter on the versus screen did not start the battle";
    const pid_t game = pid_t(std::atoi(
        run_output("DISPLAY=" + display.name + " xdotool getwindowpid " + window).c_str()));
    ASSERT_GT(game, 0);

    x.grab_server(x.d);
    x.key(KEY_NAMES[route.hold], true);
    // Steps enough to show several pictures.
    std::this_thread::sleep_for(std::chrono::milliseconds(int(route.step_ticks * SLEEP_MS * 4)));
    bool waiting = false, stopped = true;
    for (int attempt = 0; attempt < 50 && !waiting && stopped; ++attempt) {
        stopped = stop_process(game);
        const ThreadState t = thread_state(game);
        const auto timeout = int32_t(uint32_t(t.args[2]));
        waiting = in_poll(t) && timeout >= 0 && timeout <= int32_t(SLEEP_MS);
        kill(game, SIGCONT);
        std::this_thread::sleep_for(std::chrono::milliseconds(7));
    }
    x.key(KEY_NAMES[route.hold], false);
    x.ungrab_server(x.d);
    x.sync(x.d, False);
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(waiting) << "the game stood still while the server was held";
    // Let go, the server takes what was put meanwhile: the fighter has walked.
    EXPECT_TRUE(wait_for([&](const Screen& s) {
                    const auto [fx, fy] = find_fighter(s, route.glyph);
                    return fx >= 0 && fy == route.player_y && fx != route.player_x;
                }).ok)
        << "the walk was not shown";
}

// On X the window's size is in the screen's own pixels whatever the desktop's scaling (SDL
// reports no other size and no scale), so on the screen of a desktop scaled to 100, 125, 150
// or 200 % the picture opens at the largest whole scale that fits, and every game pixel is a
// whole block of screen pixels: no stroke one pixel wide here and two there.
TEST_F(WindowOnX, AtEveryDesktopScalingEachGamePixelIsAWholeBlockOfScreenPixels) {
    if (!have_all_tools())
        GTEST_SKIP() << "needs Xvfb, xdotool, xwd and faketime (scripts/test.sh installs them)";
    const struct {
        const char* screen;
        const char* dpi;
        int32_t scale;
    } cases[] = {
        {"1280x800x24", "96", 2},   // 100 %
        {"1600x1000x24", "120", 2}, // 125 %: two and a half would not be whole
        {"1920x1200x24", "144", 3}, // 150 %
        {"2560x1600x24", "192", 4}, // 200 %
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + " at " + c.dpi + " dpi");
        VirtualDisplay own;
        if (!own.start(c.screen, c.dpi))
            GTEST_SKIP() << "Xvfb could not start a virtual display";
        std::swap(display.pid, own.pid);
        std::swap(display.name, own.name);
        start_game(FIRST_SEED);
        ASSERT_FALSE(HasFatalFailure());
        // The game pixels, one screen pixel of each block, as a picture of scale 1.
        Picture big, small;
        bool title = false;
        const auto end = Clock::now() + std::chrono::milliseconds(WAIT_SCREEN_MS);
        while (!title && Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!read_picture(display.name, window, big) || big.width != PICTURE_WIDTH * c.scale ||
                big.height != PICTURE_HEIGHT * c.scale)
                continue;
            small.width = PICTURE_WIDTH;
            small.height = PICTURE_HEIGHT;
            small.pixels.assign(size_t(PICTURE_WIDTH) * size_t(PICTURE_HEIGHT), 0);
            for (int y = 0; y < PICTURE_HEIGHT; ++y)
                for (int x = 0; x < PICTURE_WIDTH; ++x)
                    small.pixels[size_t(y) * size_t(PICTURE_WIDTH) + size_t(x)] =
                        big.at(x * c.scale, y * c.scale);
            title = contains(decode(small), "Hi there Adventurer,");
        }
        ASSERT_TRUE(title) << "no title at scale " << c.scale << " (the window is " << big.width
                           << " by " << big.height << ")";
        int split = 0;
        for (int y = 0; y < big.height; ++y)
            for (int x = 0; x < big.width; ++x)
                split += big.at(x, y) != small.at(x / c.scale, y / c.scale);
        EXPECT_EQ(split, 0) << "screen pixels unlike the rest of their game pixel's block";
        std::swap(display.pid, own.pid);
        std::swap(display.name, own.name);
        end_game();
    }
}

} // namespace

// The game and the replay viewer on the real Windows console backend, for the tests that run in
// Wine's console window: after every present the console is read back, so a test knows what the
// player was really shown, present for present, without racing screenshots against the frames.
//
//   console_probe play FRAMES
//       Plays as the program does, saving included, and appends every presented screen as the
//       console shows it to FRAMES (see write_frame), written at once so that a process ended
//       without notice still leaves its last screen there.
//   console_probe watch-window TEXT
//       Plays as the program does, and appends to TEXT what the console window shows whenever
//       that changes, read after every pump: a line "== WIDTHxHEIGHT TITLE" (the window's size
//       in cells and the console's title), then the window's rows without their trailing
//       spaces; first the title before the game, as "== before TITLE", and last the title the
//       game left, as "== after TITLE".
//   console_probe replay RECORDING SPEED RESULT
//   console_probe replay-playthrough SPEED RESULT
//       Replays the recording (or the computer player's whole won game of seed 42, recorded
//       here through the journal as the program records) with the viewer headless for the
//       reference, then with the viewer in the console, and checks at every present that the
//       console shows the engine's screen and that the screen is the reference's. SPEED is a
//       power of two from 1 to 64, or max. RESULT gets "ok" and the count of presents, or
//       what differed first; then the last screen, as 25 rows of its characters and 25 rows
//       of console attributes (two hex digits a cell), for a screenshot to be held against.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "autoplayer/autoplayer.h"
#include "engine/engine.h"
#include "engine/headless_backend.h"
#include "engine/win32/console_backend.h"
#include "engine/win32/console_records.h"
#include "game/game_state.h"
#include "program/command_line.h"
#include "scenes/scene.h"
#include "scenes/title.h"
#include "session/journal.h"
#include "session/recording.h"
#include "session/replay_viewer.h"
#include "session/saved_game.h"
#include "support/test_support.h"

namespace {

constexpr int CELLS = SCREEN_WIDTH * SCREEN_HEIGHT;
// The computer player's budget for the whole game, as the headless replay tests give it.
constexpr uint64_t PLAYTHROUGH_PASSES = 3'000'000;
constexpr uint32_t PLAYTHROUGH_SEED = 42;
// Presents that may still come after the reference's last one, and how long the viewer may go
// without presenting before the probe gives up on it.
constexpr uint32_t AFTER_LAST_MS = 500;
constexpr uint32_t STALL_MS = 5000;
constexpr size_t MAX_CELLS_TOLD = 8;

using Frame = std::vector<Cell>;

// What the console holds in one cell, as ReadConsoleOutputW gives it.
struct Shown {
    wchar_t ch;
    uint16_t attr;
};
using ShownFrame = std::vector<Shown>;

struct Probe {
    EngineBackend console;       // the backend as it is
    HANDLE shown;                // the console's active screen buffer, the game's own
    wchar_t wide[256];           // a cell's byte as the console's code page shows it
    HANDLE frames_file;          // play: where every shown screen goes
    std::vector<Frame> expected; // replay: the reference's screens
    size_t presents;
    std::string failure; // the first difference, empty while there is none
    uint64_t last_present_ms;
    bool stop_armed;
    FILE* window_text;      // watch-window: where what the window shows goes
    std::string last_shown; // and what it showed when last written
};

Probe p{};

uint64_t now_ms() {
    return GetTickCount64();
}

Frame frame_of(const CellBuffer& s) {
    Frame f;
    f.reserve(CELLS);
    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y)
        for (int32_t x = 0; x < SCREEN_WIDTH; ++x)
            f.push_back(cell_at(s, x, y));
    return f;
}

std::string where(size_t i) {
    return "(" + std::to_string(i % SCREEN_WIDTH) + "," + std::to_string(i / SCREEN_WIDTH) + ")";
}

std::string cell_text(const Cell& c) {
    char s[48];
    std::snprintf(s, sizeof s, "'%c' bg %u fg %u", c.ch >= 32 && c.ch < 127 ? c.ch : '?', c.bg,
                  c.fg);
    return s;
}

// Reads what the console shows where the backend puts the screen; false when it shows no
// screen (the window too small, or the read failed).
bool read_console(ShownFrame& out, std::string& why) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(p.shown, &info)) {
        why = "GetConsoleScreenBufferInfo failed, error " + std::to_string(GetLastError());
        return false;
    }
    const SMALL_RECT& w = info.srWindow;
    const ConsoleLayout at =
        console_layout(w.Left, w.Top, w.Right - w.Left + 1, w.Bottom - w.Top + 1);
    if (!at.fits) {
        why = "the console window is too small for the screen";
        return false;
    }
    std::vector<CHAR_INFO> cells(CELLS);
    SMALL_RECT region{SHORT(at.origin_x), SHORT(at.origin_y), SHORT(at.origin_x + SCREEN_WIDTH - 1),
                      SHORT(at.origin_y + SCREEN_HEIGHT - 1)};
    if (!ReadConsoleOutputW(p.shown, cells.data(), COORD{SCREEN_WIDTH, SCREEN_HEIGHT}, COORD{0, 0},
                            &region)) {
        why = "ReadConsoleOutputW failed, error " + std::to_string(GetLastError());
        return false;
    }
    out.resize(CELLS);
    for (int i = 0; i < CELLS; ++i)
        out[size_t(i)] = Shown{cells[size_t(i)].Char.UnicodeChar, cells[size_t(i)].Attributes};
    return true;
}

// The cells where the console does not show the engine's screen, for the failure line.
std::string console_differences(const Frame& screen, const ShownFrame& shown) {
    std::string s;
    size_t told = 0, count = 0;
    for (size_t i = 0; i < screen.size(); ++i) {
        const Cell& c = screen[i];
        if (shown[i].ch == p.wide[c.ch] && shown[i].attr == console_attribute(c.bg, c.fg))
            continue;
        ++count;
        if (told++ < MAX_CELLS_TOLD) {
            char d[64];
            std::snprintf(d, sizeof d, " console U+%04X attr %02X", unsigned(shown[i].ch),
                          unsigned(shown[i].attr));
            s += " " + where(i) + " screen " + cell_text(c) + d + ";";
        }
    }
    return count ? std::to_string(count) + " cells:" + s : "";
}

std::string reference_differences(const Frame& screen, const Frame& want) {
    std::string s;
    size_t told = 0, count = 0;
    for (size_t i = 0; i < screen.size(); ++i) {
        const Cell& a = screen[i];
        const Cell& b = want[i];
        if (a.ch == b.ch && a.bg == b.bg && a.fg == b.fg)
            continue;
        ++count;
        if (told++ < MAX_CELLS_TOLD)
            s += " " + where(i) + " " + cell_text(a) + " where the reference has " + cell_text(b) +
                 ";";
    }
    return count ? std::to_string(count) + " cells:" + s : "";
}

// A frame of FRAMES: 'F', the scene shown, 1 when the console showed exactly the engine's
// screen, a spare byte, then the console's 80 by 25 cells row by row, each its UTF-16
// character and its attribute, little-endian.
void write_frame(const ShownFrame& shown, bool same) {
    std::vector<uint8_t> bytes{'F', game.current_scene.id, uint8_t(same ? 1 : 0), 0};
    for (const Shown& s : shown)
        for (const uint16_t v : {uint16_t(s.ch), s.attr}) {
            bytes.push_back(uint8_t(v & 0xff));
            bytes.push_back(uint8_t(v >> 8));
        }
    DWORD wrote = 0;
    WriteFile(p.frames_file, bytes.data(), DWORD(bytes.size()), &wrote, nullptr);
}

void stop_now(void* user) {
    Engine* engine = static_cast<Engine*>(user);
    engine->ops.stop(engine);
}

void fail(Engine* engine, const std::string& why) {
    if (p.failure.empty())
        p.failure = "present " + std::to_string(p.presents) + ": " + why;
    if (!p.stop_armed) {
        p.stop_armed = true;
        engine_arm(engine, 0, stop_now, engine);
    }
}

void probe_present(Engine* engine) {
    p.console.present(engine);
    ++p.presents;
    p.last_present_ms = now_ms();
    const Frame screen = frame_of(engine->screen);
    ShownFrame shown;
    std::string why;
    const bool read = read_console(shown, why);
    const std::string wrong = read ? console_differences(screen, shown) : why;
    if (p.frames_file) {
        if (read)
            write_frame(shown, wrong.empty());
        return;
    }
    if (!wrong.empty())
        return fail(engine, "the console does not show the screen: " + wrong);
    if (p.presents > p.expected.size())
        return fail(engine,
                    "more presents than the reference's " + std::to_string(p.expected.size()));
    const std::string astray = reference_differences(screen, p.expected[p.presents - 1]);
    if (!astray.empty())
        return fail(engine, "the screen is not the reference's: " + astray);
    if (p.presents == p.expected.size() && !p.stop_armed) {
        p.stop_armed = true;
        engine_arm(engine, AFTER_LAST_MS, stop_now, engine);
    }
}

// A viewer that stops presenting before the reference's end would wait for a key for ever.
void watch_for_a_stall(void* user) {
    Engine* engine = static_cast<Engine*>(user);
    if (now_ms() - p.last_present_ms >= STALL_MS)
        return fail(engine, "no present for " + std::to_string(STALL_MS / 1000) +
                                " seconds, after " + std::to_string(p.presents) + " of the " +
                                std::to_string(p.expected.size()) + " the reference has");
    engine_arm(engine, 1000, watch_for_a_stall, engine);
}

Engine* create_probed_engine() {
    p.console = console_backend();
    EngineBackend probed = p.console;
    probed.present = probe_present;
    Engine* engine = create_engine(probed);
    if (!engine)
        return nullptr;
    // Opened now, CONOUT$ is the buffer the backend has just made active.
    p.shown = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    const UINT page = GetConsoleOutputCP();
    for (int b = 0; b < 256; ++b) {
        const char c = char(b);
        p.wide[b] = 0;
        MultiByteToWideChar(page, 0, &c, 1, &p.wide[b], 1);
    }
    return engine;
}

std::string console_title() {
    wchar_t title[512] = L"";
    GetConsoleTitleW(title, 512);
    char bytes[1024] = "";
    WideCharToMultiByte(CP_UTF8, 0, title, -1, bytes, sizeof bytes, nullptr, nullptr);
    return bytes;
}

// What the window shows now, as watch-window writes it; empty where it cannot be read.
std::string window_text() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(p.shown, &info))
        return "";
    const SMALL_RECT& w = info.srWindow;
    const int width = w.Right - w.Left + 1, height = w.Bottom - w.Top + 1;
    std::vector<CHAR_INFO> cells(size_t(width * height));
    SMALL_RECT region = w;
    if (!ReadConsoleOutputW(p.shown, cells.data(), COORD{SHORT(width), SHORT(height)}, COORD{0, 0},
                            &region))
        return "";
    std::string text =
        "== " + std::to_string(width) + "x" + std::to_string(height) + " " + console_title() + "\n";
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) {
            const wchar_t ch = cells[size_t(y * width + x)].Char.UnicodeChar;
            row += ch >= 32 && ch < 127 ? char(ch) : ch ? '?' : ' ';
        }
        row.erase(row.find_last_not_of(' ') + 1);
        text += row + "\n";
    }
    return text;
}

bool watching_pump(Engine* engine) {
    const bool dispatched = p.console.loop.pump(engine);
    const std::string text = window_text();
    if (!text.empty() && text != p.last_shown) {
        p.last_shown = text;
        std::fputs(text.c_str(), p.window_text);
        std::fflush(p.window_text);
    }
    return dispatched;
}

int watch_window(const char* text_path) {
    p.window_text = std::fopen(text_path, "ab");
    if (!p.window_text) {
        std::fprintf(stderr, "console_probe: cannot open %s\n", text_path);
        return 1;
    }
    std::fprintf(p.window_text, "== before %s\n", console_title().c_str());
    std::fflush(p.window_text);
    p.console = console_backend();
    EngineBackend watched = p.console;
    watched.loop.pump = watching_pump;
    Engine* engine = create_engine(watched);
    if (!engine)
        return 1;
    p.shown = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    saving_begin(engine);
    start_game(engine);
    engine->ops.run(engine);
    std::fprintf(p.window_text, "== after %s\n", console_title().c_str());
    std::fclose(p.window_text);
    return 0;
}

int play(const char* frames_path) {
    p.frames_file = CreateFileA(frames_path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (p.frames_file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "console_probe: cannot open %s\n", frames_path);
        return 1;
    }
    Engine* engine = create_probed_engine();
    if (!engine)
        return 1;
    saving_begin(engine);
    journal_attach(engine);
    start_game(engine);
    engine->ops.run(engine);
    std::fputs(saving_farewell().c_str(), stderr);
    CloseHandle(p.frames_file);
    return 0;
}

bool append(const char* data, size_t size, void* user) {
    static_cast<std::string*>(user)->append(data, size);
    return true;
}

bool playthrough(Recording& r, std::string& error) {
    std::string bytes;
    {
        HeadlessGame g;
        headless().record_frames = false;
        journal_set_sink(JournalSink{append, nullptr, nullptr, &bytes});
        autoplayer_set_seed(PLAYTHROUGH_SEED);
        const PlayResult result = autoplay(g.engine, PLAYTHROUGH_PASSES);
        journal_stop();
        journal_set_sink(JournalSink{});
        set_calendar_clock(nullptr);
        if (!result.won) {
            error = "the computer player did not win the game of seed 42";
            return false;
        }
    }
    const DecodeResult d =
        decode_recording(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), r);
    if (!d.ok)
        error = "the play-through's recording does not decode: " + d.error;
    return d.ok;
}

// The screens the viewer presents headless, where no timer is ever late.
std::vector<Frame> reference_frames(const Recording& r, ViewerSpeed speed, const ViewerNotes& notes,
                                    bool& diverged) {
    HeadlessGame g(false);
    headless().record_frames = true;
    start_viewer(g.engine, r, speed, notes);
    engine_run_loop(g.engine, g.engine->ops.loop);
    uint64_t at = 0;
    diverged = viewer_diverged(at);
    std::vector<Frame> frames;
    frames.reserve(headless().frames.size());
    for (std::vector<Cell>& f : headless().frames)
        frames.push_back(std::move(f));
    headless().frames.clear();
    return frames;
}

int write_result(const char* path, const std::string& text, const Frame* last = nullptr) {
    FILE* f = std::fopen(path, "w");
    if (!f)
        return 1;
    std::fprintf(f, "%s\n", text.c_str());
    if (last) {
        for (int y = 0; y < SCREEN_HEIGHT; ++y) {
            for (int x = 0; x < SCREEN_WIDTH; ++x) {
                const uint8_t ch = (*last)[size_t(y * SCREEN_WIDTH + x)].ch;
                std::fputc(ch >= 32 && ch < 127 ? ch : ch ? '?' : ' ', f);
            }
            std::fputc('\n', f);
        }
        for (int y = 0; y < SCREEN_HEIGHT; ++y) {
            for (int x = 0; x < SCREEN_WIDTH; ++x) {
                const Cell& c = (*last)[size_t(y * SCREEN_WIDTH + x)];
                std::fprintf(f, "%02X", unsigned(console_attribute(c.bg, c.fg)));
            }
            std::fputc('\n', f);
        }
    }
    return std::fclose(f) == 0 ? 0 : 1;
}

int replay(const char* recording_path, const char* speed_text, const char* result_path) {
    ViewerSpeed speed{};
    if (!parse_speed(speed_text, speed.power, speed.max))
        return write_result(result_path, "FAILED: no speed " + std::string(speed_text));
    Recording r;
    std::string error;
    uint64_t whole_size = 0;
    if (recording_path ? !load_recording(recording_path, r, error, &whole_size)
                       : !playthrough(r, error))
        return write_result(result_path, "FAILED: " + error);
    // What the program notes of the same file, which is no saved game here: its last screen
    // says so too.
    const ViewerNotes notes =
        recording_path ? viewer_notes(r, recording_path, "", whole_size) : ViewerNotes{};
    bool diverged = false;
    p.expected = reference_frames(r, speed, notes, diverged);
    if (diverged)
        return write_result(result_path, "FAILED: the headless replay went out of step");
    if (p.expected.empty())
        return write_result(result_path, "FAILED: the headless replay presented nothing");
    Engine* engine = create_probed_engine();
    if (!engine)
        return write_result(result_path, "FAILED: the console backend did not start");
    start_viewer(engine, r, speed, notes);
    // The viewer sleeps for good once the replay is over; the probe's own timers must still run.
    engine->handlers.idle = nullptr;
    p.last_present_ms = now_ms();
    engine_arm(engine, 1000, watch_for_a_stall, engine);
    engine->ops.run(engine);
    uint64_t at = 0;
    if (p.failure.empty() && viewer_diverged(at))
        p.failure = "the viewer went out of step at frame tick " + std::to_string(at);
    if (p.failure.empty() && p.presents != p.expected.size())
        p.failure = std::to_string(p.presents) + " presents, where the reference has " +
                    std::to_string(p.expected.size());
    if (!p.failure.empty())
        return write_result(result_path, "FAILED: " + p.failure);
    return write_result(result_path, "ok " + std::to_string(p.presents) + " presents",
                        &p.expected.back());
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "play") == 0)
        return play(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "watch-window") == 0)
        return watch_window(argv[2]);
    if (argc == 5 && std::strcmp(argv[1], "replay") == 0)
        return replay(argv[2], argv[3], argv[4]);
    if (argc == 4 && std::strcmp(argv[1], "replay-playthrough") == 0)
        return replay(nullptr, argv[2], argv[3]);
    std::fputs("usage: console_probe play FRAMES | watch-window TEXT | "
               "replay RECORDING SPEED RESULT | "
               "replay-playthrough SPEED RESULT\n",
               stderr);
    return 2;
}

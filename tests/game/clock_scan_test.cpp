// The whole game is a function of each new game's seed and of the events between frame ticks,
// which is what lets a recording replay it. A read of a clock, the calendar or another source of
// chance in the game's own code would break that silently; this scan makes it loud.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The reads allowed: the calendar that seeds a new game, the one that names its recording, the
// save file's clock, the engine's clock that the journal syncs by once a second, and the day
// whose cave the page's #daily plays; only the first and the last reach the game, as a seed.
struct Allowed {
    const char* file;
    int reads;
};
constexpr Allowed ALLOWED[] = {{"program/main_web.cpp", 1},
                               {"scenes/title.cpp", 1},
                               {"session/journal.cpp", 2},
                               {"session/save_files_posix.cpp", 1},
                               {"session/save_files_win32.cpp", 3}};

const char* const GAME_FOLDERS[] = {"battle", "creatures", "game", "program",
                                    "scenes", "session",   "shop", "world"};

const char* const CLOCK_READS[] = {
    "time(nullptr)", "time(NULL)",    "time(0)",      "time(&",       "clock()",
    "clock_gettime", "gettimeofday",  "chrono",       "rand()",       "srand(",
    "random(",       "random_device", "getpid",       "GetTickCount", "QueryPerformanceCounter",
    "GetSystemTime", "GetLocalTime",  "SDL_GetTicks", "timeGetTime"};

// A read starts a word: calendar_clock() is the game's own hook, not the C library's clock().
bool starts_word(const std::string& text, size_t at) {
    if (at == 0)
        return true;
    const char c = text[at - 1];
    return !(std::isalnum(static_cast<unsigned char>(c)) || c == '_');
}

int reads_in(const std::string& text) {
    int n = 0;
    for (const char* read : CLOCK_READS)
        for (size_t at = text.find(read); at != std::string::npos; at = text.find(read, at + 1))
            n += starts_word(text, at);
    return n;
}

TEST(ClockScan, TheScanFindsEachKindOfRead) {
    for (const char* line :
         {"uint32_t(std::time(nullptr))", "clock()", "clock_gettime(CLOCK_MONOTONIC, &t)",
          "std::chrono::steady_clock::now()", "rand() % 6", "std::random_device d;",
          "SDL_GetTicks()", "GetTickCount64()", "gettimeofday(&tv, nullptr)", "getpid()"})
        EXPECT_EQ(reads_in(line), 1) << line;
    for (const char* line : {"uint32_t scene_timer;", "calendar_clock()", "localtime_r(&t, &tm)",
                             "// the calendar time, low 32 bits", "random_free_cell(level, r)",
                             "started_at", "rng_draw()"})
        EXPECT_EQ(reads_in(line), 0) << line;
}

TEST(ClockScan, NoGameCodeReadsAClockButTheNewGamesSeed) {
    const fs::path src = fs::path(SPARKBUNNIES_TEST_DATA) / ".." / ".." / "src";
    int files = 0;
    for (const char* folder : GAME_FOLDERS) {
        for (const auto& entry : fs::recursive_directory_iterator(src / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h")
                continue;
            ++files;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            const std::string name = fs::relative(entry.path(), src).generic_string();
            int want = 0;
            for (const Allowed& a : ALLOWED)
                if (name == a.file)
                    want = a.reads;
            EXPECT_EQ(reads_in(text.str()), want) << name << " reads a clock or chance";
        }
    }
    EXPECT_GT(files, 20) << "the scan found no sources under " << src;
}

} // namespace

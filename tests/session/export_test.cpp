// Exporting recordings as terminal sessions: the bytes of each format, and the terminal-made
// recording exported and read back through a model terminal ends on the game's last screen,
// glyph and colour for every cell.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "autoplayer/autoplayer.h"
#include "engine/palette.h"
#include "engine/terminal/glyphs.h"
#include "scenes/title.h"
#include "session/export.h"
#include "session/journal.h"
#include "session/replay.h"
#include "support/screen_model.h"
#include "support/test_support.h"

namespace {

bool append(const char* data, size_t size, void* user) {
    static_cast<std::string*>(user)->append(data, size);
    return true;
}

Recording terminal_battle() {
    std::ifstream in(std::string(SPARKBUNNIES_TEST_DATA) + "/recordings/terminal-battle.sbrec",
                     std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Recording r;
    const DecodeResult d =
        decode_recording(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), r);
    EXPECT_TRUE(d.ok || d.truncated_tail) << d.error;
    return r;
}

// A walk in the cave with two still screens between keys: 25 s, then 1 s on the clock.
Recording a_walk_with_waits() {
    std::string bytes;
    {
        HeadlessGame g;
        headless().record_frames = false;
        journal_set_sink(JournalSink{append, nullptr, nullptr, &bytes});
        autoplayer_set_seed(42); // a cave whose first steps to the right are floor
        g.tap(KEY_ENTER);
        for (const uint32_t wait_ms : {25'000u, 1'000u}) {
            headless().clock_ms += wait_ms;
            g.tap(KEY_RIGHT);
            g.passes(3);
        }
        journal_stop();
        journal_set_sink(JournalSink{});
        set_calendar_clock(nullptr);
    }
    Recording r;
    EXPECT_TRUE(
        decode_recording(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), r).ok);
    return r;
}

uint32_t le32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k)
        v = v << 8 | uint8_t(s[at + size_t(k)]);
    return v;
}

// The terminal bytes of an asciicast's event lines, unescaped as JSON strings are.
std::string asciicast_output(const std::string& cast, double& last_time) {
    std::string out;
    size_t line = cast.find('\n') + 1; // past the header
    while (line < cast.size()) {
        const size_t end = cast.find('\n', line);
        last_time = std::stod(cast.substr(line + 1));
        size_t i = cast.find("\"o\", \"", line) + 6;
        for (; i < end && cast[i] != '"'; ++i) {
            if (cast[i] != '\\') {
                out += cast[i];
                continue;
            }
            const char e = cast[++i];
            if (e == 'u') {
                out += char(std::stoi(cast.substr(i + 1, 4), nullptr, 16));
                i += 4;
            } else {
                out += e;
            }
        }
        line = end + 1;
    }
    return out;
}

ModelColour rgb_of(uint8_t colour) {
    const Rgb c = console_rgb(CONSOLE_COLOUR_MAP[colour & (COLOUR_COUNT - 1)]);
    return model_rgb(c.r, c.g, c.b);
}

// The screen the game ends on, against what a terminal shows after the exported bytes.
void expect_game_screen(const std::string& terminal_bytes, const Recording& r) {
    HeadlessGame g;
    ReplayCursor c;
    ASSERT_TRUE(replay_all(g.engine, r, c));
    ScreenModel model(SCREEN_WIDTH, SCREEN_HEIGHT);
    model.feed(terminal_bytes);
    int wrong = 0;
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            const Cell& want = g.engine->screen.cells[y * SCREEN_WIDTH + x];
            const ModelCell& got = model.at(x, y);
            const bool blank = cp437_glyph(want.ch) == U' ';
            const bool differs = got.ch != cp437_glyph(want.ch) || got.bg != rgb_of(want.bg) ||
                                 (!blank && got.fg != rgb_of(want.fg));
            if (differs && wrong++ < 5)
                ADD_FAILURE() << "cell " << x << "," << y << ": " << uint32_t(got.ch) << " for "
                              << uint32_t(cp437_glyph(want.ch)) << ", bg " << int(got.bg.r) << ","
                              << int(got.bg.g) << "," << int(got.bg.b) << " kind "
                              << int(got.bg.kind) << " for colour " << int(want.bg);
        }
    EXPECT_EQ(wrong, 0) << model.row_text(0);
    EXPECT_TRUE(model.unknown.empty()) << model.unknown.front();
    // The player's terminal gets its cursor back.
    EXPECT_TRUE(model.mode(25));
}

TEST(Export, AsciicastEventsEscapeWhatJsonCannotHoldRaw) {
    struct Case {
        uint64_t ms;
        std::string data;
        const char* want;
    };
    const Case cases[] = {
        {0, "ab", "[0.000, \"o\", \"ab\"]\n"},
        {1234, "\x1b[H", "[1.234, \"o\", \"\\u001b[H\"]\n"},
        {61005, "\"\\\r\x7f", "[61.005, \"o\", \"\\\"\\\\\\u000d\\u007f\"]\n"},
        {5, "\xe2\x96\x88", "[0.005, \"o\", \"\xe2\x96\x88\"]\n"}, // UTF-8 goes as it is
    };
    for (const Case& c : cases)
        EXPECT_EQ(asciicast_event(c.ms, c.data), c.want) << c.ms;
}

TEST(Export, TtyrecFramesAreSecondsMicrosecondsAndLengthLittleEndian) {
    const std::string f = ttyrec_frame(0x01020304, 999999, "xyz");
    ASSERT_EQ(f.size(), 15u);
    EXPECT_EQ(le32(f, 0), 0x01020304u);
    EXPECT_EQ(le32(f, 4), 999999u);
    EXPECT_EQ(le32(f, 8), 3u);
    EXPECT_EQ(f.substr(12), "xyz");
}

TEST(Export, AnAsciicastEndsOnTheGamesLastScreenWithLongWaitsShortened) {
    const Recording r = terminal_battle();
    std::string cast;
    uint64_t at = 0;
    ASSERT_EQ(export_recording(r, ExportFormat::ASCIICAST, {append, &cast}, at), ExportEnd::DONE);
    EXPECT_EQ(cast.rfind("{\"version\": 2, \"width\": 80, \"height\": 25, ", 0), 0u);
    double last = 0;
    const std::string out = asciicast_output(cast, last);
    expect_game_screen(out, r);
    // No longer than watching it at real speed takes: its frame ticks and its waits as shown.
    uint64_t waits = 0;
    for (const RecordStep& step : r.steps)
        waits += shown_wait_ms(step.wait_ms);
    EXPECT_LE(last, double(r.ticks * SLEEP_MS + waits) / 1000 + 0.001);
    EXPECT_GT(last, 1.0);
}

TEST(Export, ATtyrecEndsOnTheGamesLastScreenAndItsTimesNeverGoBack) {
    const Recording r = terminal_battle();
    std::string rec;
    uint64_t at = 0;
    ASSERT_EQ(export_recording(r, ExportFormat::TTYREC, {append, &rec}, at), ExportEnd::DONE);
    std::string out;
    uint64_t before = uint64_t(r.start.started_at) * 1000000;
    size_t i = 0;
    while (i + 12 <= rec.size()) {
        const uint64_t us = uint64_t(le32(rec, i)) * 1000000 + le32(rec, i + 4);
        EXPECT_GE(us, before);
        before = us;
        const uint32_t n = le32(rec, i + 8);
        out += rec.substr(i + 12, n);
        i += 12 + n;
    }
    EXPECT_EQ(i, rec.size());
    EXPECT_EQ(le32(rec, 0), uint32_t(r.start.started_at));
    expect_game_screen(out, r);
}

TEST(Export, ARecordingOutOfStepStopsTheExport) {
    Recording r = terminal_battle();
    r.start.seed ^= 1;
    std::string out;
    uint64_t at = 99;
    EXPECT_EQ(export_recording(r, ExportFormat::ASCIICAST, {append, &out}, at),
              ExportEnd::OUT_OF_STEP);
    EXPECT_EQ(at, 0u);
}

} // namespace

// The player's waits are in the session as watching at real speed shows them, the 25 s one cut
// to 3 s: the screen after each key comes that much later, in both formats.
TEST(Export, TheWaitsOfStillScreensAreTimedAsRealSpeedShowsThem) {
    const Recording r = a_walk_with_waits();
    uint64_t shown = 0;
    for (const RecordStep& step : r.steps)
        shown += shown_wait_ms(step.wait_ms);
    ASSERT_GE(r.waited_ms, 26'000u);
    ASSERT_LT(shown, 3'000u + 1'000u + 200u) << "the long wait is cut to 3 s";
    const uint64_t ticks_ms = r.ticks * SLEEP_MS;
    std::string cast;
    uint64_t at = 0;
    ASSERT_EQ(export_recording(r, ExportFormat::ASCIICAST, {append, &cast}, at), ExportEnd::DONE);
    double last = 0;
    asciicast_output(cast, last);
    EXPECT_GE(last * 1000, double(shown) - 0.5);
    EXPECT_LE(last * 1000, double(ticks_ms + shown) + 0.5);
    std::string rec;
    ASSERT_EQ(export_recording(r, ExportFormat::TTYREC, {append, &rec}, at), ExportEnd::DONE);
    uint64_t last_us = 0;
    for (size_t i = 0; i + 12 <= rec.size(); i += 12 + le32(rec, i + 8))
        last_us = uint64_t(le32(rec, i)) * 1000000 + le32(rec, i + 4);
    EXPECT_EQ(last_us - r.start.started_at * 1000000, uint64_t(std::llround(last * 1000)) * 1000)
        << "both formats keep one time";
}

// The bytes and time a frame costs on its way to the terminal: the game's diffing encoder,
// the same encoder repainting every frame in full, and ncurses drawing the same frames with
// its own optimisation, on three frame sequences recorded from headless games.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/output_encoder.h"
#include "recording.h"

#ifdef BENCH_WITH_CURSES
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include <curses.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// The synchronized-update brackets around every frame that changes anything.
constexpr size_t SYNC_FRAMING_BYTES = 16;

struct Sequence {
    const char* name;
    std::vector<Frame> frames;
    std::vector<CellBuffer> views;
};

// Copies of the recordings with views onto them, since the encoder reads through a CellBuffer.
std::vector<Sequence>& sequences() {
    static std::vector<Sequence> all = [] {
        std::vector<Sequence> out;
        for (const FrameSequence& r : recorded_sequences())
            out.push_back({r.name, r.frames, {}});
        for (Sequence& s : out)
            for (Frame& f : s.frames)
                s.views.push_back(frame_view(f));
        return out;
    }();
    return all;
}

bool same(const Cell& a, const Cell& b) {
    return a.ch == b.ch && a.bg == b.bg && a.fg == b.fg;
}

size_t changed_cells(const Frame& a, const Frame& b) {
    size_t k = 0;
    for (size_t i = 0; i < a.size(); ++i)
        k += !same(a[i], b[i]);
    return k;
}

std::unique_ptr<OutputEncoder> make_encoder(ColourMode colours) {
    auto e = std::make_unique<OutputEncoder>();
    encoder_init(*e, colours, GlyphSet::UTF8);
    encoder_resize(*e, SCREEN_WIDTH, SCREEN_HEIGHT);
    return e;
}

void set_frame_counters(benchmark::State& state, size_t frames, size_t bytes_per_pass) {
    state.counters["frames"] = double(frames);
    state.counters["bytes_per_frame"] = double(bytes_per_pass) / double(frames);
    state.counters["time_per_frame"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
}

// How the bytes of each incremental frame follow the number of cells it changes: the average
// and the worst bytes per changed cell, the framing left out.
void set_proportion_counters(benchmark::State& state, Sequence& s, ColourMode colours) {
    auto e = make_encoder(colours);
    encode_frame(*e, s.views[0]);
    size_t cells = 0, bytes = 0;
    double worst = 0;
    for (size_t i = 1; i < s.frames.size(); ++i) {
        const size_t k = changed_cells(s.frames[i - 1], s.frames[i]);
        const size_t n = encode_frame(*e, s.views[i]);
        if (k == 0)
            continue;
        cells += k;
        bytes += n - SYNC_FRAMING_BYTES;
        worst = std::max(worst, double(n - SYNC_FRAMING_BYTES) / double(k));
    }
    state.counters["changed_cells_per_frame"] = double(cells) / double(s.frames.size() - 1);
    state.counters["bytes_per_changed_cell"] = cells ? double(bytes) / double(cells) : 0;
    state.counters["worst_bytes_per_changed_cell"] = worst;
}

// Every frame after the first as the game sends it: only what changed since the one before.
// Between passes the terminal is brought back to the first frame, untimed.
void BM_encoder_incremental(benchmark::State& state, size_t which, ColourMode colours) {
    Sequence& s = sequences()[which];
    auto e = make_encoder(colours);
    encode_frame(*e, s.views[0]);
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        encode_frame(*e, s.views[0]);
        state.ResumeTiming();
        bytes = 0;
        for (size_t i = 1; i < s.views.size(); ++i)
            bytes += encode_frame(*e, s.views[i]);
        benchmark::DoNotOptimize(bytes);
    }
    set_frame_counters(state, s.views.size() - 1, bytes);
    set_proportion_counters(state, s, colours);
}

// Every frame repainted in full, as after a resize or a resume.
void BM_encoder_full_repaint(benchmark::State& state, size_t which) {
    Sequence& s = sequences()[which];
    auto e = make_encoder(ColourMode::ANSI16);
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const CellBuffer& v : s.views) {
            encoder_invalidate(*e);
            bytes += encode_frame(*e, v);
        }
        benchmark::DoNotOptimize(bytes);
    }
    set_frame_counters(state, s.views.size(), bytes);
}

#ifdef BENCH_WITH_CURSES

// ncurses on an xterm-256color of 80 by 25 that writes into a memory file, whose growth counts
// the bytes. The game's eight colours become pairs of the same ANSI colours the encoder sends,
// the characters the same glyphs.
using CursesFrame = std::vector<std::vector<cchar_t>>; // rows of ncurses cells

struct Curses {
    SCREEN* screen = nullptr;
    FILE* out = nullptr;
    FILE* in = nullptr;
    int fd = -1;
    // The recorded frames of each sequence in ncurses cells, built once.
    std::vector<std::vector<CursesFrame>> frames;
};

short curses_colour(uint8_t colour_index) {
    const uint8_t sgr = console_ansi_fg(CONSOLE_COLOUR_MAP[colour_index]);
    return short(sgr >= 90 ? sgr - 90 + 8 : sgr - 30);
}

short pair_of(const Cell& c) {
    return short(1 + (c.bg & 7) * COLOUR_COUNT + (c.fg & 7));
}

Curses* curses_peer = nullptr;

Curses* curses() {
    if (!curses_peer)
        curses_peer = [] {
            sequences(); // recorded first, in the game's own "C" locale
            auto* p = new Curses;
            if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
                std::setlocale(LC_CTYPE, "");
            setenv("LINES", "25", 1);
            setenv("COLUMNS", "80", 1);
            p->fd = memfd_create("ncurses-output", 0);
            p->out = fdopen(p->fd, "w");
            p->in = std::fopen("/dev/null", "r");
            p->screen = newterm("xterm-256color", p->out, p->in);
            if (!p->screen) {
                std::fprintf(stderr, "encoder_bench: ncurses cannot start an xterm-256color\n");
                std::exit(1);
            }
            set_term(p->screen);
            start_color();
            for (uint8_t bg = 0; bg < COLOUR_COUNT; ++bg)
                for (uint8_t fg = 0; fg < COLOUR_COUNT; ++fg)
                    init_pair(pair_of(Cell{0, bg, fg, 0}), curses_colour(fg), curses_colour(bg));
            curs_set(0);
            leaveok(stdscr, TRUE);
            typeahead(-1);
            for (const Sequence& s : sequences()) {
                auto& frames = p->frames.emplace_back();
                for (const Frame& f : s.frames) {
                    CursesFrame& rows = frames.emplace_back(size_t(SCREEN_HEIGHT),
                                                            std::vector<cchar_t>(SCREEN_WIDTH));
                    for (int y = 0; y < SCREEN_HEIGHT; ++y)
                        for (int x = 0; x < SCREEN_WIDTH; ++x) {
                            const Cell& c = f[size_t(y * SCREEN_WIDTH + x)];
                            const wchar_t glyph[2] = {wchar_t(cp437_glyph(c.ch)), 0};
                            setcchar(&rows[size_t(y)][size_t(x)], glyph, A_NORMAL, pair_of(c),
                                     nullptr);
                        }
                }
            }
            return p;
        }();
    return curses_peer;
}

void curses_draw(const CursesFrame& rows, bool full) {
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        mvwadd_wchnstr(stdscr, y, 0, rows[size_t(y)].data(), SCREEN_WIDTH);
    if (full)
        clearok(curscr, TRUE);
    wnoutrefresh(stdscr);
    doupdate();
}

size_t curses_written(Curses& p) {
    std::fflush(p.out);
    return size_t(lseek(p.fd, 0, SEEK_CUR));
}

void curses_forget_output(Curses& p) {
    std::fflush(p.out);
    if (ftruncate(p.fd, 0) != 0 || lseek(p.fd, 0, SEEK_SET) != 0)
        std::abort();
}

// The same frames through ncurses, which keeps its own copy of the terminal and sends the
// difference (or, with `full`, clears and repaints every frame).
void BM_ncurses(benchmark::State& state, size_t which, bool full) {
    Curses& p = *curses();
    const auto& frames = p.frames[which];
    curses_draw(frames[0], true);
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        curses_draw(frames[0], full);
        curses_forget_output(p);
        state.ResumeTiming();
        for (size_t i = 1; i < frames.size(); ++i)
            curses_draw(frames[i], full);
        state.PauseTiming();
        bytes = curses_written(p);
        state.ResumeTiming();
    }
    set_frame_counters(state, frames.size() - 1, bytes);
}

#endif

void register_all() {
    for (size_t i = 0; i < sequences().size(); ++i) {
        const std::string name = sequences()[i].name;
        benchmark::RegisterBenchmark(("encoder_incremental/" + name).c_str(),
                                     BM_encoder_incremental, i, ColourMode::ANSI16);
        benchmark::RegisterBenchmark(("encoder_incremental_truecolor/" + name).c_str(),
                                     BM_encoder_incremental, i, ColourMode::TRUECOLOR);
        benchmark::RegisterBenchmark(("encoder_full_repaint/" + name).c_str(),
                                     BM_encoder_full_repaint, i);
#ifdef BENCH_WITH_CURSES
        benchmark::RegisterBenchmark(("ncurses/" + name).c_str(), BM_ncurses, i, false);
        benchmark::RegisterBenchmark(("ncurses_full_repaint/" + name).c_str(), BM_ncurses, i, true);
#endif
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    register_all();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
#ifdef BENCH_WITH_CURSES
    if (curses_peer) {
        endwin();
        delscreen(curses_peer->screen);
    }
#endif
    return 0;
}

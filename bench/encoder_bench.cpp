// The bytes and time a frame costs on its way to the terminal: the game's diffing encoder
// against ncurses drawing the same frames in each of its set-ups, on three frame sequences
// recorded from headless games. Every byte stream is replayed through libvterm and compared
// with the frames, so only set-ups that reproduce every frame count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "engine/terminal/output_encoder.h"
#include "recording.h"

#ifdef BENCH_WITH_CURSES
#include <clocale>
#include <cwchar>

#include <curses.h>
#include <vterm.h>
#endif

namespace {

// The synchronized-update brackets around every frame that changes anything.
constexpr size_t SYNC_FRAMING_BYTES = 16;

// Copies of the recordings with views onto them, since the encoder reads through a CellBuffer.
bool is_blank(const Cell& c) {
    return c.ch == ' ';
}

// What a player sees the same: a blank shows its background alone.
bool looks_same(const Cell& a, const Cell& b) {
    return a.ch == b.ch && (a.bg & 7) == (b.bg & 7) && (is_blank(a) || (a.fg & 7) == (b.fg & 7));
}

size_t changed_cells(const Frame& a, const Frame& b) {
    size_t k = 0;
    for (size_t i = 0; i < a.size(); ++i)
        k += !looks_same(a[i], b[i]);
    return k;
}

// A floor under the bytes of any encoding of frame b after frame a with the sequences the
// encoder may use (text, cursor moves, colour changes, ECH and EL; no scrolling, no repeat),
// framed as one synchronized update: every changed glyph; each row's changed blanks, written
// or erased (3 bytes at least); one colour change (5 bytes at least) for each colour the frame
// needs but one; one byte to reach each stretch of changed cells but the first.
size_t lower_bound(const Frame& a, const Frame& b) {
    size_t bytes = 0;
    bool pairs[8][8] = {};
    bool blank_bgs[8] = {};
    size_t stretches = 0;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        size_t blanks = 0;
        bool in_stretch = false;
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            const size_t i = size_t(y) * SCREEN_WIDTH + size_t(x);
            const Cell& c = b[i];
            const bool changed = !looks_same(a[i], c);
            stretches += changed && !in_stretch;
            in_stretch = changed;
            if (!changed)
                continue;
            if (is_blank(c)) {
                ++blanks;
                blank_bgs[c.bg & 7] = true;
            } else {
                bytes += glyph_bytes(c.ch, GlyphSet::UTF8).length;
                pairs[c.fg & 7][c.bg & 7] = true;
            }
        }
        bytes += std::min<size_t>(blanks, 3);
    }
    if (stretches == 0)
        return 0;
    size_t colours = 0;
    for (int bg = 0; bg < 8; ++bg) {
        bool pair_with_bg = false;
        for (int fg = 0; fg < 8; ++fg)
            if (pairs[fg][bg]) {
                ++colours;
                pair_with_bg = true;
            }
        colours += blank_bgs[bg] && !pair_with_bg;
    }
    return SYNC_FRAMING_BYTES + bytes + 5 * (colours - 1) + (stretches - 1);
}

std::unique_ptr<OutputEncoder> make_encoder(ColourMode colours) {
    auto e = std::make_unique<OutputEncoder>();
    encoder_init(*e, colours, GlyphSet::UTF8);
    encoder_resize(*e, SCREEN_WIDTH, SCREEN_HEIGHT);
    return e;
}

// A memory file standing in for the terminal, for both sides alike.
struct Sink {
    int fd = memfd_create("frames", 0);
    size_t written() const {
        return size_t(lseek(fd, 0, SEEK_CUR));
    }
    void forget() const {
        if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0)
            std::abort();
    }
};

void write_all(int fd, const char* p, size_t n) {
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w <= 0)
            std::abort();
        p += w;
        n -= size_t(w);
    }
}

void set_frame_counters(benchmark::State& state, size_t frames, size_t bytes_per_pass) {
    state.counters["frames"] = double(frames);
    state.counters["bytes_per_frame"] = double(bytes_per_pass) / double(frames);
    state.counters["time_per_frame"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
}

// Every frame after the first as the game sends it, only what changed since the one before,
// each written into the sink as the terminal backend writes it. Between passes the terminal is
// brought back to the first frame, untimed.
void BM_encoder_incremental(benchmark::State& state, size_t which, ColourMode colours) {
    Sequence& s = sequences()[which];
    auto e = make_encoder(colours);
    const Sink sink;
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        encoder_invalidate(*e);
        encode_frame(*e, s.views[0]);
        sink.forget();
        state.ResumeTiming();
        for (size_t i = 1; i < s.views.size(); ++i) {
            const size_t n = encode_frame(*e, s.views[i]);
            if (n)
                write_all(sink.fd, e->out.data(), n);
        }
        state.PauseTiming();
        bytes = sink.written();
        state.ResumeTiming();
    }
    set_frame_counters(state, s.views.size() - 1, bytes);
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

// ---- Replaying bytes into libvterm ----

// The ANSI colour number (0..15) a colour index is sent as.
uint8_t ansi_index(uint8_t colour_index) {
    const uint8_t sgr = console_ansi_fg(CONSOLE_COLOUR_MAP[colour_index & 7]);
    return uint8_t(sgr >= 90 ? sgr - 90 + 8 : sgr - 30);
}

struct Replay {
    VTerm* vt;
    VTermScreen* screen;
};

// A terminal of 80 by 25 on the alternate screen; autowrap as the sender expects it.
Replay replay_start(bool autowrap) {
    Replay r{vterm_new(SCREEN_HEIGHT, SCREEN_WIDTH), nullptr};
    vterm_set_utf8(r.vt, 1);
    r.screen = vterm_obtain_screen(r.vt);
    vterm_screen_reset(r.screen, 1);
    const std::string modes = std::string("\x1b[?1049h") + (autowrap ? "" : "\x1b[?7l");
    vterm_input_write(r.vt, modes.data(), modes.size());
    return r;
}

bool colour_is(const VTermColor& got, uint8_t colour_index, ColourMode mode) {
    if (mode == ColourMode::TRUECOLOR) {
        if (!VTERM_COLOR_IS_RGB(&got))
            return false;
        const Rgb want = console_rgb(CONSOLE_COLOUR_MAP[colour_index & 7]);
        return got.rgb.red == want.r && got.rgb.green == want.g && got.rgb.blue == want.b;
    }
    return VTERM_COLOR_IS_INDEXED(&got) && got.indexed.idx == ansi_index(colour_index);
}

// Whether the terminal shows the frame: every glyph, every background, the foreground of
// every cell that is not blank.
bool replay_shows(const Replay& r, const Frame& f, ColourMode mode) {
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            VTermScreenCell got;
            vterm_screen_get_cell(r.screen, VTermPos{y, x}, &got);
            const Cell& want = f[size_t(y) * SCREEN_WIDTH + size_t(x)];
            const uint32_t ch = got.chars[0] ? got.chars[0] : U' ';
            if (ch != cp437_glyph(want.ch) || !colour_is(got.bg, want.bg, mode) ||
                (!is_blank(want) && !colour_is(got.fg, want.fg, mode)))
                return false;
        }
    return true;
}

// The bytes of every frame after the first, and whether the terminal showed every frame.
struct Stream {
    std::vector<size_t> bytes;
    bool exact = true;
    // What the bytes after the first frame were spent on (the encoder's streams only).
    size_t glyphs = 0, moves = 0, erases = 0, colours = 0, brackets = 0;
};

// Sorts the bytes of one frame by what they do.
void count_kinds(Stream& s, const char* p, size_t n) {
    for (size_t i = 0; i < n;) {
        if (p[i] == '\x1b' && i + 1 < n && p[i + 1] == '[') {
            size_t j = i + 2;
            while (j < n && !(p[j] >= 0x40 && p[j] <= 0x7E))
                ++j;
            const size_t length = j + 1 - i;
            const char final = j < n ? p[j] : 0;
            if (p[i + 2] == '?')
                s.brackets += length;
            else if (final == 'm')
                s.colours += length;
            else if (final == 'X' || final == 'K')
                s.erases += length;
            else
                s.moves += length;
            i = j + 1;
        } else if (p[i] == '\n' || p[i] == '\r' || p[i] == '\b') {
            ++s.moves;
            ++i;
        } else {
            ++s.glyphs;
            ++i;
        }
    }
}

Stream encoder_stream(Sequence& s, ColourMode mode) {
    auto e = make_encoder(mode);
    Replay r = replay_start(false);
    Stream out;
    for (size_t i = 0; i < s.views.size(); ++i) {
        const size_t n = encode_frame(*e, s.views[i]);
        vterm_input_write(r.vt, e->out.data(), n);
        out.exact = out.exact && replay_shows(r, s.frames[i], mode);
        if (i > 0) {
            out.bytes.push_back(n);
            count_kinds(out, e->out.data(), n);
        }
    }
    vterm_free(r.vt);
    return out;
}

// ---- ncurses ----

// ncurses on 80 by 25 writing into a memory file. The game's eight colours become pairs of the
// same ANSI colours the encoder sends, the characters the same glyphs, the cursor hidden,
// `leaveok`, no typeahead checks. Each set-up adds one tuning to the one before.
struct CursesSetup {
    const char* name;
    const char* term; // an entry compiled into the benchmark's own terminfo directory
    bool default_colours;
    bool no_insert_delete; // idcok(FALSE) and idlok(FALSE)
    bool line_feeds;       // nonl(): a line feed is a cursor move down
};

const CursesSetup CURSES_SETUPS[] = {
    {"plain, xterm-256color", "sb-plain", false, false, false},
    {"+ use_default_colors()", "sb-plain", true, false, false},
    {"+ no scroll capabilities", "sb-noscroll", true, false, false},
    {"+ idcok/idlok(FALSE), sgr0 without ESC ( B", "sb-tuned", true, true, false},
    {"+ nonl()", "sb-tuned", true, true, true},
};
constexpr size_t CURSES_SETUP_COUNT = std::size(CURSES_SETUPS);

// xterm-256color as it is, without the capabilities that scroll or insert and delete lines,
// and with a plain sgr0 and sgr (no character set switch, which the game never needs).
constexpr char TERMINFO_SOURCE[] =
    "sb-plain|xterm-256color as it is,\n"
    "\tuse=xterm-256color,\n"
    "sb-noscroll|xterm-256color without scrolling,\n"
    "\tcsr@, ind@, ri@, il@, dl@, indn@, rin@, il1@, dl1@, use=xterm-256color,\n"
    "sb-tuned|xterm-256color without scrolling and with a plain sgr0,\n"
    "\tsgr0=\\E[m, sgr=\\E[0%?%p6%t;1%;%?%p5%t;2%;%?%p2%t;4%;%?%p1%p3%|%t;7%;"
    "%?%p4%t;5%;%?%p7%t;8%;m,\n"
    "\tuse=sb-noscroll,\n";

using CursesFrame = std::vector<std::vector<cchar_t>>; // rows of ncurses cells

// A run of changed cells of one frame: ncurses is given only these.
struct CursesRun {
    int y, x, length;
};

struct CursesPeer {
    SCREEN* screen = nullptr;
    FILE* out = nullptr;
    FILE* in = nullptr;
    Sink sink;
};

struct Curses {
    std::string terminfo_dir;
    CursesPeer peers[CURSES_SETUP_COUNT];
    // The recorded frames of each sequence in ncurses cells, and their changed runs.
    std::vector<std::vector<CursesFrame>> frames;
    std::vector<std::vector<std::vector<CursesRun>>> runs;
    // Bytes per frame and exactness of each set-up on each sequence.
    std::vector<std::vector<Stream>> streams;
};

short pair_of(const Cell& c) {
    return short(1 + (c.bg & 7) * COLOUR_COUNT + (c.fg & 7));
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "encoder_bench: %s\n", what);
    std::exit(1);
}

std::string compile_terminfo() {
    char dir[] = "/tmp/encoder-bench-XXXXXX";
    if (!mkdtemp(dir))
        fail("cannot make a directory for the terminfo entries");
    const std::string source = std::string(dir) + "/entries.src";
    FILE* f = std::fopen(source.c_str(), "w");
    if (!f || std::fputs(TERMINFO_SOURCE, f) < 0 || std::fclose(f) != 0)
        fail("cannot write the terminfo source");
    const std::string command = "tic -x -o '" + std::string(dir) + "' '" + source + "'";
    if (std::system(command.c_str()) != 0)
        fail("tic cannot compile the terminfo entries (is ncurses-bin installed?)");
    return dir;
}

void start_peer(CursesPeer& p, const CursesSetup& setup) {
    p.out = fdopen(p.sink.fd, "w");
    p.in = std::fopen("/dev/null", "r");
    p.screen = newterm(setup.term, p.out, p.in);
    if (!p.screen)
        fail("ncurses cannot start the terminal entry");
    set_term(p.screen);
    start_color();
    if (setup.default_colours)
        use_default_colors();
    for (uint8_t bg = 0; bg < COLOUR_COUNT; ++bg)
        for (uint8_t fg = 0; fg < COLOUR_COUNT; ++fg)
            init_pair(pair_of(Cell{0, bg, fg, 0}), short(ansi_index(fg)), short(ansi_index(bg)));
    curs_set(0);
    leaveok(stdscr, TRUE);
    typeahead(-1);
    if (setup.no_insert_delete) {
        idcok(stdscr, FALSE);
        idlok(stdscr, FALSE);
    }
    if (setup.line_feeds)
        nonl();
}

size_t peer_written(CursesPeer& p) {
    std::fflush(p.out);
    return p.sink.written();
}

void peer_forget(CursesPeer& p) {
    std::fflush(p.out);
    p.sink.forget();
}

void curses_draw_all(const CursesFrame& rows) {
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        mvwadd_wchnstr(stdscr, y, 0, rows[size_t(y)].data(), SCREEN_WIDTH);
    clearok(curscr, TRUE);
    wnoutrefresh(stdscr);
    doupdate();
}

void curses_draw_changes(const CursesFrame& rows, const std::vector<CursesRun>& runs) {
    for (const CursesRun& r : runs)
        mvwadd_wchnstr(stdscr, r.y, r.x, &rows[size_t(r.y)][size_t(r.x)], r.length);
    wnoutrefresh(stdscr);
    doupdate();
}

// The bytes ncurses sends for each frame, replayed into a terminal with autowrap on, as the
// xterm entry says it is.
Stream curses_stream(Curses& c, size_t setup, size_t which) {
    CursesPeer& p = c.peers[setup];
    set_term(p.screen);
    const auto& frames = c.frames[which];
    Replay r = replay_start(true);
    Stream out;
    std::string bytes;
    for (size_t i = 0; i < frames.size(); ++i) {
        peer_forget(p);
        if (i == 0)
            curses_draw_all(frames[0]);
        else
            curses_draw_changes(frames[i], c.runs[which][i]);
        const size_t n = peer_written(p);
        bytes.resize(n);
        if (pread(p.sink.fd, bytes.data(), n, 0) != ssize_t(n))
            fail("cannot read back what ncurses wrote");
        vterm_input_write(r.vt, bytes.data(), n);
        out.exact = out.exact && replay_shows(r, sequences()[which].frames[i], ColourMode::ANSI16);
        if (i > 0)
            out.bytes.push_back(n);
    }
    vterm_free(r.vt);
    return out;
}

Curses* curses_peer = nullptr;

Curses* curses() {
    if (curses_peer)
        return curses_peer;
    sequences(); // recorded first, in the game's own "C" locale
    auto* c = new Curses;
    if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
        std::setlocale(LC_CTYPE, "");
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    c->terminfo_dir = compile_terminfo();
    setenv("TERMINFO", c->terminfo_dir.c_str(), 1);
    for (const Sequence& s : sequences()) {
        auto& frames = c->frames.emplace_back();
        auto& runs = c->runs.emplace_back();
        for (size_t i = 0; i < s.frames.size(); ++i) {
            const Frame& f = s.frames[i];
            CursesFrame& rows =
                frames.emplace_back(size_t(SCREEN_HEIGHT), std::vector<cchar_t>(SCREEN_WIDTH));
            auto& changed = runs.emplace_back();
            for (int y = 0; y < SCREEN_HEIGHT; ++y)
                for (int x = 0; x < SCREEN_WIDTH; ++x) {
                    const size_t k = size_t(y) * SCREEN_WIDTH + size_t(x);
                    const Cell& cell = f[k];
                    const wchar_t glyph[2] = {wchar_t(cp437_glyph(cell.ch)), 0};
                    setcchar(&rows[size_t(y)][size_t(x)], glyph, A_NORMAL, pair_of(cell), nullptr);
                    if (i == 0 || looks_same(s.frames[i - 1][k], cell))
                        continue;
                    if (!changed.empty() && changed.back().y == y &&
                        changed.back().x + changed.back().length == x)
                        ++changed.back().length;
                    else
                        changed.push_back({y, x, 1});
                }
        }
    }
    for (size_t k = 0; k < CURSES_SETUP_COUNT; ++k)
        start_peer(c->peers[k], CURSES_SETUPS[k]);
    for (size_t k = 0; k < CURSES_SETUP_COUNT; ++k) {
        auto& per_sequence = c->streams.emplace_back();
        for (size_t which = 0; which < sequences().size(); ++which)
            per_sequence.push_back(curses_stream(*c, k, which));
    }
    curses_peer = c;
    return c;
}

double per_frame(const std::vector<size_t>& bytes) {
    size_t sum = 0;
    for (size_t n : bytes)
        sum += n;
    return double(sum) / double(bytes.size());
}

// The exact set-up that sends the fewest bytes on a sequence.
size_t best_curses_setup(Curses& c, size_t which) {
    size_t best = CURSES_SETUP_COUNT;
    for (size_t k = 0; k < CURSES_SETUP_COUNT; ++k)
        if (c.streams[k][which].exact &&
            (best == CURSES_SETUP_COUNT ||
             per_frame(c.streams[k][which].bytes) < per_frame(c.streams[best][which].bytes)))
            best = k;
    if (best == CURSES_SETUP_COUNT)
        fail("no ncurses set-up reproduces the frames");
    return best;
}

// Bytes per frame of every sender on every sequence, each stream checked frame by frame.
void print_bytes_report() {
    Curses& c = *curses();
    const size_t count = sequences().size();
    std::printf("Bytes per frame after the first (* marks a stream that does not reproduce "
                "every frame)\n%-46s",
                "sender");
    for (const Sequence& s : sequences())
        std::printf(" %10s", s.name);
    std::printf("\n");
    const auto row = [&](const char* name, const std::vector<Stream>& streams) {
        std::printf("%-46s", name);
        for (const Stream& st : streams)
            std::printf(" %9.1f%s", per_frame(st.bytes), st.exact ? " " : "*");
        std::printf("\n");
    };
    for (size_t k = 0; k < CURSES_SETUP_COUNT; ++k)
        row(CURSES_SETUPS[k].name, c.streams[k]);
    std::vector<Stream> ansi, rgb;
    std::vector<double> bounds;
    std::vector<size_t> worst_excess;
    for (Sequence& s : sequences()) {
        ansi.push_back(encoder_stream(s, ColourMode::ANSI16));
        rgb.push_back(encoder_stream(s, ColourMode::TRUECOLOR));
        size_t sum = 0;
        for (size_t i = 1; i < s.frames.size(); ++i)
            sum += lower_bound(s.frames[i - 1], s.frames[i]);
        bounds.push_back(double(sum) / double(s.frames.size() - 1));
    }
    row("the game's encoder, 16 colours", ansi);
    row("the game's encoder, 24-bit colours", rgb);
    std::printf("%-46s", "lower bound (16 colours)");
    for (double b : bounds)
        std::printf(" %10.1f", b);
    std::printf("\n\n%-46s", "encoder against the best exact ncurses");
    for (size_t w = 0; w < count; ++w) {
        const double best = per_frame(c.streams[best_curses_setup(c, w)][w].bytes);
        std::printf(" %+9.1f%%", 100.0 * (per_frame(ansi[w].bytes) - best) / best);
    }
    std::printf("\n%-46s", "encoder above the lower bound");
    for (size_t w = 0; w < count; ++w)
        std::printf(" %+9.1f%%", 100.0 * (per_frame(ansi[w].bytes) - bounds[w]) / bounds[w]);
    std::printf("\n%-46s", "best ncurses set-up");
    for (size_t w = 0; w < count; ++w)
        std::printf(" %10zu", best_curses_setup(c, w) + 1);
    // How the encoder's bytes follow the changed cells, frame by frame.
    std::printf("\n\nEncoder: changed cells per frame, bytes per changed cell (framing left out) "
                "on average and in the worst frame, the biggest frame\n");
    for (size_t w = 0; w < count; ++w)
        for (const auto& [label, stream] :
             {std::pair{"16 colours", &ansi[w]}, std::pair{"24-bit", &rgb[w]}}) {
            Sequence& s = sequences()[w];
            size_t cells = 0, bytes = 0, biggest = 0;
            double worst = 0;
            for (size_t i = 1; i < s.frames.size(); ++i) {
                const size_t k = changed_cells(s.frames[i - 1], s.frames[i]);
                const size_t n = stream->bytes[i - 1];
                biggest = std::max(biggest, n);
                if (k == 0)
                    continue;
                cells += k;
                bytes += n - SYNC_FRAMING_BYTES;
                worst = std::max(worst, double(n - SYNC_FRAMING_BYTES) / double(k));
            }
            std::printf("%-8s %-10s %8.1f %8.2f %8.2f %8zu\n", s.name, label,
                        double(cells) / double(s.frames.size() - 1),
                        cells ? double(bytes) / double(cells) : 0.0, worst, biggest);
        }
    std::printf("\nEncoder, 16 colours: bytes per frame spent on glyphs, cursor moves, erases, "
                "colour changes, synchronized-update brackets\n");
    for (size_t w = 0; w < count; ++w) {
        const double frames = double(ansi[w].bytes.size());
        std::printf("%-8s %8.1f %8.1f %8.1f %8.1f %8.1f\n", sequences()[w].name,
                    double(ansi[w].glyphs) / frames, double(ansi[w].moves) / frames,
                    double(ansi[w].erases) / frames, double(ansi[w].colours) / frames,
                    double(ansi[w].brackets) / frames);
    }
    std::printf("\n");
    std::fflush(stdout);
}

// The same frames through ncurses in the set-up that sends the fewest bytes on the sequence,
// given only the cells that changed, writing into the same kind of sink.
void BM_ncurses(benchmark::State& state, size_t which) {
    Curses& c = *curses();
    const size_t setup = best_curses_setup(c, which);
    CursesPeer& p = c.peers[setup];
    set_term(p.screen);
    const auto& frames = c.frames[which];
    const auto& runs = c.runs[which];
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        curses_draw_all(frames[0]);
        peer_forget(p);
        state.ResumeTiming();
        for (size_t i = 1; i < frames.size(); ++i)
            curses_draw_changes(frames[i], runs[i]);
        state.PauseTiming();
        bytes = peer_written(p);
        state.ResumeTiming();
    }
    state.SetLabel(CURSES_SETUPS[setup].name);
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
        benchmark::RegisterBenchmark(("ncurses_best/" + name).c_str(), BM_ncurses, i);
#endif
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
#ifdef BENCH_WITH_CURSES
    print_bytes_report();
#else
    std::printf("ncurses or libvterm is missing: no comparison, no replay check\n");
#endif
    register_all();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
#ifdef BENCH_WITH_CURSES
    if (curses_peer) {
        for (CursesPeer& p : curses_peer->peers) {
            set_term(p.screen);
            endwin();
            delscreen(p.screen);
        }
        std::string command = "rm -rf '" + curses_peer->terminfo_dir + "'";
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "encoder_bench: cannot remove %s\n",
                         curses_peer->terminfo_dir.c_str());
    }
#endif
    return 0;
}

// The window's drawing on the recorded frame sequences: the cells to pixels, and the whole path
// to the screen on SDL's offscreen driver (the window surface), copying only the changed row
// spans against copying the whole picture every frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/pixels/cell_renderer.h"
#include "engine/window/sdl_library.h"
#include "recording.h"

namespace {

constexpr int PIXEL_BYTES = 4;

uint64_t span_cells(const CellRenderer& r) {
    uint64_t n = 0;
    for (int i = 0; i < r.span_count; ++i)
        n += uint64_t(r.spans[size_t(i)].last - r.spans[size_t(i)].first + 1);
    return n;
}

void set_frame_counters(benchmark::State& state, size_t frames, uint64_t cells) {
    state.counters["frames"] = double(frames);
    state.counters["uploaded_cells_per_frame"] = double(cells) / double(frames);
    state.counters["time_per_frame"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
}

// Each frame after the first drawn as the window draws it: only the cells that changed.
void BM_render_incremental(benchmark::State& state, size_t which) {
    Sequence& s = sequences()[which];
    auto r = std::make_unique<CellRenderer>();
    uint64_t cells = 0;
    for (auto _ : state) {
        state.PauseTiming();
        renderer_invalidate(*r);
        render_cells(*r, s.views[0]);
        state.ResumeTiming();
        cells = 0;
        for (size_t i = 1; i < s.views.size(); ++i) {
            render_cells(*r, s.views[i]);
            cells += span_cells(*r);
        }
        benchmark::DoNotOptimize(r->pixels.data());
    }
    set_frame_counters(state, s.views.size() - 1, cells);
}

// Each frame drawn in full.
void BM_render_full(benchmark::State& state, size_t which) {
    Sequence& s = sequences()[which];
    auto r = std::make_unique<CellRenderer>();
    for (auto _ : state) {
        for (const CellBuffer& v : s.views) {
            renderer_invalidate(*r);
            render_cells(*r, v);
        }
        benchmark::DoNotOptimize(r->pixels.data());
    }
    set_frame_counters(state, s.views.size(),
                       uint64_t(s.views.size()) * SCREEN_WIDTH * SCREEN_HEIGHT);
}

// An offscreen window drawn as the game's window draws: the cell picture blitted into the
// window surface, then the changed rectangles handed on.
struct Offscreen {
    const SdlLibrary* sdl = nullptr;
    SDL_Window* window = nullptr;
    SDL_Surface* picture = nullptr;
    SDL_Surface* surface = nullptr;
    std::string error;
    Offscreen(CellRenderer& r) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        sdl = sdl_library(error);
        if (!sdl)
            return;
        if (sdl->SDL_Init(SDL_INIT_VIDEO) != 0) {
            error = sdl->SDL_GetError();
            sdl = nullptr;
            return;
        }
        window = sdl->SDL_CreateWindow("bench", 0, 0, PICTURE_WIDTH, PICTURE_HEIGHT, 0);
        picture = sdl->SDL_CreateRGBSurfaceWithFormatFrom(
            r.pixels.data(), PICTURE_WIDTH, PICTURE_HEIGHT, 32, PICTURE_WIDTH * PIXEL_BYTES,
            SDL_PIXELFORMAT_ARGB8888);
        surface = window ? sdl->SDL_GetWindowSurface(window) : nullptr;
        if (!surface || !picture)
            error = sdl->SDL_GetError();
        else
            sdl->SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
    }
    bool ok() const {
        return error.empty();
    }
    ~Offscreen() {
        if (!sdl)
            return;
        if (picture)
            sdl->SDL_FreeSurface(picture);
        if (window)
            sdl->SDL_DestroyWindow(window);
        sdl->SDL_Quit();
    }
};

// The window's path: changed spans into the window surface, then only their rectangles shown;
// a frame that changed nothing is not shown at all.
void BM_window_spans(benchmark::State& state, size_t which) {
    Sequence& s = sequences()[which];
    auto r = std::make_unique<CellRenderer>();
    Offscreen o(*r);
    if (!o.ok()) {
        state.SkipWithError(o.error.c_str());
        return;
    }
    uint64_t cells = 0;
    std::vector<SDL_Rect> rects(SCREEN_HEIGHT);
    for (auto _ : state) {
        state.PauseTiming();
        renderer_invalidate(*r);
        render_cells(*r, s.views[0]);
        state.ResumeTiming();
        cells = 0;
        for (size_t i = 1; i < s.views.size(); ++i) {
            if (render_cells(*r, s.views[i]) == 0)
                continue;
            for (int k = 0; k < r->span_count; ++k) {
                const CellSpan& sp = r->spans[size_t(k)];
                SDL_Rect rect{sp.first * FONT_GLYPH_WIDTH, sp.row * FONT_GLYPH_HEIGHT,
                              (sp.last - sp.first + 1) * FONT_GLYPH_WIDTH, FONT_GLYPH_HEIGHT};
                rects[size_t(k)] = rect;
                o.sdl->SDL_UpperBlitScaled(o.picture, &rect, o.surface, &rects[size_t(k)]);
            }
            o.sdl->SDL_UpdateWindowSurfaceRects(o.window, rects.data(), r->span_count);
            cells += span_cells(*r);
        }
    }
    set_frame_counters(state, s.views.size() - 1, cells);
}

// The peer: every frame's whole picture drawn, copied and shown.
void BM_window_whole_picture(benchmark::State& state, size_t which) {
    Sequence& s = sequences()[which];
    auto r = std::make_unique<CellRenderer>();
    Offscreen o(*r);
    if (!o.ok()) {
        state.SkipWithError(o.error.c_str());
        return;
    }
    for (auto _ : state) {
        for (size_t i = 1; i < s.views.size(); ++i) {
            renderer_invalidate(*r);
            render_cells(*r, s.views[i]);
            o.sdl->SDL_UpperBlitScaled(o.picture, nullptr, o.surface, nullptr);
            o.sdl->SDL_UpdateWindowSurface(o.window);
        }
    }
    set_frame_counters(state, s.views.size() - 1,
                       uint64_t(s.views.size() - 1) * SCREEN_WIDTH * SCREEN_HEIGHT);
}

void register_all() {
    for (size_t i = 0; i < sequences().size(); ++i) {
        const std::string n = sequences()[i].name;
        benchmark::RegisterBenchmark(("render_incremental/" + n).c_str(), BM_render_incremental, i);
        benchmark::RegisterBenchmark(("render_full/" + n).c_str(), BM_render_full, i);
        benchmark::RegisterBenchmark(("window_spans/" + n).c_str(), BM_window_spans, i);
        benchmark::RegisterBenchmark(("window_whole_picture/" + n).c_str(), BM_window_whole_picture,
                                     i);
    }
}

} // namespace

int main(int argc, char** argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

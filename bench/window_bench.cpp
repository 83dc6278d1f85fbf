// The window's drawing on the recorded frame sequences: the cells to pixels, and the whole path
// to the screen on SDL's offscreen driver (software renderer), uploading only the changed row
// spans against uploading the whole picture every frame.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/window/cell_renderer.h"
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

struct Offscreen {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    bool ok = false;
    Offscreen() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            return;
        window = SDL_CreateWindow("bench", 0, 0, PICTURE_WIDTH, PICTURE_HEIGHT, 0);
        renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
        texture =
            renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STREAMING, PICTURE_WIDTH, PICTURE_HEIGHT)
                     : nullptr;
        ok = texture != nullptr;
    }
    ~Offscreen() {
        if (texture)
            SDL_DestroyTexture(texture);
        if (renderer)
            SDL_DestroyRenderer(renderer);
        if (window)
            SDL_DestroyWindow(window);
        SDL_Quit();
    }
    void show() {
        const SDL_Rect dest{0, 0, PICTURE_WIDTH, PICTURE_HEIGHT};
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, &dest);
        SDL_RenderPresent(renderer);
    }
};

// The window's path: changed spans into the texture, then the texture on the screen; a frame
// that changed nothing is not shown at all.
void BM_window_spans(benchmark::State& state, size_t which) {
    Sequence& s = sequences()[which];
    Offscreen o;
    if (!o.ok) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    auto r = std::make_unique<CellRenderer>();
    uint64_t cells = 0;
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
                const SDL_Rect rect{sp.first * FONT_GLYPH_WIDTH, sp.row * FONT_GLYPH_HEIGHT,
                                    (sp.last - sp.first + 1) * FONT_GLYPH_WIDTH, FONT_GLYPH_HEIGHT};
                SDL_UpdateTexture(o.texture, &rect,
                                  &r->pixels[size_t(rect.y) * PICTURE_WIDTH + size_t(rect.x)],
                                  PICTURE_WIDTH * PIXEL_BYTES);
            }
            cells += span_cells(*r);
            o.show();
        }
    }
    set_frame_counters(state, s.views.size() - 1, cells);
}

// The peer: every frame's whole picture drawn, uploaded and shown.
void BM_window_whole_picture(benchmark::State& state, size_t which) {
    Sequence& s = sequences()[which];
    Offscreen o;
    if (!o.ok) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    auto r = std::make_unique<CellRenderer>();
    for (auto _ : state) {
        for (size_t i = 1; i < s.views.size(); ++i) {
            renderer_invalidate(*r);
            render_cells(*r, s.views[i]);
            SDL_UpdateTexture(o.texture, nullptr, r->pixels.data(), PICTURE_WIDTH * PIXEL_BYTES);
            o.show();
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

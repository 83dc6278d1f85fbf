#pragma once
// Where the 80 by 25 screen, or the notice that asks for more room, sits on a larger or smaller
// surface: shared by every backend that can be resized.
#include <algorithm>
#include <cstdint>

// What every backend shows while its screen is smaller than the game's: needed, then actual size.
constexpr char ENLARGE_NOTICE_FORMAT[] = "Please enlarge the terminal to %dx%d (now %dx%d)";

// Offset that centres `inner` cells in `outer`; negative when they do not fit.
constexpr int32_t centre_offset(int32_t outer, int32_t inner) {
    return (outer - inner) / 2;
}

// Where the one-line notice sits on a surface of the given size in cells.
struct NoticeLayout {
    int32_t x;
    int32_t y;
    int32_t length; // the part of the text that fits; 0 shows nothing
};

constexpr NoticeLayout notice_layout(int32_t text_length, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0)
        return {0, 0, 0};
    return {std::max(0, centre_offset(width, text_length)), centre_offset(height, 1),
            std::min(text_length, width)};
}

#pragma once
// Where the 80 by 25 screen, or the notice that asks for more room, sits on a larger or smaller
// surface: shared by every backend that can be resized.
#include <cstdint>

// Offset that centres `inner` cells in `outer`; negative when they do not fit.
constexpr int32_t centre_offset(int32_t outer, int32_t inner) {
    return (outer - inner) / 2;
}

// What a backend's notice calls its surface ("terminal", "console window"), and a sentence on
// how to get the size back, if the backend has one to tell (null otherwise).
struct NoticeWords {
    const char* surface;
    const char* advice;
};
constexpr NoticeWords TERMINAL_NOTICE_WORDS{"terminal", nullptr};

// The notice shown while a surface is smaller than the game's screen: the longest of its forms
// that fits the surface, in lines broken at spaces, centred. Every form shows the actual size,
// so that a player resizing by hand can read how far there is still to go.
constexpr int NOTICE_CAPACITY = 192;
constexpr int NOTICE_MAX_LINES = 8;
struct NoticeLine {
    int32_t x; // cell of the line's first character on the surface
    int32_t y;
    int32_t start; // the line's characters in Notice::text
    int32_t length;
};
struct Notice {
    char text[NOTICE_CAPACITY];
    NoticeLine lines[NOTICE_MAX_LINES];
    int32_t line_count; // 0 on a surface with no cells
};

// The notice for a surface of width by height cells, where the game needs need_width by
// need_height.
Notice notice_layout(const NoticeWords& words, int32_t need_width, int32_t need_height,
                     int32_t width, int32_t height);

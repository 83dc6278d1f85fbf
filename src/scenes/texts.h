#pragma once
// The texts of the title, its controls box and the encyclopedia. Each is stored as rows of fixed
// width laid end to end, followed by one zero byte.
#include <cstdint>

constexpr int32_t LETTER_WIDTH = 45;
constexpr int32_t LETTER_HEIGHT = 24;
constexpr int32_t LETTER_SIZE = LETTER_WIDTH * LETTER_HEIGHT + 1;
constexpr int32_t CONTROLS_WIDTH = 30;
constexpr int32_t CONTROLS_HEIGHT = 7;
constexpr int32_t CONTROLS_SIZE = CONTROLS_WIDTH * CONTROLS_HEIGHT + 1;
constexpr int32_t PAGE_WIDTH = 40;
constexpr int32_t PAGE_HEIGHT = 20;
constexpr int32_t PAGE_COUNT = 6;
// Every page is followed by its own zero byte.
constexpr int32_t PAGE_TEXT_SIZE = PAGE_WIDTH * PAGE_HEIGHT + 1;

// Both letters have a folded top right corner: their 'x' cells are never drawn.
constexpr char LETTER_TRANSPARENT = 'x';

extern const char welcome_letter[LETTER_SIZE];
extern const char winner_letter[LETTER_SIZE];
extern const char controls_text[CONTROLS_SIZE];
extern const char encyclopedia_pages[PAGE_COUNT * PAGE_TEXT_SIZE];

// TextImage.data is writable for the images the game builds at run time; the static texts shown
// through it are only ever read, so they stay constant here.
inline char* text_image_data(const char* text) {
    return const_cast<char*>(text);
}

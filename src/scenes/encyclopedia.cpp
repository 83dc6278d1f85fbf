/*
 * Draws one page of the encyclopedia in a framed window and turns pages with the arrow keys. The
 * page number lives in the global game, so it outlasts closing and reopening the screen. A key
 * only changes the number and asks for a redraw; the run loop then calls the draw handler.
 */
#include "scenes/encyclopedia.h"

#include <cstdio>

#include "engine/draw.h"
#include "game/game_state.h"
#include "scenes/texts.h"

namespace {

constexpr int32_t WINDOW_X = 18;
constexpr int32_t WINDOW_Y = 1;
constexpr int32_t WINDOW_WIDTH = 43;
constexpr int32_t WINDOW_HEIGHT = 22;
constexpr int32_t HEADER_CENTRE_X = 40;
constexpr int32_t PAGE_X = 20;
constexpr int32_t PAGE_Y = 2;
constexpr uint8_t LAST_PAGE = PAGE_COUNT - 1;

} // namespace

void encyclopedia_draw() {
    Engine* e = game.engine;
    const uint8_t p = game.encyclopedia_page;
    draw_window(e, WINDOW_X, WINDOW_Y, WINDOW_WIDTH, WINDOW_HEIGHT);

    char header[32];
    // Page 1 of 0 to 5 gives "Encyclopedia [1/5]", 18 characters, so it starts at column 40 - 9 =
    // 31. It is drawn after the window because it overwrites the top border.
    const int m = std::snprintf(header, sizeof header, "Encyclopedia [%hhu/%hhu]", p, LAST_PAGE);
    draw_text(e, header, uint32_t(m), HEADER_CENTRE_X - m / 2, WINDOW_Y, LIGHT_GREY, BLACK);

    // Transparent 0: the zero bytes at the end of the first page leave the window showing.
    const TextImage page = {
        0, 0,     PAGE_WIDTH, PAGE_HEIGHT, text_image_data(encyclopedia_pages + p * PAGE_TEXT_SIZE),
        0, false, PAGE_WIDTH};
    draw_image(e, LIGHT_GREY, page, PAGE_X, PAGE_Y, 0, 0, BLACK);
}

void encyclopedia_key(KeyCode code, uint8_t down) {
    if (down)
        return;
    uint8_t& p = game.encyclopedia_page;
    if (code == KEY_UP || code == KEY_LEFT) {
        // Tested before subtracting, since 0 - 1 in a uint8_t would be 255 and not the last page.
        p = p == 0 ? LAST_PAGE : uint8_t(p - 1);
        game.redraw_flag = 1;
    } else if (code == KEY_DOWN || code == KEY_RIGHT) {
        p = uint8_t((p + 1) % PAGE_COUNT);
        game.redraw_flag = 1;
    }
}

const Scene encyclopedia_scene = {empty_enter,       empty_tick,         encyclopedia_draw,
                                  encyclopedia_key,  empty_mouse_button, empty_mouse_move,
                                  SCENE_ENCYCLOPEDIA};

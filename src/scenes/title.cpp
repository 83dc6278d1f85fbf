#include "scenes/title.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "engine/draw.h"
#include "game/game_state.h"
#include "game/rng.h"
#include "scenes/texts.h"
#include "world/world.h"

namespace {

// Their data is set just before they are drawn.
TextImage letter_image = {
    0, 0, LETTER_WIDTH, LETTER_HEIGHT, nullptr, LETTER_TRANSPARENT, false, LETTER_WIDTH};
TextImage controls_image = {0,       0, CONTROLS_WIDTH, CONTROLS_HEIGHT,
                            nullptr, 0, false,          CONTROLS_WIDTH};

constexpr int32_t CONTROLS_X = 47;
constexpr int32_t CONTROLS_Y = 6;
constexpr char START_PROMPT[] = "[Press Enter to start]";
constexpr int32_t START_PROMPT_X = 51;
constexpr int32_t START_PROMPT_Y = 18;

constexpr int32_t SAVE_LINE_X = 47;
constexpr int32_t SAVE_LINE_Y = 20;
// With a game saved, Enter continues it: the prompt says so in place of the start prompt.
constexpr char CONTINUE_SAVED_PROMPT[] = "[Press Enter to continue]";
constexpr char NEW_GAME_LINE[] = "N then Y starts a new game.";
constexpr char CONFIRM_LINE1[] = "Start a new game? The saved one";
constexpr char CONFIRM_LINE2[] = "goes to the recordings. [Y/N]";
// menu_cursor on the title: asking whether the saved game may make way for a new one.
constexpr uint32_t CONFIRMING_NEW_GAME = 1;
// A seed asked for on the command line while a game is saved: Enter would continue the saved
// game, so the title says under the saved-game lines how to start the one asked for.
constexpr char ASKED_SEED_LINE1[] = "N then Y starts the seed asked";
constexpr char ASKED_SEED_PREFIX[] = "for: ";
constexpr char ASKED_DAILY_LINE1[] = "N then Y starts the daily cave";
constexpr char ASKED_DAILY_PREFIX[] = "of ";
constexpr char DAILY_PREFIX[] = "Daily cave of ";
// Rows 20 to 24 right of the letter: three lines of the saved game and two of what N then Y
// starts.
constexpr size_t SAVE_AREA_LINES = 5;

TitleSave title_save{};

constexpr char VICTORY_TITLE[] = "You won!";
constexpr char VICTORY_TEXT[] = "Someone actually made it through the whole game :)";

// The message box: centred on column 40, at least wide enough for its prompt.
constexpr int32_t MESSAGE_CENTRE_X = 40;
constexpr int32_t MESSAGE_Y = 9;
constexpr int32_t MESSAGE_HEIGHT = 6;
constexpr int32_t MESSAGE_MARGIN = 4;
constexpr char CONTINUE_PROMPT[] = "Press Enter to continue.";
constexpr uint32_t CONTINUE_PROMPT_LENGTH = sizeof(CONTINUE_PROMPT) - 1;
constexpr int32_t CONTINUE_PROMPT_X = 28;

} // namespace

void title_enter() {
    game.menu_cursor = 0;
    controls_image.data = text_image_data(controls_text);
}

namespace {
bool first_seed_chosen = false;
uint32_t first_seed = 0;
uint32_t first_rng_state = RNG_START_STATE;
bool daily = false;
CivilDate daily_day{};

// What sits right of the letter under the prompt, top down: the saved game, or the question
// N asks; then what N then Y starts; without a saved game, the day's cave.
std::vector<std::string> save_area() {
    std::vector<std::string> lines;
    if (game.menu_cursor == CONFIRMING_NEW_GAME)
        return {CONFIRM_LINE1, CONFIRM_LINE2};
    for (const char* line : {title_save.line1, title_save.line2, title_save.line3})
        if (line)
            lines.emplace_back(line);
    if (!title_save.resume) {
        if (daily)
            lines.push_back(DAILY_PREFIX + date_text(daily_day));
    } else if (daily) {
        lines.emplace_back(ASKED_DAILY_LINE1);
        lines.push_back(ASKED_DAILY_PREFIX + date_text(daily_day) + ".");
    } else if (first_seed_chosen) {
        lines.emplace_back(ASKED_SEED_LINE1);
        lines.push_back(ASKED_SEED_PREFIX + seed_text(first_seed, first_rng_state) + ".");
    } else {
        lines.emplace_back(NEW_GAME_LINE);
    }
    if (lines.size() > SAVE_AREA_LINES)
        lines.resize(SAVE_AREA_LINES);
    return lines;
}
} // namespace

void title_draw() {
    Engine* e = game.engine;
    letter_image.data = text_image_data(game.game_won ? winner_letter : welcome_letter);
    fill_rect(e, WINDOW_CELL, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    draw_image(e, WINDOW_BG, letter_image, 0, 0, 0, 0, WINDOW_FG);
    draw_image(e, WINDOW_BG, controls_image, CONTROLS_X, CONTROLS_Y, 0, 0, WINDOW_FG);
    const char* prompt = title_save.resume ? CONTINUE_SAVED_PROMPT : START_PROMPT;
    draw_text(e, prompt, uint32_t(std::strlen(prompt)), START_PROMPT_X, START_PROMPT_Y, WINDOW_BG,
              WINDOW_FG);
    const std::vector<std::string> lines = save_area();
    for (size_t i = 0; i < lines.size(); ++i)
        draw_text(e, lines[i].c_str(),
                  uint32_t(std::min<size_t>(lines[i].size(), TITLE_SAVE_LINE_WIDTH)), SAVE_LINE_X,
                  SAVE_LINE_Y + int32_t(i), WINDOW_BG, WINDOW_FG);
}

void set_title_save(const TitleSave& save) {
    title_save = save;
}

namespace {
uint32_t calendar_seconds() {
    return uint32_t(std::time(nullptr));
}
CalendarClock calendar_clock = calendar_seconds;
} // namespace

void set_calendar_clock(CalendarClock clock) {
    calendar_clock = clock ? clock : calendar_seconds;
}

void title_key(KeyCode code, uint8_t down) {
    if (down)
        return;
    if (title_save.resume) {
        if (game.menu_cursor == CONFIRMING_NEW_GAME) {
            game.menu_cursor = 0;
            game.redraw_flag = 1;
            if (code != KEY_Y)
                return;
            // The saved game becomes the current one, so that the new game ends it as
            // abandoned and its recording is kept.
            const TitleSave save = title_save;
            title_save = TitleSave{};
            save.resume(false);
        } else if (code == KEY_N) {
            game.menu_cursor = CONFIRMING_NEW_GAME;
            game.redraw_flag = 1;
            return;
        } else if (code == KEY_ENTER) {
            const TitleSave save = title_save;
            title_save = TitleSave{};
            // One that cannot be carried on leaves a cleared game: the title comes back over it.
            if (!save.resume(true))
                switch_scene(title_scene);
            return;
        } else {
            return;
        }
    } else if (code != KEY_ENTER) {
        return;
    }
    const uint32_t seed = first_seed_chosen ? first_seed : calendar_clock();
    // The seed asked for makes its game whatever this run played before it; the day's cave,
    // every game of the run.
    if (first_seed_chosen)
        rng.state = first_rng_state;
    first_seed_chosen = daily;
    tell_new_game(seed);
    new_game(seed);
    switch_scene(world_scene);
}

void choose_first_seed(uint32_t seed, uint32_t rng_state) {
    daily = false;
    first_seed_chosen = true;
    first_seed = seed;
    first_rng_state = rng_state;
}

void choose_daily() {
    daily_day = utc_date(int64_t(calendar_clock()));
    choose_first_seed(daily_seed(daily_day), RNG_START_STATE);
    daily = true;
}

void forget_chosen_seed() {
    first_seed_chosen = false;
    daily = false;
}

std::string last_seed_message() {
    uint32_t last_seed = 0;
    uint32_t last_rng_state = 0;
    if (!last_game_seed(last_seed, last_rng_state))
        return "";
    const std::string seed = seed_text(last_seed, last_rng_state);
    // Short enough for one line of an 80-column terminal whatever the seed and state.
    return "sparkbunnies: last game's seed " + seed + "; play it again with --seed " + seed + "\n";
}

void show_victory_message() {
    game.message_title = VICTORY_TITLE;
    game.message_text = VICTORY_TEXT;
    switch_scene(message_scene);
}

void message_draw() {
    Engine* e = game.engine;
    const auto t = uint32_t(std::strlen(game.message_title));
    const auto n = uint32_t(std::strlen(game.message_text));
    const auto w = int32_t(std::max({t, n, CONTINUE_PROMPT_LENGTH})) + MESSAGE_MARGIN;
    draw_window(e, MESSAGE_CENTRE_X - w / 2, MESSAGE_Y, w, MESSAGE_HEIGHT);
    draw_text(e, game.message_title, t, MESSAGE_CENTRE_X - int32_t(t / 2), MESSAGE_Y, WINDOW_BG,
              WINDOW_FG);
    draw_text(e, game.message_text, n, MESSAGE_CENTRE_X - int32_t(n / 2), MESSAGE_Y + 2, WINDOW_BG,
              WINDOW_FG);
    draw_text(e, CONTINUE_PROMPT, CONTINUE_PROMPT_LENGTH, CONTINUE_PROMPT_X, MESSAGE_Y + 4,
              WINDOW_BG, WINDOW_FG);
}

void message_key(KeyCode code, uint8_t down) {
    if (down || code != KEY_ENTER)
        return;
    // The message only ever lies over the title. Going back to the previous scene instead would
    // lead to the encyclopedia once it had been opened over the box, and never to a new game.
    switch_scene(title_scene);
}

const Scene title_scene = {title_enter,        empty_tick,       title_draw, title_key,
                           empty_mouse_button, empty_mouse_move, SCENE_TITLE};
const Scene message_scene = {empty_enter,        empty_tick,       message_draw, message_key,
                             empty_mouse_button, empty_mouse_move, SCENE_MESSAGE};

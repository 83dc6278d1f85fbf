#pragma once
// The title screen and the message box laid over it at the victory.
#include <cstdint>
#include <string>

#include "game/daily.h"
#include "game/rng.h"
#include "scenes/scene.h"

extern const Scene title_scene;
extern const Scene message_scene;

void title_enter();
void title_draw();
void title_key(KeyCode code, uint8_t down);
void message_draw();
void message_key(KeyCode code, uint8_t down);
void show_victory_message();

// What the title tells of saving, in up to three lines under its prompt (each at most
// TITLE_SAVE_LINE_WIDTH long); null for none, as when no game is saved. With a saved game (a
// resume), the lines say which game it is, the prompt says Enter continues it and a line under
// them says how to start a new one. Enter calls resume(true) to carry on with it, and N then Y
// calls resume(false) to make it the current game unseen before a new one replaces it. False
// when it cannot be carried on: the game state is then cleared (reset_game) and no scene is
// current.
struct TitleSave {
    const char* line1;
    const char* line2;
    bool (*resume)(bool show);
    const char* line3 = nullptr;
};
// From the lines' column to the screen's right edge.
constexpr uint32_t TITLE_SAVE_LINE_WIDTH = 33;
void set_title_save(const TitleSave& save);

// Where a new game's seed comes from: the calendar time in seconds, low 32 bits. Headless runs
// that must replay one game put a clock of their own here.
using CalendarClock = uint32_t (*)();
void set_calendar_clock(CalendarClock clock);

// A seed chosen on the command line, with the generator's state its game began from (as
// parse_seed_text reads them): the next game started from the title uses both, once; the games
// after it take the calendar time again. While a game is saved the title says how to start it.
void choose_first_seed(uint32_t seed, uint32_t rng_state = RNG_START_STATE);
// Every game started from the title in this run is the day's cave: the seed of the calendar
// clock's UTC date now, from the generator's program-start state, whatever was played before it.
// The title names the day.
void choose_daily();
// Forgets the seed and the day chosen: the next game takes the calendar time again.
void forget_chosen_seed();
// The line that tells the seed of the last game started, for replaying or sharing that cave;
// empty when no game was started.
std::string last_seed_message();

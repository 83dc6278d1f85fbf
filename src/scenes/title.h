#pragma once
// The title screen and the message box laid over it at the victory.
#include <cstdint>
#include <string>

#include "scenes/scene.h"

extern const Scene title_scene;
extern const Scene message_scene;

void title_enter();
void title_draw();
void title_key(KeyCode code, uint8_t down);
void message_draw();
void message_key(KeyCode code, uint8_t down);
void show_victory_message();
// What Enter on the title does once the seed is chosen: a new game of that seed, in the cave.
void begin_game(uint32_t seed);

// Where a new game's seed comes from: the calendar time in seconds, low 32 bits. Headless runs
// that must replay one game put a clock of their own here.
using CalendarClock = uint32_t (*)();
void set_calendar_clock(CalendarClock clock);

// A seed chosen on the command line: the next game started from the title uses it, once; the
// games after it take the calendar time again.
void choose_first_seed(uint32_t seed);
// The line that tells the seed of the last game started, for replaying or sharing that cave;
// empty when no game was started.
std::string last_seed_message();

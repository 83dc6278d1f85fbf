#pragma once
// The game's eight colours as the classic console shows them: every backend's colour table, and
// the palettes a player may choose instead where the backend draws its own colours (the window,
// the page, a terminal that takes 24-bit colour). A palette changes only how the colours look:
// the screens and the recordings keep the colour indices.
#include <cstdint>

#include "engine/draw.h"

// Colour index of a cell to the console colour it stands for.
constexpr uint8_t CONSOLE_COLOUR_MAP[COLOUR_COUNT] = {0, 12, 10, 14, 9, 4, 11, 7};

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

constexpr Rgb VGA_PALETTE[16] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

// Console colours 0..15 as the VGA palette shows them.
constexpr Rgb console_rgb(uint8_t console_colour) {
    return VGA_PALETTE[console_colour & 15];
}

enum class PaletteId : uint8_t { VGA, DEUTERANOPIA, PROTANOPIA, TRITANOPIA, HIGH_CONTRAST };
constexpr int PALETTE_COUNT = 5;

// The colours of the indices BLACK .. LIGHT_GREY. The other palettes were found by a search
// that keeps black, keeps each colour near its VGA hue (and light grey, the field's ground, a
// grey but in high contrast), and maximises the least CIEDE2000 distance between any two of the
// eight as normal vision and the kind of colour blindness they are for see them (simulated as
// Machado, Oliveira and Fernandes 2009 at full severity), with every colour but black at a
// contrast of 4.5:1 or more to black text (7:1 for high contrast, which is searched for every
// kind at once). tests/engine/palette_test.cpp checks the figures.
struct Palette {
    const char* name;
    Rgb colours[COLOUR_COUNT];
};

// clang-format off
constexpr Palette PALETTES[PALETTE_COUNT] = {
    {"vga", {{0, 0, 0}, {255, 85, 85}, {85, 255, 85}, {255, 255, 85}, {85, 85, 255}, {170, 0, 0}, {85, 255, 255}, {170, 170, 170}}},
    {"deuteranopia", {{0, 0, 0}, {243, 99, 13}, {234, 253, 8}, {247, 253, 218}, {122, 105, 243}, {160, 101, 91}, {89, 205, 255}, {170, 170, 170}}},
    {"protanopia", {{0, 0, 0}, {229, 0, 117}, {79, 172, 6}, {255, 255, 188}, {164, 120, 251}, {236, 19, 10}, {194, 251, 255}, {148, 148, 148}}},
    {"tritanopia", {{0, 0, 0}, {255, 173, 156}, {8, 181, 4}, {239, 251, 3}, {180, 40, 240}, {238, 35, 27}, {209, 254, 255}, {140, 140, 140}}},
    {"high-contrast", {{0, 0, 0}, {175, 143, 122}, {41, 251, 196}, {247, 236, 47}, {165, 126, 255}, {255, 98, 4}, {109, 157, 165}, {200, 214, 246}}},
};
// clang-format on

// The palette of this name (as --palette and the settings spell it); false for none.
bool palette_by_name(const char* name, PaletteId& id);
// The names, separated by ", ", for messages and help.
const char* palette_names();

// The palette the backends draw in: chosen once before the engine starts (the page may change it
// while it runs, and then draws everything anew). VGA unless chosen.
void choose_palette(PaletteId id);
PaletteId chosen_palette();

// A colour index (0..7) in a palette.
constexpr Rgb palette_rgb(PaletteId id, uint8_t colour) {
    return PALETTES[uint8_t(id) % PALETTE_COUNT].colours[colour & (COLOUR_COUNT - 1)];
}

// A console colour in a palette: the eight the game uses take the palette's colours, the rest
// stay VGA's.
constexpr Rgb palette_console_rgb(PaletteId id, uint8_t console_colour) {
    for (uint8_t i = 0; i < COLOUR_COUNT; ++i)
        if (CONSOLE_COLOUR_MAP[i] == (console_colour & 15))
            return palette_rgb(id, i);
    return console_rgb(console_colour);
}

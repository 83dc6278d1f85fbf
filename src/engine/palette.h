#pragma once
// The game's eight colours as the classic console shows them: every backend's colour table.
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

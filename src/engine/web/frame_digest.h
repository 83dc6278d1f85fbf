#pragma once
// Digests that let a browser page's frames be checked against a headless replay without handing
// every picture over: a presented screen as one number, and a picture of the window's cell
// renderer as one number a cell. The page computes the second from its canvas in JavaScript
// (page_test.py), so both sides follow the same few lines: FNV-1a over bytes.
#include <array>
#include <cstdint>

#include "engine/draw.h"
#include "engine/engine.h"
#include "engine/window/cell_renderer.h"

constexpr uint32_t FNV_OFFSET = 2166136261u;
constexpr uint32_t FNV_PRIME = 16777619u;

constexpr uint32_t fnv_byte(uint32_t h, uint8_t b) {
    return (h ^ b) * FNV_PRIME;
}

// The 80 by 25 cells of a screen, row by row, each as its character, background, foreground.
uint32_t screen_digest(const CellBuffer& screen);

// Each cell of an RGBA picture (PICTURE_WIDTH by PICTURE_HEIGHT, as a canvas reads it): its 8 by
// 16 pixels row by row, red, green and blue of each; alpha is left out.
using CellPictureDigests = std::array<uint32_t, size_t(SCREEN_WIDTH) * SCREEN_HEIGHT>;
CellPictureDigests picture_cell_digests(const CellRenderer& picture);

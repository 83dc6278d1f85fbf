#pragma once
// Digests that let a browser page's frames be checked against a headless replay without handing
// every picture over: a presented screen as one number, and a picture of the window's cell
// renderer as one number a cell. The page computes the second from its canvas in JavaScript
// (page_test.py), so both sides follow the same few lines: FNV-1a over bytes.
#include <array>
#include <cstdint>

#include "engine/draw.h"
#include "engine/engine.h"
#include "engine/pixels/cell_renderer.h"

constexpr uint32_t FNV_OFFSET = 2166136261u;
constexpr uint32_t FNV_PRIME = 16777619u;

constexpr uint32_t fnv_byte(uint32_t h, uint8_t b) {
    return (h ^ b) * FNV_PRIME;
}

// The 80 by 25 cells of a screen, row by row, each as its character, background, foreground.
uint32_t screen_digest(const CellBuffer& screen);

// An RGBA picture (PICTURE_WIDTH by PICTURE_HEIGHT, as a canvas reads it), whole and cell by
// cell: its pixels row by row (each cell's 8 by 16 on their own), red, green and blue of each;
// alpha is left out.
uint32_t picture_digest(const CellRenderer& picture);
using CellPictureDigests = std::array<uint32_t, size_t(SCREEN_WIDTH) * SCREEN_HEIGHT>;
CellPictureDigests picture_cell_digests(const CellRenderer& picture);

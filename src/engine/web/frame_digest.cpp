/*
 * Folds screens and pictures into 32-bit FNV-1a values by threading one running hash through the
 * bytes, so changing the loop or byte order changes the digests.
 */
#include "engine/web/frame_digest.h"

uint32_t screen_digest(const CellBuffer& screen) {
    uint32_t h = FNV_OFFSET;
    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y)
        for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
            const Cell& c = cell_at(screen, x, y);
            h = fnv_byte(fnv_byte(fnv_byte(h, c.ch), c.bg), c.fg);
        }
    return h;
}

namespace {

// The casts keep one byte per shift: 0xff102030 feeds 0x10, 0x20, 0x30, the order b_present writes
// for the canvas.
uint32_t fnv_rgb(uint32_t h, uint32_t argb) {
    return fnv_byte(fnv_byte(fnv_byte(h, uint8_t(argb >> 16)), uint8_t(argb >> 8)), uint8_t(argb));
}

} // namespace

uint32_t picture_digest(const CellRenderer& picture) {
    uint32_t h = FNV_OFFSET;
    for (const uint32_t argb : picture.pixels)
        h = fnv_rgb(h, argb);
    return h;
}

CellPictureDigests picture_cell_digests(const CellRenderer& picture) {
    CellPictureDigests out{};
    for (int32_t cy = 0; cy < SCREEN_HEIGHT; ++cy)
        for (int32_t cx = 0; cx < SCREEN_WIDTH; ++cx) {
            // Restarting here keeps a differing pixel from altering other cells' digests.
            uint32_t h = FNV_OFFSET;
            for (int32_t py = 0; py < FONT_GLYPH_HEIGHT; ++py)
                for (int32_t px = 0; px < FONT_GLYPH_WIDTH; ++px) {
                    // With 8 by 16 glyphs, cx 1, cy 2, px 4, py 3 reads column 12 of pixel row 35.
                    const uint32_t argb =
                        picture.pixels[size_t(cy * FONT_GLYPH_HEIGHT + py) * PICTURE_WIDTH +
                                       size_t(cx * FONT_GLYPH_WIDTH + px)];
                    h = fnv_rgb(h, argb);
                }
            out[size_t(cy) * SCREEN_WIDTH + size_t(cx)] = h;
        }
    return out;
}

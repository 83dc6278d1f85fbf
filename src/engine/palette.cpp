/*
 * Looks palettes up by exact, case-sensitive name and holds the process-wide choice that
 * palette_argb reads for each colour.
 */
#include "engine/palette.h"

#include <cstring>
#include <string>

namespace {

PaletteId chosen = PaletteId::VGA;

} // namespace

bool palette_by_name(const char* name, PaletteId& id) {
    for (int i = 0; i < PALETTE_COUNT; ++i)
        if (name && std::strcmp(name, PALETTES[i].name) == 0) {
            id = PaletteId(i);
            return true;
        }
    return false;
}

const char* palette_names() {
    // Built on the first call and left unchanged afterwards, so the returned pointer stays valid
    // for later callers.
    static std::string names;
    if (names.empty())
        for (int i = 0; i < PALETTE_COUNT; ++i)
            names += std::string(i ? ", " : "") + PALETTES[i].name;
    return names.c_str();
}

void choose_palette(PaletteId id) {
    chosen = PaletteId(uint8_t(id) % PALETTE_COUNT);
}

PaletteId chosen_palette() {
    return chosen;
}

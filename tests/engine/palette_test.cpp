// The palettes against colour blindness: each kind is simulated on the palette's colours (Machado,
// Oliveira and Fernandes 2009, full severity, on linear sRGB) and the colours compared by
// CIEDE2000. The table this prints is the one in docs/palettes.md.
#include "engine/palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "creatures/species.h"

namespace {

using Vec3 = std::array<double, 3>;

enum Vision : uint8_t { NORMAL, PROTANOPIA, DEUTERANOPIA, TRITANOPIA, VISION_COUNT };
constexpr const char* VISION_NAMES[VISION_COUNT] = {"normal", "protanopia", "deuteranopia",
                                                    "tritanopia"};
// Linear sRGB as each kind sees it.
constexpr double VISION_MATRICES[VISION_COUNT][3][3] = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {{0.152286, 1.052583, -0.204868},
     {0.114503, 0.786281, 0.099216},
     {-0.003882, -0.048116, 1.051998}},
    {{0.367322, 0.860646, -0.227968},
     {0.280085, 0.672501, 0.047413},
     {-0.011820, 0.042940, 0.968881}},
    {{1.255528, -0.076749, -0.178779},
     {-0.078411, 0.930809, 0.147602},
     {0.004733, 0.691367, 0.303900}},
};

double linear(uint8_t c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

Vec3 seen(Rgb c, Vision v) {
    const Vec3 l = {linear(c.r), linear(c.g), linear(c.b)};
    Vec3 out{};
    for (size_t i = 0; i < 3; ++i) {
        const auto& m = VISION_MATRICES[v];
        out[i] = std::clamp(m[i][0] * l[0] + m[i][1] * l[1] + m[i][2] * l[2], 0.0, 1.0);
    }
    return out;
}

// Linear sRGB to CIELAB under D65.
Vec3 lab(const Vec3& l) {
    const double x = (0.4124564 * l[0] + 0.3575761 * l[1] + 0.1804375 * l[2]) / 0.95047;
    const double y = 0.2126729 * l[0] + 0.7151522 * l[1] + 0.0721750 * l[2];
    const double z = (0.0193339 * l[0] + 0.1191920 * l[1] + 0.9503041 * l[2]) / 1.08883;
    const auto f = [](double t) {
        return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
    };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

constexpr double PI = 3.14159265358979323846;

double degrees(double radians) {
    return radians * 180 / PI;
}
double radians(double degrees) {
    return degrees * PI / 180;
}

// CIEDE2000 (Sharma, Wu and Dalal 2005), with kL = kC = kH = 1.
double ciede2000(const Vec3& p, const Vec3& q) {
    const double c1 = std::hypot(p[1], p[2]), c2 = std::hypot(q[1], q[2]);
    const double c_mean7 = std::pow((c1 + c2) / 2, 7);
    const double g = 0.5 * (1 - std::sqrt(c_mean7 / (c_mean7 + std::pow(25.0, 7))));
    const double a1 = (1 + g) * p[1], a2 = (1 + g) * q[1];
    const double cp1 = std::hypot(a1, p[2]), cp2 = std::hypot(a2, q[2]);
    const auto hue = [](double b, double a) {
        return a == 0 && b == 0 ? 0.0 : std::fmod(degrees(std::atan2(b, a)) + 360, 360);
    };
    const double h1 = hue(p[2], a1), h2 = hue(q[2], a2);
    const bool grey = cp1 * cp2 == 0;
    double dh = h2 - h1;
    if (grey)
        dh = 0;
    else if (dh > 180)
        dh -= 360;
    else if (dh < -180)
        dh += 360;
    const double d_l = q[0] - p[0], d_c = cp2 - cp1;
    const double d_h = 2 * std::sqrt(cp1 * cp2) * std::sin(radians(dh / 2));
    const double l_mean = (p[0] + q[0]) / 2, cp_mean = (cp1 + cp2) / 2;
    double h_mean = h1 + h2;
    if (!grey)
        h_mean = std::abs(h1 - h2) <= 180 ? h_mean / 2
                 : h_mean < 360           ? (h_mean + 360) / 2
                                          : (h_mean - 360) / 2;
    const double t =
        1 - 0.17 * std::cos(radians(h_mean - 30)) + 0.24 * std::cos(radians(2 * h_mean)) +
        0.32 * std::cos(radians(3 * h_mean + 6)) - 0.20 * std::cos(radians(4 * h_mean - 63));
    const double turn = 30 * std::exp(-std::pow((h_mean - 275) / 25, 2));
    const double cp_mean7 = std::pow(cp_mean, 7);
    const double r_c = 2 * std::sqrt(cp_mean7 / (cp_mean7 + std::pow(25.0, 7)));
    const double s_l =
        1 + 0.015 * std::pow(l_mean - 50, 2) / std::sqrt(20 + std::pow(l_mean - 50, 2));
    const double s_c = 1 + 0.045 * cp_mean, s_h = 1 + 0.015 * cp_mean * t;
    const double r_t = -std::sin(radians(2 * turn)) * r_c;
    return std::sqrt(std::pow(d_l / s_l, 2) + std::pow(d_c / s_c, 2) + std::pow(d_h / s_h, 2) +
                     r_t * (d_c / s_c) * (d_h / s_h));
}

struct Least {
    double distance;
    uint8_t a, b; // the two colour indices
};

// The least distance between any two of `colours` as `vision` sees them in the palette.
template <size_t N>
Least least_distance(PaletteId id, Vision vision, const std::array<uint8_t, N>& colours) {
    Least least{1e9, 0, 0};
    for (size_t i = 0; i < N; ++i)
        for (size_t j = i + 1; j < N; ++j) {
            const double d = ciede2000(lab(seen(palette_rgb(id, colours[i]), vision)),
                                       lab(seen(palette_rgb(id, colours[j]), vision)));
            if (d < least.distance)
                least = {d, colours[i], colours[j]};
        }
    return least;
}

// The element colours of the battle screen: the backgrounds the creatures and their names
// stand on (Darkness is light grey on black, the others black on their colour).
std::array<uint8_t, ELEMENT_COUNT> element_colours() {
    std::array<uint8_t, ELEMENT_COUNT> out{};
    std::copy(element_bg, element_bg + ELEMENT_COUNT, out.begin());
    return out;
}
constexpr const char* ELEMENT_NAMES[ELEMENT_COUNT] = {"Nature", "Water", "Light",
                                                      "Stone",  "Fire",  "Darkness"};
const char* element_of(uint8_t colour) {
    for (int i = 0; i < ELEMENT_COUNT; ++i)
        if (element_bg[i] == colour)
            return ELEMENT_NAMES[i];
    return "?";
}
constexpr std::array<uint8_t, COLOUR_COUNT> ALL_COLOURS = {0, 1, 2, 3, 4, 5, 6, 7};

// Below about 10, two colours side by side are told apart only with effort; 2 is about the least
// difference seen at all.
constexpr double APART = 15;

double contrast_to_black(Rgb c) {
    const double y = 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
    return (y + 0.05) / 0.05;
}

TEST(Palette, Ciede2000MatchesSharmasTestPairs) {
    struct Pair {
        Vec3 p, q;
        double distance;
    };
    const Pair pairs[] = {
        {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
        {{50, 0, 0}, {50, -1, 2}, 2.3669},
        {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
        {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
    };
    for (const Pair& pair : pairs) {
        EXPECT_NEAR(ciede2000(pair.p, pair.q), pair.distance, 1e-4);
        EXPECT_NEAR(ciede2000(pair.q, pair.p), pair.distance, 1e-4);
    }
}

TEST(Palette, SimulationKeepsGreysGrey) {
    for (int v = 0; v < VISION_COUNT; ++v)
        for (uint8_t grey : {uint8_t(0), uint8_t(128), uint8_t(255)}) {
            const Vec3 s = seen({grey, grey, grey}, Vision(v));
            for (double channel : s)
                EXPECT_NEAR(channel, linear(grey), 1e-4) << VISION_NAMES[v] << " " << int(grey);
        }
}

TEST(Palette, VgaIsTheConsolesColoursAndEveryPaletteKeepsBlack) {
    for (uint8_t i = 0; i < COLOUR_COUNT; ++i)
        EXPECT_EQ(palette_rgb(PaletteId::VGA, i), console_rgb(CONSOLE_COLOUR_MAP[i])) << int(i);
    for (int p = 0; p < PALETTE_COUNT; ++p) {
        EXPECT_EQ(palette_rgb(PaletteId(p), BLACK), (Rgb{0, 0, 0})) << PALETTES[p].name;
        // The console colours the game never uses stay VGA's.
        EXPECT_EQ(palette_console_rgb(PaletteId(p), 1), console_rgb(1)) << PALETTES[p].name;
        EXPECT_EQ(palette_console_rgb(PaletteId(p), CONSOLE_COLOUR_MAP[YELLOW]),
                  palette_rgb(PaletteId(p), YELLOW));
    }
}

TEST(Palette, NamesFindTheirPalettes) {
    for (int p = 0; p < PALETTE_COUNT; ++p) {
        PaletteId id = PaletteId::VGA;
        EXPECT_TRUE(palette_by_name(PALETTES[p].name, id));
        EXPECT_EQ(id, PaletteId(p));
        EXPECT_NE(std::string(palette_names()).find(PALETTES[p].name), std::string::npos);
    }
    PaletteId id = PaletteId::TRITANOPIA;
    for (const char* bad :
         {"", "VGA", "deutan", "high contrast", "vga ", static_cast<const char*>(nullptr)})
        EXPECT_FALSE(palette_by_name(bad, id)) << (bad ? bad : "null");
    EXPECT_EQ(id, PaletteId::TRITANOPIA);
}

TEST(Palette, EveryColourButBlackCarriesBlackText) {
    for (int p = 0; p < PALETTE_COUNT; ++p) {
        if (PaletteId(p) == PaletteId::VGA)
            continue; // VGA's dark red is as the console has it
        const double least = PaletteId(p) == PaletteId::HIGH_CONTRAST ? 7 : 4.5;
        for (uint8_t i = 1; i < COLOUR_COUNT; ++i)
            EXPECT_GE(contrast_to_black(palette_rgb(PaletteId(p), i)), least)
                << PALETTES[p].name << " " << int(i);
    }
}

// Each palette keeps the eight colours apart for the vision it is for, and for normal vision; the
// VGA one does not for red-green colour blindness, which is why the others are there.
TEST(Palette, ColoursStayApartForTheVisionTheyAreFor) {
    struct Case {
        PaletteId palette;
        std::array<bool, VISION_COUNT> for_vision;
    };
    const Case cases[] = {
        {PaletteId::VGA, {true, false, false, false}},
        {PaletteId::DEUTERANOPIA, {true, false, true, false}},
        {PaletteId::PROTANOPIA, {true, true, false, false}},
        {PaletteId::TRITANOPIA, {true, false, false, true}},
        {PaletteId::HIGH_CONTRAST, {true, true, true, true}},
    };
    // Each cell: the least distance between element colours, the closest two, and the least
    // distance between any two of the eight.
    std::string table = "| palette | normal | protanopia | deuteranopia | tritanopia |\n"
                        "|---|---|---|---|---|\n";
    for (const Case& c : cases) {
        table += std::string("| ") + PALETTES[int(c.palette)].name;
        for (int v = 0; v < VISION_COUNT; ++v) {
            const Least elements = least_distance(c.palette, Vision(v), element_colours());
            const Least all = least_distance(c.palette, Vision(v), ALL_COLOURS);
            char cell[64];
            std::snprintf(cell, sizeof cell, " | %.1f %s/%s; %.1f", elements.distance,
                          element_of(elements.a), element_of(elements.b), all.distance);
            table += cell;
            if (c.for_vision[size_t(v)] && c.palette != PaletteId::VGA) {
                EXPECT_GE(all.distance, APART)
                    << PALETTES[int(c.palette)].name << " " << VISION_NAMES[v];
            }
        }
        table += " |\n";
    }
    // The fault the palettes mend: to a protanope VGA's light green and yellow (Nature and Light)
    // are nearly one colour, and to a deuteranope they are close.
    const Least vga_protan = least_distance(PaletteId::VGA, PROTANOPIA, element_colours());
    EXPECT_LT(vga_protan.distance, 5);
    EXPECT_LT(least_distance(PaletteId::VGA, DEUTERANOPIA, element_colours()).distance, APART);
    std::fputs(table.c_str(), stdout);
}

} // namespace

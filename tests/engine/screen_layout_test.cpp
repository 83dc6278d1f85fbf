/*
 * Checks the notice shown when a surface is too small for an 80x25 screen: the wording, wrapping
 * and centring that notice_layout picks for a given size. A Notice holds one text and a list of
 * lines, each a start and length in that text with a place on the surface. shown paints those
 * lines onto blank rows, checks that they stay inside, and returns strings that the tests compare
 * or search.
 */
#include "engine/screen_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr NoticeWords CONSOLE_WITH_ADVICE{"console window", "Drag its edges, or press Enter"};

// The surface as the notice leaves it: one string a row, without its trailing spaces.
std::vector<std::string> shown(const Notice& n, int32_t width, int32_t height) {
    std::vector<std::string> rows(size_t(height), std::string(size_t(width), ' '));
    for (int32_t i = 0; i < n.line_count; ++i) {
        const NoticeLine& line = n.lines[i];
        EXPECT_GE(line.x, 0);
        EXPECT_LE(line.x + line.length, width) << "line " << i;
        EXPECT_GE(line.y, 0);
        EXPECT_LT(line.y, height) << "line " << i;
        // The EXPECTs above record a failure and go on, so a line outside the surface is skipped
        // here before it can index past the rows.
        if (line.y < 0 || line.y >= height || line.x < 0 || line.x + line.length > width)
            continue;
        rows[size_t(line.y)].replace(size_t(line.x), size_t(line.length), n.text + line.start,
                                     size_t(line.length));
    }
    // In a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
    // erased.
    for (std::string& row : rows)
        row.erase(row.find_last_not_of(' ') + 1);
    return rows;
}

TEST(NoticeLayout, ChoosesTheLongestFormThatFitsTheSurface) {
    struct Case {
        const char* what;
        NoticeWords words;
        int32_t width, height;
        int32_t top;                    // the notice's first row; every other row is blank
        std::vector<std::string> lines; // as the surface shows them, from the left edge
    };
    // Lines are centred, an odd space going to the right: 48 characters in 70 columns start at 11,
    // and the 11 characters of "(now 40x10)" in 40 columns start at 14. Rows are centred too: (20
    // - 1) / 2 is 9. In the last case the words take three rows and the 30-character advice would
    // need at least two more at 20 columns, but there are only four.
    const Case cases[] = {
        {"one line where it fits",
         TERMINAL_NOTICE_WORDS,
         70,
         20,
         9,
         {"           Please enlarge the terminal to 80x25 (now 70x20)"}},
        {"the same words over two lines",
         TERMINAL_NOTICE_WORDS,
         40,
         10,
         4,
         {"  Please enlarge the terminal to 80x25", "              (now 40x10)"}},
        {"whole at 20 by 5",
         TERMINAL_NOTICE_WORDS,
         20,
         5,
         1,
         {" Please enlarge the", " terminal to 80x25", "     (now 20x5)"}},
        {"fewer words where the rows run out",
         TERMINAL_NOTICE_WORDS,
         20,
         2,
         0,
         {"  Enlarge to 80x25", "     (now 20x2)"}},
        {"fewer still on one row", TERMINAL_NOTICE_WORDS, 23, 1, 0, {"80x25 needed, now 23x1"}},
        {"the size with its word", TERMINAL_NOTICE_WORDS, 12, 1, 0, {"  now 12x1"}},
        {"the size alone", TERMINAL_NOTICE_WORDS, 5, 1, 0, {" 5x1"}},
        {"the size cut where even it is too wide", TERMINAL_NOTICE_WORDS, 2, 2, 0, {"2x", "2"}},
        {"the console's advice on lines of its own",
         CONSOLE_WITH_ADVICE,
         79,
         24,
         11,
         {"            Please enlarge the console window to 80x25 (now 79x24)",
          "                        Drag its edges, or press Enter"}},
        {"the console's advice wrapped too",
         CONSOLE_WITH_ADVICE,
         40,
         20,
         8,
         {"  Please enlarge the console window to", "           80x25 (now 40x20)",
          "     Drag its edges, or press Enter"}},
        {"the advice dropped before the words are",
         CONSOLE_WITH_ADVICE,
         20,
         4,
         0,
         {" Please enlarge the", " console window to", "  80x25 (now 20x4)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> rows =
            shown(notice_layout(c.words, 80, 25, c.width, c.height), c.width, c.height);
        for (int32_t y = 0; y < c.height; ++y) {
            // Negative above the notice, so those rows want an empty string, as the rows below it
            // do.
            const int32_t i = y - c.top;
            const std::string want =
                i >= 0 && i < int32_t(c.lines.size()) ? c.lines[size_t(i)] : "";
            EXPECT_EQ(rows[size_t(y)], want) << "row " << y;
        }
    }
}

TEST(NoticeLayout, ShowsTheActualSizeOnEverySurface) {
    for (const NoticeWords& words : {TERMINAL_NOTICE_WORDS, CONSOLE_WITH_ADVICE}) {
        for (int32_t height = 1; height <= 30; ++height) {
            for (int32_t width = 1; width <= 100; ++width) {
                SCOPED_TRACE(testing::Message() << words.surface << " " << width << "x" << height);
                const std::vector<std::string> rows =
                    shown(notice_layout(words, 80, 25, width, height), width, height);
                const std::string size = std::to_string(width) + "x" + std::to_string(height);
                // The size cannot stand whole on one row here. That happens only at widths 1 to 3:
                // 3x10 needs four columns, and so does 4x10, which has them.
                if (int32_t(size.size()) > width)
                    continue;
                bool seen = false;
                for (const std::string& row : rows)
                    seen = seen || row.find(size) != std::string::npos;
                EXPECT_TRUE(seen);
            }
        }
    }
}

TEST(NoticeLayout, ASurfaceWithNoCellsShowsNothing) {
    // line_count is read straight from the layout, since shown would turn a width of -3 into a
    // huge size_t for its strings.
    for (const auto& [width, height] : {std::pair{0, 0}, {80, 0}, {0, 25}, {-3, 10}})
        EXPECT_EQ(notice_layout(TERMINAL_NOTICE_WORDS, 80, 25, width, height).line_count, 0)
            << width << "x" << height;
}

} // namespace

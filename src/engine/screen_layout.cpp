#include "engine/screen_layout.h"

#include <algorithm>
#include <cstdio>

namespace {

// The notice's forms, longest first: the same words over more lines before fewer words.
enum NoticeForm {
    FORM_WITH_ADVICE,
    FORM_FULL,
    FORM_SHORT,
    FORM_SHORTER,
    FORM_NOW,
    FORM_SIZE,
    FORM_COUNT
};

int32_t write_form(char (&text)[NOTICE_CAPACITY], NoticeForm form, const NoticeWords& words,
                   int32_t need_width, int32_t need_height, int32_t width, int32_t height) {
    int n = 0;
    switch (form) {
    case FORM_WITH_ADVICE:
        if (!words.advice)
            return -1;
        // The advice goes on lines of its own, so it never shares a line with the size.
        n = std::snprintf(text, sizeof text, "Please enlarge the %s to %dx%d (now %dx%d)\n%s",
                          words.surface, need_width, need_height, width, height, words.advice);
        break;
    case FORM_FULL:
        n = std::snprintf(text, sizeof text, "Please enlarge the %s to %dx%d (now %dx%d)",
                          words.surface, need_width, need_height, width, height);
        break;
    case FORM_SHORT:
        n = std::snprintf(text, sizeof text, "Enlarge to %dx%d (now %dx%d)", need_width,
                          need_height, width, height);
        break;
    case FORM_SHORTER:
        n = std::snprintf(text, sizeof text, "%dx%d needed, now %dx%d", need_width, need_height,
                          width, height);
        break;
    case FORM_NOW:
        n = std::snprintf(text, sizeof text, "now %dx%d", width, height);
        break;
    case FORM_SIZE:
    case FORM_COUNT:
        n = std::snprintf(text, sizeof text, "%dx%d", width, height);
        break;
    }
    return std::clamp(n, 0, NOTICE_CAPACITY - 1);
}

// Breaks the text into lines of at most width characters at its spaces, and at its line breaks;
// false when a word is wider than that or the lines are more than max_lines.
bool wrap(Notice& n, int32_t length, int32_t width, int32_t max_lines) {
    n.line_count = 0;
    for (int32_t para = 0; para <= length;) {
        int32_t end = para;
        while (end < length && n.text[end] != '\n')
            ++end;
        for (int32_t p = para;;) {
            while (p < end && n.text[p] == ' ')
                ++p;
            if (p >= end)
                break;
            const int32_t start = p;
            int32_t stop = start; // the end of the last word that fits
            for (int32_t q = start; q < end;) {
                int32_t word_end = q;
                while (word_end < end && n.text[word_end] != ' ')
                    ++word_end;
                if (word_end - start > width)
                    break;
                stop = word_end;
                q = word_end;
                while (q < end && n.text[q] == ' ')
                    ++q;
            }
            if (stop == start || n.line_count == max_lines)
                return false;
            n.lines[n.line_count++] = {0, 0, start, stop - start};
            p = stop;
        }
        para = end + 1;
    }
    return true;
}

// The size alone, cut into lines of the surface's width where even that is too wide, and as
// much of it as the surface has rows for.
void break_anywhere(Notice& n, int32_t length, int32_t width, int32_t max_lines) {
    n.line_count = 0;
    for (int32_t start = 0; start < length && n.line_count < max_lines; start += width)
        n.lines[n.line_count++] = {0, 0, start, std::min(width, length - start)};
}

} // namespace

Notice notice_layout(const NoticeWords& words, int32_t need_width, int32_t need_height,
                     int32_t width, int32_t height) {
    Notice n{};
    if (width <= 0 || height <= 0)
        return n;
    const int32_t max_lines = std::min(height, int32_t(NOTICE_MAX_LINES));
    bool fitted = false;
    int32_t length = 0;
    for (int form = 0; form < FORM_COUNT && !fitted; ++form) {
        length =
            write_form(n.text, NoticeForm(form), words, need_width, need_height, width, height);
        fitted = length >= 0 && wrap(n, length, width, max_lines);
    }
    if (!fitted)
        break_anywhere(n, length, width, max_lines);
    const int32_t top = std::max(0, centre_offset(height, n.line_count));
    for (int32_t i = 0; i < n.line_count; ++i) {
        NoticeLine& line = n.lines[i];
        line.x = std::max(0, centre_offset(width, line.length));
        line.y = top + i;
    }
    return n;
}

#pragma once
// Text that came from a file, a path or the environment, made safe to print: a recording or a
// folder's name could otherwise carry escape sequences that set the terminal's title, clear it
// or change its colours.
#include <cstddef>
#include <string>

// Control characters (C0, DEL, C1) and bytes that are not UTF-8 as \xNN; a backslash as \\, so
// that what is shown reads back as what was there.
std::string printable(const std::string& text);

// How much of a status line's text is shown: a title or a bar holds one short line.
constexpr size_t STATUS_MAX_CHARS = 120;
// A line of status (a title, a bar): printable, and at most STATUS_MAX_CHARS of the text shown
// (an escape counts as one), the rest cut at a whole one and marked by "...". Null is empty.
std::string printable_status(const char* text);

#pragma once
// Text that came from a file, a path or the environment, made safe to print: a recording or a
// folder's name could otherwise carry escape sequences that set the terminal's title, clear it
// or change its colours.
#include <string>

// Control characters (C0, DEL, C1) and bytes that are not UTF-8 as \xNN; a backslash as \\, so
// that what is shown reads back as what was there.
std::string printable(const std::string& text);

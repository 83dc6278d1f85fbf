#pragma once
// What the POSIX tests of files need beyond a home of their own (private_home.cpp points HOME and
// the XDG folders of every program a test starts into a folder of the test process).
#include <filesystem>

// A folder in which nothing can be created, renamed or removed: read-only for a user, immutable
// for root, whom permissions do not stop. False where neither can be had.
bool make_unchangeable(const std::filesystem::path& folder);
void make_changeable(const std::filesystem::path& folder);

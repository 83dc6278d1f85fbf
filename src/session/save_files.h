#pragma once
// What saving needs of the operating system beyond std::filesystem: the folders a user's saves
// and recordings belong in, private files appended to and synced, and a lock between copies of
// the game. One file per platform implements it.
#include <cstddef>
#include <cstdint>
#include <string>

struct SaveFile;

// Where the game in progress lives and where finished games go; empty when neither the
// variables nor a home folder say where.
std::string state_folder();
std::string recordings_folder();

// Creates the folder and those above it that are missing; the game's own folders are private
// (0700 where that means something).
bool make_private_folder(const std::string& path, std::string& error);

// Holds a lock in the folder for as long as the program runs (asking again for a folder this copy
// holds is no harm). False with in_use when another copy of the game holds it.
bool lock_folder(const std::string& folder, bool& in_use, std::string& error);

// Opens for appending, created private (0600) if missing; cut to `keep` bytes first.
SaveFile* open_for_append(const std::string& path, uint64_t keep, std::string& error);
// One write of the whole range (a short write is carried on, never interleaved).
bool append_to(SaveFile* file, const char* data, size_t size, std::string& error);
bool sync_file(SaveFile* file, std::string& error);
// True when a second or more went by since the file was opened or last synced: a power cut
// may cost the last second of play, and a sync is not paid for more often.
bool sync_due(const SaveFile* file);
// True where closing the game's window may end it without notice (Wine ends a console's
// programs at once, where Windows sends CTRL_CLOSE_EVENT first): there each frame tick is
// written as it runs, so that a game continued shows the very screen it was left at.
bool save_every_tick();
void close_file(SaveFile* file);

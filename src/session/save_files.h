#pragma once
// Everything the game asks of the operating system about files: the folders a user's saves and
// recordings belong in, private files appended to and synced, files read so that none can block
// or follow the game into a device, folders listed, moves that never give up the only copy of a
// game, and a lock between copies of the game. One file per platform implements it, with the
// system's own calls: the C++ library's files and streams would bring its locales along.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SaveFile;
struct InputFile;

// Where the game in progress lives and where finished games go; empty when neither the
// variables nor a home folder (HOME, else the account's home) say where.
std::string state_folder();
std::string recordings_folder();
// The home folder the game in progress would live under when it does not exist (HOME set to a
// folder that is not there); empty otherwise.
std::string missing_home();

// Creates the folder and those above it that are missing, every one private (0700 where that
// means something). The folder itself must be a folder, never a link to one: the game writes
// through no link.
bool make_private_folder(const std::string& path, std::string& error);

// Holds a lock in the folder for as long as the program runs (asking again for a folder this copy
// holds is no harm). False with in_use when another copy of the game holds it.
bool lock_folder(const std::string& folder, bool& in_use, std::string& error);

// A new game's file, created private (0600): never a file or a link that is there already.
SaveFile* create_for_append(const std::string& path, std::string& error);
// The same for a new game's save, which the group of its folder may also read (0640) when the
// player let that group into the folder (g+x): the consent to be watched playing, and the only
// file the game ever shares.
SaveFile* create_watchable(const std::string& path, std::string& error);
// A saved game's own file, opened for appending after its first `keep` bytes (what follows is
// cut); a link there is refused, never followed.
SaveFile* open_for_append(const std::string& path, uint64_t keep, std::string& error);
// One write of the whole range (a short write is carried on, never interleaved).
bool append_to(SaveFile* file, const char* data, size_t size, std::string& error);
// Syncs the data and, the first time after create_for_append, the folder that names the file,
// waiting for a sync start_sync began first; false with the system's words.
bool sync_file(SaveFile* file, std::string& error);
// Asks for the same without waiting: where the platform has threads a thread of the file's own
// makes it (asked again while one runs, it follows that one), else it is made at once. False
// with the system's words when the last sync of that thread failed, told once.
bool start_sync(SaveFile* file, std::string& error);
// True while the syncs start_sync asked for have been under way, without a break, for a second
// or more: the disk is slower than the second a power cut may cost.
bool sync_late(const SaveFile* file);
// True when a second or more went by since the file was opened or last synced: a power cut
// may cost the last second of play, and a sync is not paid for more often.
bool sync_due(const SaveFile* file);
// True where closing the game's window may end it without notice (Wine ends a console's
// programs at once, where Windows sends CTRL_CLOSE_EVENT first): there each frame tick is
// written as it runs, so that a game continued shows the very screen it was left at.
bool save_every_tick();
// Waits for a sync under way, and ends the file's thread, before the file is closed.
void close_file(SaveFile* file);

// Why a file cannot be read.
enum class ReadProblem : uint8_t {
    NONE,
    MISSING,    // nothing is there
    NOT_A_FILE, // a folder, a pipe, a device, a socket: nothing the game could have written
    TOO_LARGE,  // more bytes than the caller allows
    SYSTEM,     // the system refused (error says what it said)
};
// Opens a file the game only reads: never waiting on a pipe or a device (it is opened without
// blocking and refused unless it is a regular file), and at most max_size bytes long. Null with
// the problem and a line saying it (the system's own words where it refused) otherwise.
InputFile* open_for_reading(const std::string& path, uint64_t max_size, ReadProblem& problem,
                            std::string& error);
uint64_t file_size(const InputFile* file);
// Reads up to size bytes: how many were read, 0 at the end, -1 with the system's words.
int64_t read_from(InputFile* file, char* data, size_t size, std::string& error);
void close_reading(InputFile* file);
// The whole file at once, through open_for_reading.
bool read_whole_file(const std::string& path, uint64_t max_size, std::string& out,
                     ReadProblem& problem, std::string& error);

// Watching a file that another program writes (a game followed as it is played), through the
// file open for reading, which is never written. Where the system tells of changes, a descriptor
// becomes readable when the file may have changed, for the run loop to wait on; where it does not
// (-1), the watcher looks again every WATCH_POLL_MS.
struct FileWatch;
constexpr uint32_t WATCH_POLL_MS = 1000;
FileWatch* watch_file(const std::string& path, InputFile* file);
int watch_descriptor(const FileWatch* watch);
// True when a change was told since the last call (always, without a descriptor); the notices
// are taken, so that the descriptor is quiet again.
bool watch_noticed(FileWatch* watch);
enum class WatchedFile : uint8_t {
    THERE,    // the name still has the file, no shorter than what was read
    SHORTER,  // cut to fewer bytes than were read
    REPLACED, // the name has another file now, or none (moved away or removed)
};
WatchedFile watched_file_state(FileWatch* watch, uint64_t bytes_read);
void close_watch(FileWatch* watch);

// Moves a file to a name that is not taken, so that a crash at any moment leaves the game in one
// place or both, never in neither: a rename where the two folders share a file system, else a
// copy that is synced and renamed into place before the original is removed. Both folders are
// synced. False with a line saying why; the original is then still there.
bool move_file(const std::string& from, const std::string& to, std::string& error);
// Removes a file and syncs its folder.
bool remove_file(const std::string& path, std::string& error);
// True when something, even a dangling link, has the name.
bool name_taken(const std::string& path);
// True when the name is a link (a symbolic link or another reparse point), whatever it leads to.
bool is_link(const std::string& path);
// True when the name leads, through any links, to a regular file.
bool is_regular_file(const std::string& path);
// True when both names lead to one and the same file; false when either leads nowhere.
bool same_file(const std::string& a, const std::string& b);
// The name under the folder, joined with the platform's separator; the name alone when the
// folder is empty.
std::string path_in(const std::string& folder, const std::string& name);

// Gives each name right in the folder ("." and ".." left out) to `take`, in the system's order;
// false when the folder is not there or cannot be read.
bool each_name_in_folder(const std::string& folder,
                         void (*take)(const std::string& name, void* context), void* context);
// The regular files right in the folder (a link counts as what it leads to) whose names end in
// `ending` and are longer than it, as paths under the folder, sorted by name. A folder with more
// than `limit` of them gives the last `limit` by name, and `more` says some were left out, so
// that no folder can make the game hold more names than that. None when the folder is not
// there or cannot be read.
std::vector<std::string> files_in_folder(const std::string& folder, const std::string& ending,
                                         size_t limit, bool& more);
// A full file system or a file size limit is a write failure like any other, never the end of
// the program.
void ignore_file_size_signal();

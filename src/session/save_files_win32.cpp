/*
 * Wraps Win32 handles for the saving, recording and watching code, which sees only opaque
 * pointers, bools and error text. A save is opened or created, appended to, synced and closed;
 * reading and watching have open and close pairs of their own. Each successful open returns a heap
 * object that the caller hands back to the matching close. The folder must exist before files are
 * made in it, and its lock stays with the process once taken. A sync here blocks until the flush
 * returns, so the questions about a sync still under way have fixed answers.
 */
#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "session/save_files.h"

struct SaveFile {
    HANDLE handle;
    // Milliseconds of GetTickCount64 when the last sync was asked for, or when the file was
    // opened; sync_due measures from it.
    ULONGLONG synced_at;
};

struct InputFile {
    HANDLE handle;
    // Taken once at opening, so a file that grows afterwards still reports its old length through
    // file_size.
    uint64_t size;
};

namespace {

// Reads the calling thread's last error, so it has to run before another system call, such as
// CloseHandle, can overwrite the code.
std::string last_error() {
    char text[256] = {};
    // Some system messages hold placeholders such as %1; as no arguments are passed,
    // IGNORE_INSERTS keeps them from being looked up.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   GetLastError(), 0, text, sizeof text, nullptr);
    std::string s(text);
    // System messages end in a full stop and a line break, which would split the lines they are
    // built into: "Access is denied.\r\n" becomes "Access is denied".
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '.'))
        s.pop_back();
    return s;
}

std::string local_app_data() {
    const char* v = std::getenv("LOCALAPPDATA");
    // A variable that is unset and one set to nothing are treated alike; otherwise the path would
    // start at the root of the current drive.
    return v && v[0] ? std::string(v) + "\\Sparkbunnies" : "";
}

// A file just opened counts as synced: the first sync is due a second later.
SaveFile* save_file_of(HANDLE h) {
    return new SaveFile{h, GetTickCount64()};
}

} // namespace

std::string state_folder() {
    return local_app_data();
}

// The local application data folder is the system's, there whenever the account is.
std::string missing_home() {
    return "";
}

std::string recordings_folder() {
    const std::string base = local_app_data();
    // An empty base is passed on untouched, since callers test for it; adding the suffix would
    // turn it into a path at the drive's root.
    return base.empty() ? base : base + "\\recordings";
}

namespace {

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

bool is_folder(const std::string& path) {
    const DWORD a = GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all its bits set, so the directory bit alone would make a
    // missing path look like a folder.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Where the folders to make begin: after a drive ("C:\\") or a share ("\\\\server\\share\\"),
// which are never made.
size_t first_made(const std::string& path) {
    size_t at = 0;
    if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
        at = 2;
        // Two rounds step over the server and the share, each with one separator after it: for
        // "\\\\srv\\share\\x" the index goes from 2 to 6 to 12, where x begins.
        for (int part = 0; part < 2; ++part) {
            while (at < path.size() && !is_separator(path[at]))
                ++at;
            if (at < path.size())
                ++at;
        }
        return at;
    }
    if (path.size() >= 2 && path[1] == ':')
        at = 2;
    while (at < path.size() && is_separator(path[at]))
        ++at;
    return at;
}

} // namespace

// The folders under the user's profile are the user's alone already.
bool make_private_folder(const std::string& path, std::string& error) {
    // Each prefix that ends at a separator or at the end of the path is made in turn, parents
    // first. For "C:\\a\\b" the start is 3, so the prefixes are "C:\\a" at 4 and "C:\\a\\b" at 6.
    for (size_t at = first_made(path) + 1; at <= path.size(); ++at) {
        if (at < path.size() && !is_separator(path[at]))
            continue;
        // Doubled or trailing separators end no new name; the prefix before them has been dealt
        // with already.
        if (is_separator(path[at - 1]))
            continue;
        const std::string part = path.substr(0, at);
        if (is_folder(part))
            continue;
        // Another process may make the folder between the test and this call, so a name that
        // exists is no failure yet. If it belongs to a file, the check after the loop finds out.
        if (!CreateDirectoryA(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            error = "cannot create " + part + ": " + last_error();
            return false;
        }
    }
    if (!is_folder(path)) {
        error = "cannot create " + path + ": not a folder";
        return false;
    }
    return true;
}

// On false, in_use tells the two cases apart: when it is set, another handle holds the lock and
// error is left untouched; otherwise error says what failed.
bool lock_folder(const std::string& folder, bool& in_use, std::string& error) {
    in_use = false;
    // Folders this process has locked already. Opening the lock file a second time would clash
    // with our own handle and look like another copy running, as when saving_begin runs again.
    static std::vector<std::string> held;
    if (std::find(held.begin(), held.end(), folder) != held.end())
        return true;
    const std::string path = folder + "\\lock";
    // Opened without sharing and never closed: the lock lasts as long as the process.
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        in_use = GetLastError() == ERROR_SHARING_VIOLATION;
        if (!in_use)
            error = "cannot open " + path + ": " + last_error();
        return false;
    }
    held.push_back(folder);
    return true;
}

// CREATE_NEW: whatever has the name already is someone's and stays as it is.
SaveFile* create_for_append(const std::string& path, std::string& error) {
    // Others may read the file while it is written but not write, delete or rename it, so it must
    // be closed before move_file or remove_file is used on it.
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = "cannot create " + path + ": " + last_error();
        return nullptr;
    }
    return save_file_of(h);
}

// Windows shares through the folder's own permissions, which a new file inherits.
SaveFile* create_watchable(const std::string& path, std::string& error) {
    return create_for_append(path, error);
}

// Opens an existing save and cuts it to its first keep bytes, which also drops what a failed write
// left behind. keep must not exceed the file's length, or the file would be lengthened instead.
SaveFile* open_for_append(const std::string& path, uint64_t keep, std::string& error) {
    // OPEN_REPARSE_POINT opens a link itself instead of following it, so the cut below does not
    // reach the file it points to.
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = "cannot open " + path + ": " + last_error();
        return nullptr;
    }
    if (GetFileType(h) != FILE_TYPE_DISK) {
        error = "cannot open " + path + ": not a regular file";
        CloseHandle(h);
        return nullptr;
    }
    LARGE_INTEGER at;
    at.QuadPart = LONGLONG(keep);
    // The pointer is set first because SetEndOfFile cuts where it stands. It stays there, so
    // append_to carries on at the new end: with keep 500, a file of 520 bytes loses 20 and the
    // next byte lands at offset 500.
    if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) {
        error = "cannot write " + path + ": " + last_error();
        CloseHandle(h);
        return nullptr;
    }
    return save_file_of(h);
}

// A failure can leave part of the data in the file. write_save copes by closing it and reopening
// with open_for_append at the last size known to be whole.
bool append_to(SaveFile* file, const char* data, size_t size, std::string& error) {
    while (size > 0) {
        DWORD wrote = 0;
        // A write that takes no bytes counts as failed, as the loop would otherwise never end.
        if (!WriteFile(file->handle, data, DWORD(size), &wrote, nullptr) || wrote == 0) {
            error = last_error();
            return false;
        }
        data += wrote;
        size -= wrote;
    }
    return true;
}

bool sync_file(SaveFile* file, std::string& error) {
    // Stamped before the flush, so the second runs from the request and a failed sync also waits
    // its turn before the next.
    file->synced_at = GetTickCount64();
    if (!FlushFileBuffers(file->handle)) {
        error = last_error();
        return false;
    }
    return true;
}

// Synced where it is asked for, on the game's thread: kept simple here, where the save is
// written every tick anyway.
bool start_sync(SaveFile* file, std::string& error) {
    return sync_file(file, error);
}

// start_sync returns only when the flush is over, so no sync can still be running when this is
// asked.
bool sync_late(const SaveFile*) {
    return false;
}

bool sync_due(const SaveFile* file) {
    // Synced at 5000, a file is not due at 5999 and is due at 6000.
    return GetTickCount64() - file->synced_at >= 1000;
}

bool save_every_tick() {
    return true;
}

// Accepts null, which write_save passes when opening failed. It does not flush: call sync_file
// first where the data must be on the disk.
void close_file(SaveFile* file) {
    if (!file)
        return;
    CloseHandle(file->handle);
    delete file;
}
InputFile* open_for_reading(const std::string& path, uint64_t max_size, ReadProblem& problem,
                            std::string& error) {
    // Shared for deleting too: a game watched as it is played must still move its file away.
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // look_at_save takes MISSING to mean that there is no saved game, but holds the save
        // untouched on SYSTEM, so only the two codes that show nothing is there may map to
        // MISSING.
        problem = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
                      ? ReadProblem::MISSING
                      : ReadProblem::SYSTEM;
        error = "cannot open it: " + last_error();
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // A pipe, a console or a device is never waited on.
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        problem = ReadProblem::NOT_A_FILE;
        error = "it is not a file the game wrote";
        CloseHandle(h);
        return nullptr;
    }
    // The shift binds tighter than the bitwise or: a high part of 1 and a low part of 5 give
    // 4294967301.
    const uint64_t size = uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    if (size > max_size) {
        problem = ReadProblem::TOO_LARGE;
        error = "it is too large (" + std::to_string(size) +
                " bytes, where a game's file has at most " + std::to_string(max_size) + ")";
        CloseHandle(h);
        return nullptr;
    }
    problem = ReadProblem::NONE;
    return new InputFile{h, size};
}

uint64_t file_size(const InputFile* file) {
    return file->size;
}

// Returns the bytes read, 0 at the end of the file, or -1 with error set. It may return fewer than
// asked for, so callers go by the count.
int64_t read_from(InputFile* file, char* data, size_t size, std::string& error) {
    DWORD got = 0;
    // ReadFile takes a 32-bit count; a larger request is cut to one that fits and ends as a short
    // read.
    const DWORD want = size > 0x40000000 ? 0x40000000 : DWORD(size);
    if (!ReadFile(file->handle, data, want, &got, nullptr)) {
        error = last_error();
        return -1;
    }
    return int64_t(got);
}

void close_reading(InputFile* file) {
    if (!file)
        return;
    CloseHandle(file->handle);
    delete file;
}

struct FileWatch {
    std::string path;
    // Borrowed: close_watch leaves it open, and it must outlive the watch because
    // watched_file_state asks its handle for the size.
    InputFile* file;
    BY_HANDLE_FILE_INFORMATION identity;
};

namespace {

// The volume serial number and the file index together identify a file whatever its name, so a new
// file put under the old name is told apart.
bool same_file(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

} // namespace

// The console's wait has no notice of a file's changes here: the watcher looks once a second.
FileWatch* watch_file(const std::string& path, InputFile* file) {
    auto* w = new FileWatch{path, file, {}};
    if (!GetFileInformationByHandle(file->handle, &w->identity)) {
        delete w;
        return nullptr;
    }
    return w;
}

int watch_descriptor(const FileWatch*) {
    return -1;
}

// With no notice to wait for, the answer is yes each time, which sends the caller on to
// watched_file_state.
bool watch_noticed(FileWatch*) {
    return true;
}

// The handle held open is asked first, then the name. If 900 bytes were read and the file now has
// 400, it is SHORTER, whatever the name leads to by then.
WatchedFile watched_file_state(FileWatch* watch, uint64_t bytes_read) {
    LARGE_INTEGER size{};
    if (GetFileSizeEx(watch->file->handle, &size) && uint64_t(size.QuadPart) < bytes_read)
        return WatchedFile::SHORTER;
    const HANDLE h =
        CreateFileA(watch->path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A name that cannot be opened, for instance because the game moved its file away, counts as
    // REPLACED too.
    if (h == INVALID_HANDLE_VALUE)
        return WatchedFile::REPLACED;
    BY_HANDLE_FILE_INFORMATION now{};
    const bool same = GetFileInformationByHandle(h, &now) && same_file(now, watch->identity);
    CloseHandle(h);
    return same ? WatchedFile::THERE : WatchedFile::REPLACED;
}

void close_watch(FileWatch* watch) {
    delete watch;
}

// Only "file not found" proves a name free; another failure, such as denied access, counts as
// taken. A missing folder gives a different code, so the folder must exist first, or free_name
// would count up without end.
bool name_taken(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES ||
           GetLastError() != ERROR_FILE_NOT_FOUND;
}

// Without MOVEFILE_REPLACE_EXISTING a taken name fails the move; across volumes the copy is
// flushed before the original is deleted, and WRITE_THROUGH returns only once all of it is done.
bool move_file(const std::string& from, const std::string& to, std::string& error) {
    if (!MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
        error = "cannot move " + from + " to " + to + ": " + last_error();
        return false;
    }
    return true;
}

bool remove_file(const std::string& path, std::string& error) {
    if (!DeleteFileA(path.c_str())) {
        error = "cannot remove " + path + ": " + last_error();
        return false;
    }
    return true;
}

// Looks at the name itself without following it. Other reparse points, such as junctions, count as
// links too.
bool is_link(const std::string& path) {
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

namespace {

// The file a name leads to, opened for its attributes alone (links followed), or null.
HANDLE open_to_look(const std::string& path) {
    // Asking for no access avoids a clash with a writer's sharing mode. BACKUP_SEMANTICS is what
    // lets a folder be opened, so callers that want a file must rule folders out.
    const HANDLE h =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

} // namespace

bool is_regular_file(const std::string& path) {
    const HANDLE h = open_to_look(path);
    if (!h)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool regular = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
                         !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(h);
    return regular;
}

// Compares what two names lead to, so hard links and links to one file match. False also when
// either cannot be opened.
bool same_file(const std::string& a, const std::string& b) {
    const HANDLE ha = open_to_look(a);
    if (!ha)
        return false;
    // Opened while the first handle is still held, so that both identities are valid at the moment
    // they are compared.
    const HANDLE hb = open_to_look(b);
    BY_HANDLE_FILE_INFORMATION ia{};
    BY_HANDLE_FILE_INFORMATION ib{};
    const bool same =
        hb && GetFileInformationByHandle(ha, &ia) && GetFileInformationByHandle(hb, &ib) &&
        ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
        ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
    CloseHandle(ha);
    if (hb)
        CloseHandle(hb);
    return same;
}

std::string path_in(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    // "C:\\" and "a" give "C:\\a", and "C:\\a" and "b" give "C:\\a\\b": a separator is added only
    // where none stands.
    return is_separator(folder.back()) ? folder + name : folder + "\\" + name;
}

// Hands over bare names, subfolders included, in the order the system gives them. The string lives
// only for the call, so take must copy what it keeps.
bool each_name_in_folder(const std::string& folder,
                         void (*take)(const std::string& name, void* context), void* context) {
    // Tells a missing folder, which is a failure, from an empty one; the search below also treats
    // finding no entries as success.
    if (!is_folder(folder))
        return false;
    WIN32_FIND_DATAA found{};
    const HANDLE h = FindFirstFileA(path_in(folder, "*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..")
            take(name, context);
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return true;
}

// Windows has no signal for a file grown too large.
void ignore_file_size_signal() {}
#endif

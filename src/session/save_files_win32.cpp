#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "session/save_files.h"

struct SaveFile {
    HANDLE handle;
    ULONGLONG synced_at;
};

struct InputFile {
    HANDLE handle;
    uint64_t size;
};

namespace {

std::string last_error() {
    char text[256] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   GetLastError(), 0, text, sizeof text, nullptr);
    std::string s(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '.'))
        s.pop_back();
    return s;
}

std::string local_app_data() {
    const char* v = std::getenv("LOCALAPPDATA");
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
    return base.empty() ? base : base + "\\recordings";
}

// The folders under the user's profile are the user's alone already.
bool make_private_folder(const std::string& path, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec || !std::filesystem::is_directory(path, ec)) {
        error = "cannot create " + path + ": " + (ec ? ec.message() : "not a folder");
        return false;
    }
    return true;
}

bool lock_folder(const std::string& folder, bool& in_use, std::string& error) {
    in_use = false;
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
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = "cannot create " + path + ": " + last_error();
        return nullptr;
    }
    return save_file_of(h);
}

SaveFile* open_for_append(const std::string& path, uint64_t keep, std::string& error) {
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
    if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) {
        error = "cannot write " + path + ": " + last_error();
        CloseHandle(h);
        return nullptr;
    }
    return save_file_of(h);
}

bool append_to(SaveFile* file, const char* data, size_t size, std::string& error) {
    while (size > 0) {
        DWORD wrote = 0;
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
    file->synced_at = GetTickCount64();
    if (!FlushFileBuffers(file->handle)) {
        error = last_error();
        return false;
    }
    return true;
}

bool sync_due(const SaveFile* file) {
    return GetTickCount64() - file->synced_at >= 1000;
}

bool save_every_tick() {
    return true;
}

void close_file(SaveFile* file) {
    if (!file)
        return;
    CloseHandle(file->handle);
    delete file;
}
InputFile* open_for_reading(const std::string& path, uint64_t max_size, ReadProblem& problem,
                            std::string& error) {
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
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

int64_t read_from(InputFile* file, char* data, size_t size, std::string& error) {
    DWORD got = 0;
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

// Windows has no signal for a file grown too large.
void ignore_file_size_signal() {}
#endif

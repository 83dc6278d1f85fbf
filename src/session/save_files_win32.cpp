#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "session/save_files.h"

struct SaveFile {
    HANDLE handle;
    ULONGLONG synced_at;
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

} // namespace

std::string state_folder() {
    return local_app_data();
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

SaveFile* open_for_append(const std::string& path, uint64_t keep, std::string& error) {
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = "cannot open " + path + ": " + last_error();
        return nullptr;
    }
    LARGE_INTEGER at;
    at.QuadPart = LONGLONG(keep);
    if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) {
        error = "cannot write " + path + ": " + last_error();
        CloseHandle(h);
        return nullptr;
    }
    return new SaveFile{h, GetTickCount64()};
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
#endif

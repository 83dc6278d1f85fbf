#include <fcntl.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "session/save_files.h"

struct SaveFile {
    int fd;
    timespec synced_at;
};

namespace {

timespec monotonic_now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}

std::string xdg_folder(const char* variable, const char* under_home) {
    const char* v = std::getenv(variable);
    // Relative paths in these variables are to be ignored.
    if (v && v[0] == '/')
        return std::string(v) + "/sparkbunnies";
    const char* home = std::getenv("HOME");
    if (!home || !home[0])
        return "";
    return std::string(home) + under_home + "/sparkbunnies";
}

std::string failed(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

} // namespace

std::string state_folder() {
    return xdg_folder("XDG_STATE_HOME", "/.local/state");
}

std::string recordings_folder() {
    const std::string data = xdg_folder("XDG_DATA_HOME", "/.local/share");
    return data.empty() ? data : data + "/recordings";
}

bool make_private_folder(const std::string& path, std::string& error) {
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/')
            continue;
        const std::string part = path.substr(0, at);
        // The folders above the game's own are made as the user's umask says.
        const mode_t mode = at == path.size() ? 0700 : 0777;
        if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) {
            error = failed("cannot create", part);
            return false;
        }
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = "cannot use " + path + ": not a folder";
        return false;
    }
    return true;
}

#ifdef __EMSCRIPTEN__
// Tabs of one browser share the page's storage, and a lock file in memory is each tab's own:
// the page holds the browser's lock instead (page.js), and the tab without it saves nothing.
EM_JS(int, page_holds_lock, (), { return page.holdsLock() ? 1 : 0; });
#endif

bool lock_folder(const std::string& folder, bool& in_use, std::string& error) {
    in_use = false;
#ifdef __EMSCRIPTEN__
    if (!page_holds_lock()) {
        in_use = true;
        return false;
    }
#endif
    static std::vector<std::string> held;
    if (std::find(held.begin(), held.end(), folder) != held.end())
        return true;
    const std::string path = folder + "/lock";
    // Kept open, and so locked, until the process ends, however it ends.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = failed("cannot open", path);
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        in_use = errno == EWOULDBLOCK;
        if (!in_use)
            error = failed("cannot lock", path);
        close(fd);
        return false;
    }
    held.push_back(folder);
    return true;
}

SaveFile* open_for_append(const std::string& path, uint64_t keep, std::string& error) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = failed("cannot open", path);
        return nullptr;
    }
    if (ftruncate(fd, off_t(keep)) != 0 || lseek(fd, 0, SEEK_END) < 0) {
        error = failed("cannot write", path);
        close(fd);
        return nullptr;
    }
    return new SaveFile{fd, monotonic_now()};
}

#ifdef __EMSCRIPTEN__
// A browser page keeps its files in memory: a sync copies them into the browser's storage
// (page.js), where a reload finds them.
EM_JS(void, persist_page_files, (), { page.persist(); });
// A reload must not lose what a game that went idle wrote last, which no sync follows.
EM_JS(void, note_page_files_changed, (), { page.changed(); });
#endif

bool append_to(SaveFile* file, const char* data, size_t size, std::string& error) {
    while (size > 0) {
        const ssize_t n = write(file->fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = std::strerror(n < 0 ? errno : ENOSPC);
            return false;
        }
        data += n;
        size -= size_t(n);
    }
#ifdef __EMSCRIPTEN__
    note_page_files_changed();
#endif
    return true;
}

bool sync_file(SaveFile* file, std::string& error) {
    file->synced_at = monotonic_now();
    if (fdatasync(file->fd) != 0) {
        error = std::strerror(errno);
        return false;
    }
#ifdef __EMSCRIPTEN__
    persist_page_files();
#endif
    return true;
}

// Every way out of a terminal or a window that a player takes is told to the game first.
bool save_every_tick() {
    return false;
}

bool sync_due(const SaveFile* file) {
    const timespec now = monotonic_now();
    return now.tv_sec - file->synced_at.tv_sec > 1 ||
           (now.tv_sec - file->synced_at.tv_sec == 1 && now.tv_nsec >= file->synced_at.tv_nsec);
}

void close_file(SaveFile* file) {
    if (!file)
        return;
    close(file->fd);
    delete file;
}

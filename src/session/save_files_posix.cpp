#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif
#include <signal.h>
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/inotify.h>
#define HAS_INOTIFY 1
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
// The page is built without threads: there a sync is made where it is asked for.
#ifndef __EMSCRIPTEN__
#define SAVE_SYNC_THREAD
#endif
#ifdef SAVE_SYNC_THREAD
#include <pthread.h>

#include <condition_variable>
#include <mutex>
#endif

#include "session/save_files.h"

#ifdef SAVE_SYNC_THREAD
// A sync can take a disk's whole attention for a while; the game's thread must not wait for it.
// The file's own thread makes the syncs asked of it, one at a time, and only ever syncs: every
// write stays the game thread's, so none is torn. It never wakes the game: a failure waits for
// the game's next look.
struct SyncThread {
    std::mutex lock;
    std::condition_variable wake; // work for the thread, or its end
    std::condition_variable idle; // a sync is over, for whoever waits on it
    bool asked; // a sync is asked for and not yet begun (a second ask while one runs merges)
    bool running;
    bool stop;
    uint64_t asked_upto; // the bytes appended when it was asked
    bool behind_since_set;
    timespec behind_since; // since when a sync has been asked for or under way without a break
    uint64_t synced_upto;  // the bytes on the disk after the last sync that succeeded
    int failed_errno;      // of a sync that failed, until the game has been told (0: none)
    bool folder_failed;    // that failure was the folder's
    std::string failed_folder;
    bool started;
    pthread_t thread;
};
// The thread only syncs: a small stack leaves the game's address space to the game.
constexpr size_t SYNC_THREAD_STACK = size_t(256) << 10;
#endif

struct SaveFile {
    int fd;
    timespec synced_at;
    std::string folder_unsynced; // the folder of a file just created, until its name is synced
    uint64_t appended;           // bytes appended since it was opened
#ifdef SAVE_SYNC_THREAD
    SyncThread* sync;
#endif
};

struct InputFile {
    int fd;
    uint64_t size;
};

struct FileWatch {
    std::string path;
    InputFile* file;
    int notices; // inotify's descriptor, -1 without
    dev_t device;
    ino_t inode;
};

namespace {

timespec monotonic_now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}

bool a_second_since(const timespec& then) {
    const timespec now = monotonic_now();
    return now.tv_sec - then.tv_sec > 1 ||
           (now.tv_sec - then.tv_sec == 1 && now.tv_nsec >= then.tv_nsec);
}

// HOME, or where it is not set (a service, `env -i`) the account's own home.
std::string home_folder() {
    const char* home = std::getenv("HOME");
    if (home && home[0])
        return home;
#ifndef __EMSCRIPTEN__
    const passwd* account = getpwuid(getuid());
    if (account && account->pw_dir && account->pw_dir[0] == '/')
        return account->pw_dir;
#endif
    return "";
}

// True when the folder comes from the variable rather than from the home folder.
bool xdg_set(const char* variable) {
    const char* v = std::getenv(variable);
    // Relative paths in these variables are to be ignored.
    return v && v[0] == '/';
}

std::string xdg_folder(const char* variable, const char* under_home) {
    if (xdg_set(variable))
        return std::string(std::getenv(variable)) + "/sparkbunnies";
    const std::string home = home_folder();
    if (home.empty())
        return "";
    return home + under_home + "/sparkbunnies";
}

std::string failed(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A rename or a new name is on the disk once the folder holding it is synced.
bool sync_folder(const std::string& folder, std::string& error) {
#ifdef __EMSCRIPTEN__
    // The page's files reach the browser's storage with the next sync of a file.
    (void)folder;
    (void)error;
    return true;
#else
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = failed("cannot sync", folder);
        return false;
    }
    // Some file systems cannot sync a folder and keep its names safe without: EINVAL says so.
    const bool ok = fsync(fd) == 0 || errno == EINVAL;
    if (!ok)
        error = failed("cannot sync", folder);
    close(fd);
    return ok;
#endif
}

bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

// The copy half of a move between file systems: the copy is whole and on the disk under its
// final name before the caller may remove the original.
bool copy_into_place(const std::string& from, const std::string& to, std::string& error) {
    ReadProblem problem{};
    InputFile* in = open_for_reading(from, UINT64_MAX, problem, error);
    if (!in) {
        error = "cannot read " + from + ": " + error;
        return false;
    }
    // A copy a crash cut short is left under this name, never the final one; the next move
    // starts it again.
    const std::string part = to + ".partial";
    unlink(part.c_str());
    const int fd =
        open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        error = failed("cannot create", part);
        close_reading(in);
        return false;
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        std::string read_error;
        const int64_t n = read_from(in, buffer, sizeof buffer, read_error);
        if (n < 0) {
            error = "cannot read " + from + ": " + read_error;
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (!write_all(fd, buffer, size_t(n))) {
            error = failed("cannot write", part);
            ok = false;
            break;
        }
    }
    close_reading(in);
    if (ok && fsync(fd) != 0) {
        error = failed("cannot sync", part);
        ok = false;
    }
    close(fd);
    if (ok && rename(part.c_str(), to.c_str()) != 0) {
        error = failed("cannot rename", part);
        ok = false;
    }
    if (!ok) {
        unlink(part.c_str());
        return false;
    }
    return sync_folder(folder_of(to), error);
}

} // namespace

std::string state_folder() {
    return xdg_folder("XDG_STATE_HOME", "/.local/state");
}

std::string missing_home() {
    if (xdg_set("XDG_STATE_HOME"))
        return "";
    const std::string home = home_folder();
    struct stat st {};
    // A home that is not there is a mistake to tell, never a folder to make.
    if (home.empty() || (stat(home.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
        return "";
    return home;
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
        // Every folder the game makes is the user's alone, those above its own too: a umask
        // that lets others in would show them where the user keeps what.
        if (mkdir(part.c_str(), 0700) == 0) {
            // A folder made is there after a power cut once the one above it is synced.
            if (!sync_folder(folder_of(part), error))
                return false;
        } else if (errno != EEXIST) {
            error = failed("cannot create", part);
            return false;
        }
    }
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        error = failed("cannot use", path);
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        error = "cannot use " + path + ": it is a link, and the game writes through no link";
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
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
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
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

namespace {

SaveFile* new_save_file(int fd, const std::string& folder_unsynced) {
    auto* file = new SaveFile{};
    file->fd = fd;
    file->synced_at = monotonic_now();
    file->folder_unsynced = folder_unsynced;
    return file;
}

SaveFile* create_with_mode(const std::string& path, mode_t mode, std::string& error) {
    // O_EXCL: whatever has the name, a file or a link, is someone's and stays as it is.
    const int fd =
        open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode);
    if (fd < 0) {
        error = failed("cannot create", path);
        return nullptr;
    }
    // The mode asked for, whatever the umask: a group let in is let in.
    if (mode != 0600)
        fchmod(fd, mode);
    return new_save_file(fd, folder_of(path));
}

} // namespace

SaveFile* create_for_append(const std::string& path, std::string& error) {
    return create_with_mode(path, 0600, error);
}

SaveFile* create_watchable(const std::string& path, std::string& error) {
    struct stat folder {};
    const bool group_let_in = lstat(folder_of(path).c_str(), &folder) == 0 &&
                              S_ISDIR(folder.st_mode) && (folder.st_mode & S_IXGRP);
    return create_with_mode(path, group_let_in ? 0640 : 0600, error);
}

SaveFile* open_for_append(const std::string& path, uint64_t keep, std::string& error) {
    const int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = failed("cannot open", path);
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "cannot open " + path + ": not a regular file";
        close(fd);
        return nullptr;
    }
    if (ftruncate(fd, off_t(keep)) != 0 || lseek(fd, 0, SEEK_END) < 0) {
        error = failed("cannot write", path);
        close(fd);
        return nullptr;
    }
    return new_save_file(fd, "");
}

#ifdef __EMSCRIPTEN__
// A browser page keeps its files in memory: a sync copies them into the browser's storage
// (page.js), where a reload finds them.
EM_JS(void, persist_page_files, (), { page.persist(); });
// A reload must not lose what a game that went idle wrote last, which no sync follows.
EM_JS(void, note_page_files_changed, (), { page.changed(); });
#endif

bool append_to(SaveFile* file, const char* data, size_t size, std::string& error) {
    // EFBIG past a file size limit is told as a full disk is.
    if (!write_all(file->fd, data, size)) {
        error = std::strerror(errno);
        return false;
    }
    file->appended += size;
#ifdef __EMSCRIPTEN__
    note_page_files_changed();
#endif
    return true;
}

namespace {

// The sync itself, on whichever thread makes it: 0, or the errno of what failed (the folder's
// when folder_failed).
int sync_now(int fd, std::string& folder_unsynced, bool& folder_failed) {
    folder_failed = false;
    if (fdatasync(fd) != 0)
        return errno;
    // A new game's file is not there after a power cut until its folder is synced.
    if (!folder_unsynced.empty()) {
        std::string ignored;
        if (!sync_folder(folder_unsynced, ignored)) {
            folder_failed = true;
            return errno;
        }
        folder_unsynced.clear();
    }
    return 0;
}

std::string sync_error(const std::string& folder, int number, bool folder_failed) {
    const std::string words = std::strerror(number);
    return folder_failed ? "cannot sync " + folder + ": " + words : words;
}

#ifdef SAVE_SYNC_THREAD
void sync_loop(SaveFile* file) {
    SyncThread& t = *file->sync;
    std::unique_lock<std::mutex> held(t.lock);
    for (;;) {
        t.wake.wait(held, [&t] { return t.asked || t.stop; });
        if (!t.asked)
            return;
        t.asked = false;
        t.running = true;
        const uint64_t upto = t.asked_upto;
        held.unlock();
        // The folder's name is the thread's while it runs: nothing else touches it until idle.
        bool folder_failed = false;
        const int number = sync_now(file->fd, file->folder_unsynced, folder_failed);
        held.lock();
        t.running = false;
        t.behind_since_set = t.asked;
        if (number == 0) {
            t.synced_upto = upto;
        } else if (t.failed_errno == 0) {
            t.failed_errno = number;
            t.folder_failed = folder_failed;
            t.failed_folder = file->folder_unsynced;
        }
        t.idle.notify_all();
    }
}

void* sync_main(void* file) {
    sync_loop(static_cast<SaveFile*>(file));
    return nullptr;
}

// Every signal stays the game thread's, whose handlers expect to run there.
bool start_thread(SaveFile* file) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    pthread_attr_setstacksize(&attributes, SYNC_THREAD_STACK);
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    const bool started = pthread_create(&file->sync->thread, &attributes, sync_main, file) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    pthread_attr_destroy(&attributes);
    return started;
}

// Until the thread has no sync under way or asked for.
void wait_for_sync(SyncThread& t, std::unique_lock<std::mutex>& held) {
    t.idle.wait(held, [&t] { return !t.running && !t.asked; });
}
#endif

} // namespace

bool start_sync(SaveFile* file, std::string& error) {
    file->synced_at = monotonic_now();
#ifdef SAVE_SYNC_THREAD
    if (!file->sync)
        file->sync = new SyncThread{};
    SyncThread& t = *file->sync;
    std::unique_lock<std::mutex> held(t.lock);
    if (!t.started) {
        t.started = start_thread(file);
        // No thread to be had (a limit on threads or memory): this sync is made here, as it
        // would be without threads, and the next ask tries again.
        if (!t.started) {
            held.unlock();
            return sync_file(file, error);
        }
    }
    if (t.failed_errno != 0) {
        error = sync_error(t.failed_folder, t.failed_errno, t.folder_failed);
        t.failed_errno = 0;
        return false;
    }
    if (!t.asked && !t.running) {
        t.behind_since_set = true;
        t.behind_since = monotonic_now();
    }
    t.asked = true;
    t.asked_upto = file->appended;
    t.wake.notify_one();
    return true;
#else
    return sync_file(file, error);
#endif
}

bool sync_late(const SaveFile* file) {
#ifdef SAVE_SYNC_THREAD
    if (!file->sync)
        return false;
    std::lock_guard<std::mutex> held(file->sync->lock);
    return file->sync->behind_since_set && a_second_since(file->sync->behind_since);
#else
    (void)file;
    return false;
#endif
}

bool sync_file(SaveFile* file, std::string& error) {
    file->synced_at = monotonic_now();
#ifdef SAVE_SYNC_THREAD
    if (file->sync) {
        SyncThread& t = *file->sync;
        std::unique_lock<std::mutex> held(t.lock);
        wait_for_sync(t, held);
        if (t.failed_errno != 0) {
            error = sync_error(t.failed_folder, t.failed_errno, t.folder_failed);
            t.failed_errno = 0;
            return false;
        }
        // What the thread synced last is all there is.
        if (t.synced_upto == file->appended && file->folder_unsynced.empty())
            return true;
    }
#endif
    bool folder_failed = false;
    const int number = sync_now(file->fd, file->folder_unsynced, folder_failed);
    if (number != 0) {
        error = sync_error(file->folder_unsynced, number, folder_failed);
        return false;
    }
#ifdef SAVE_SYNC_THREAD
    if (file->sync) {
        std::lock_guard<std::mutex> held(file->sync->lock);
        file->sync->synced_upto = file->appended;
    }
#endif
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
    return a_second_since(file->synced_at);
}

void close_file(SaveFile* file) {
    if (!file)
        return;
#ifdef SAVE_SYNC_THREAD
    // The thread finishes what it was asked and ends before its file descriptor can go.
    if (file->sync) {
        {
            std::lock_guard<std::mutex> held(file->sync->lock);
            file->sync->stop = true;
        }
        file->sync->wake.notify_one();
        if (file->sync->started)
            pthread_join(file->sync->thread, nullptr);
        delete file->sync;
    }
#endif
    close(file->fd);
    delete file;
}

InputFile* open_for_reading(const std::string& path, uint64_t max_size, ReadProblem& problem,
                            std::string& error) {
    // Without O_NONBLOCK a named pipe's open waits for a writer that never comes.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        problem = errno == ENOENT ? ReadProblem::MISSING : ReadProblem::SYSTEM;
        error = std::string("cannot open it: ") + std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        problem = ReadProblem::SYSTEM;
        error = std::string("cannot read it: ") + std::strerror(errno);
        close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        problem = ReadProblem::NOT_A_FILE;
        error = std::string("it is ") + kind_of(st.st_mode) + ", not a file the game wrote";
        close(fd);
        return nullptr;
    }
    if (uint64_t(st.st_size) > max_size) {
        problem = ReadProblem::TOO_LARGE;
        error = "it is too large (" + std::to_string(uint64_t(st.st_size)) +
                " bytes, where a game's file has at most " + std::to_string(max_size) + ")";
        close(fd);
        return nullptr;
    }
    problem = ReadProblem::NONE;
    return new InputFile{fd, uint64_t(st.st_size)};
}

uint64_t file_size(const InputFile* file) {
    return file->size;
}

int64_t read_from(InputFile* file, char* data, size_t size, std::string& error) {
    for (;;) {
        const ssize_t n = read(file->fd, data, size);
        if (n >= 0)
            return n;
        if (errno != EINTR) {
            error = std::strerror(errno);
            return -1;
        }
    }
}

void close_reading(InputFile* file) {
    if (!file)
        return;
    close(file->fd);
    delete file;
}

bool name_taken(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

bool is_link(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool is_regular_file(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::string path_in(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool each_name_in_folder(const std::string& folder,
                         void (*take)(const std::string& name, void* context), void* context) {
    // O_NONBLOCK: a named pipe under the folder's name is never waited on; O_DIRECTORY refuses it.
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return false;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            take(name, context);
    }
    closedir(dir);
    return true;
}

bool move_file(const std::string& from, const std::string& to, std::string& error) {
    if (name_taken(to)) {
        error = "cannot move " + from + " to " + to + ": that name is taken";
        return false;
    }
    if (rename(from.c_str(), to.c_str()) != 0) {
        if (errno != EXDEV) {
            error = "cannot move " + from + " to " + to + ": " + std::strerror(errno);
            return false;
        }
        if (!copy_into_place(from, to, error))
            return false;
        if (unlink(from.c_str()) != 0) {
            // Two copies are no loss: the next start finds the game kept already.
            error = failed("cannot remove", from);
            return false;
        }
    } else if (!sync_folder(folder_of(to), error)) {
        return false;
    }
    return folder_of(to) == folder_of(from) || sync_folder(folder_of(from), error);
}

bool remove_file(const std::string& path, std::string& error) {
    if (unlink(path.c_str()) != 0) {
        error = failed("cannot remove", path);
        return false;
    }
    return sync_folder(folder_of(path), error);
}

void ignore_file_size_signal() {
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGXFSZ, &sa, nullptr);
}

FileWatch* watch_file(const std::string& path, InputFile* file) {
    struct stat st {};
    if (fstat(file->fd, &st) != 0)
        return nullptr;
    auto* w = new FileWatch{path, file, -1, st.st_dev, st.st_ino};
#ifdef HAS_INOTIFY
    // The file's own changes, and its folder's names: a rename over it or a removal is told
    // there, for the file itself stays as long as it is open here.
    w->notices = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (w->notices >= 0 &&
        (inotify_add_watch(w->notices, path.c_str(),
                           IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF) < 0 ||
         inotify_add_watch(w->notices, folder_of(path).c_str(),
                           IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE) < 0)) {
        close(w->notices);
        w->notices = -1;
    }
#endif
    return w;
}

int watch_descriptor(const FileWatch* watch) {
    return watch->notices;
}

bool watch_noticed(FileWatch* watch) {
    if (watch->notices < 0)
        return true;
    bool noticed = false;
    alignas(8) char buffer[4096];
    for (;;) {
        const ssize_t n = read(watch->notices, buffer, sizeof buffer);
        if (n > 0) {
            noticed = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return noticed;
    }
}

WatchedFile watched_file_state(FileWatch* watch, uint64_t bytes_read) {
    struct stat st {};
    if (fstat(watch->file->fd, &st) == 0 && uint64_t(st.st_size) < bytes_read)
        return WatchedFile::SHORTER;
    if (stat(watch->path.c_str(), &st) != 0 || st.st_dev != watch->device ||
        st.st_ino != watch->inode)
        return WatchedFile::REPLACED;
    return WatchedFile::THERE;
}

void close_watch(FileWatch* watch) {
    if (!watch)
        return;
    if (watch->notices >= 0)
        close(watch->notices);
    delete watch;
}

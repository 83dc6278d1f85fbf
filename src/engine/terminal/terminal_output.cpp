/*
 * Opens the terminal for non-blocking output and writes to it within a time limit. open_output
 * prefers a descriptor of its own and falls back to standard output, whose flags
 * take_shared_output changes and give_back_shared_output restores. out_fd tells close_output which
 * case it has to undo.
 */
#include "engine/terminal/terminal_output.h"

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

volatile sig_atomic_t out_fd = -1;
volatile sig_atomic_t output_waiting = 0;

namespace {

// Where the output is the standard output itself, whose file description the shell shares.
volatile sig_atomic_t shared_flags = 0;
volatile sig_atomic_t shared_changed = 0;

} // namespace

uint64_t monotonic_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

int open_output() {
    int fd = STDOUT_FILENO;
    if (const char* name = ttyname(STDOUT_FILENO)) {
        // A fresh open has its own file description, so O_NONBLOCK here leaves the shell's
        // descriptors alone.
        const int own = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (own >= 0)
            fd = own;
    }
    out_fd = fd;
    if (!take_shared_output()) {
        out_fd = -1;
        return -1;
    }
    return fd;
}

void give_back_shared_output() {
    if (!shared_changed)
        return;
    fcntl(STDOUT_FILENO, F_SETFL, int(shared_flags));
    shared_changed = 0;
}

bool take_shared_output() {
    if (out_fd != STDOUT_FILENO)
        return true;
    // While a change is outstanding, the flags saved first stay the ones to restore.
    if (!shared_changed) {
        const int flags = fcntl(STDOUT_FILENO, F_GETFL);
        if (flags < 0)
            return false;
        if (flags & O_NONBLOCK)
            return true; // non-blocking already: nothing to give back
        shared_flags = flags;
    }
    // Again after a stop: whoever ran meanwhile may have changed the flags.
    if (fcntl(STDOUT_FILENO, F_SETFL, int(shared_flags) | O_NONBLOCK) != 0)
        return false;
    shared_changed = 1;
    return true;
}

void close_output() {
    give_back_shared_output();
    if (out_fd >= 0 && out_fd != STDOUT_FILENO)
        close(out_fd);
    out_fd = -1;
}

// True once all n bytes are written, false on an error or when the time runs out while the
// terminal is full. make_room allows one successful discard of unread output, up front or at the
// first full buffer.
bool write_bounded(int fd, const char* p, size_t n, bool make_room) {
    const uint64_t give_up = monotonic_ms() + LEAVE_WRITE_MS;
    if (make_room && output_waiting && tcflush(fd, TCOFLUSH) == 0)
        make_room = false;
    size_t done = 0;
    while (done < n) {
        const ssize_t w = write(fd, p + done, n - done);
        if (w > 0) {
            done += size_t(w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        if (make_room) {
            make_room = false;
            // Part of the sequence may have gone with the rest: all of it again.
            if (tcflush(fd, TCOFLUSH) == 0) {
                done = 0;
                continue;
            }
        }
        const uint64_t now = monotonic_ms();
        if (now >= give_up)
            return false;
        pollfd room{fd, POLLOUT, 0};
        // The result can be ignored: the loop tries the write again either way. The timeout is at
        // least 1 here, never a negative one that would wait for ever.
        poll(&room, 1, int(give_up - now));
    }
    return true;
}

// Compares device numbers, so descriptors opened separately on one terminal match; a pipe, a
// regular file or a failed fstat gives false.
bool same_terminal(int a, int b) {
    struct stat sa {};
    struct stat sb {};
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) &&
           sa.st_rdev == sb.st_rdev;
}

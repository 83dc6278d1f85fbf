/*
 * Runs a program on a pseudo-terminal of its own and plays the terminal's side of the talk. After
 * start() has forked the child, the parent works through the non-blocking master end: whatever the
 * program writes is appended to output, by the read methods and also by send() when it has to
 * drain. With answer_kitty set, the read methods pass new output on to answer_queries(), which
 * resumes at scanned and replies through send(). A negative exit_status means that the child has
 * not been reaped yet, and the waiting methods and the destructor go by that.
 */
#include "pty/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

bool PtySession::start(const std::vector<std::string>& args, int cols, int rows,
                       const std::vector<std::string>& env) {
    struct winsize ws {};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0)
        return false;
    // Read before the child runs, so the settings are the terminal's own, never the game's.
    tcgetattr(slave, &initial);
    pid = fork();
    // The master stays open here and is closed by the destructor.
    if (pid < 0) {
        close(slave);
        return false;
    }
    // The child leaves by _exit, so that it neither runs the exit handlers copied from the parent
    // nor flushes its stdio buffers a second time.
    if (pid == 0) {
        close(master);
        if (controlling) {
            if (login_tty(slave) != 0)
                _exit(127);
        } else {
            // As under setsid(1): a new session that never acquires the terminal.
            if (setsid() < 0 || dup2(slave, 0) < 0 || dup2(slave, 1) < 0 || dup2(slave, 2) < 0)
                _exit(127);
            // A slave that already is 0, 1 or 2 is one of the standard streams itself and has to
            // stay open.
            if (slave > 2)
                close(slave);
        }
        for (const auto& [resource, soft] : limits) {
            rlimit r{};
            getrlimit(resource, &r);
            // Only the soft limit changes. One above the hard limit makes setrlimit fail, unless
            // the process is privileged, and the child ends with 127.
            r.rlim_cur = rlim_t(soft);
            if (setrlimit(resource, &r) != 0)
                _exit(127);
        }
        // "NAME=value" sets a variable, a bare "NAME" removes it.
        for (const std::string& e : env) {
            if (e.find('=') == std::string::npos)
                unsetenv(e.c_str());
            else
                putenv(strdup(e.c_str()));
        }
        // The pointers lead into the strings of args, which live until execv replaces the process.
        // execv searches no PATH, so the first argument has to be a path to the program.
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // While the parent held the slave open, reading the master would never report that the program
    // has closed its side.
    close(slave);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    return true;
}

PtySession::~PtySession() {
    // Once reaped, the pid may belong to another process, so it is not killed then.
    if (pid > 0 && exit_status < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (master >= 0)
        close(master);
}

void PtySession::read_for(int ms, const std::string& until) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The text waited for counts only in output that arrives from here on, even if an earlier read
    // already holds it.
    const size_t from = output.size();
    if (answer_kitty)
        answer_queries(); // send() may have read a query
    char buf[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        struct pollfd p {
            master, POLLIN, 0
        };
        // A timeout or an interrupted poll goes back to the top, where the time left is worked out
        // anew.
        if (poll(&p, 1, int(left.count())) <= 0)
            continue;
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            break; // EIO: the program closed its side
        }
        output.append(buf, size_t(n));
        if (answer_kitty)
            answer_queries();
        if (!until.empty() && output.find(until, from) != std::string::npos)
            break;
    }
}

// False stands for a timeout as well as for a closed or failed read.
bool PtySession::read_once(int ms) {
    struct pollfd p {
        master, POLLIN, 0
    };
    if (poll(&p, 1, ms) <= 0)
        return false;
    char buf[65536];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0)
        return false;
    output.append(buf, size_t(n));
    if (answer_kitty)
        answer_queries();
    return true;
}

// The keyboard flags in force (one stack: the program pushes only on the alternate screen) and
// the device attributes, as kitty reports them.
void PtySession::answer_queries() {
    for (;;) {
        const size_t at = output.find("\x1b[", scanned);
        if (at == std::string::npos) {
            // A trailing Escape may be the start of a sequence still on its way.
            scanned = output.empty() || output.back() != '\x1b' ? output.size() : output.size() - 1;
            return;
        }
        size_t end = at + 2;
        // A byte from 0x40 to 0x7E ends the sequence; parameters lie below that range.
        while (end < output.size() && (output[end] < 0x40 || output[end] > 0x7E))
            ++end;
        if (end >= output.size()) {
            // The sequence is cut off at the end of output: the next call starts again from its
            // Escape.
            scanned = at;
            return;
        }
        // With at = 10 and the sequence ESC [ > 5 u, end is 14, body is the three characters ">5u"
        // and scanned becomes 15.
        const std::string body = output.substr(at + 2, end + 1 - (at + 2));
        scanned = end + 1;
        if (body == "?u") {
            send("\x1b[?" + std::to_string(kitty_flags.empty() ? 0 : kitty_flags.back()) + "u");
            answered = true;
        } else if (body == "c") {
            send("\x1b[?62;c");
        } else if (body.size() > 1 && body[0] == '>' && body.back() == 'u') {
            kitty_flags.push_back(std::atoi(body.c_str() + 1));
        } else if (body[0] == '<' && body.back() == 'u') {
            // A bare "<u" gives 0 from atoi and still pops one entry; popping stops at an empty
            // stack.
            const int n = std::max(1, std::atoi(body.c_str() + 1));
            for (int i = 0; i < n && !kitty_flags.empty(); ++i)
                kitty_flags.pop_back();
        }
    }
}

void PtySession::send(const std::string& bytes) {
    size_t done = 0;
    char buf[65536];
    while (done < bytes.size()) {
        const ssize_t n = ::write(master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return;
        // The program is not reading fast enough: drain its output so neither side blocks.
        struct pollfd p {
            master, POLLIN | POLLOUT, 0
        };
        if (poll(&p, 1, 50) <= 0)
            continue;
        // Input goes before the hang-up check, so output still waiting is kept when both are
        // reported.
        if (p.revents & POLLIN) {
            const ssize_t r = ::read(master, buf, sizeof buf);
            if (r > 0)
                output.append(buf, size_t(r));
            else if (r == 0 || (errno != EAGAIN && errno != EINTR))
                return;
        } else if (p.revents & (POLLERR | POLLHUP)) {
            return;
        }
    }
}

void PtySession::resize(int cols, int rows) {
    struct winsize ws {};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master, TIOCSWINSZ, &ws);
}

void PtySession::signal(int sig) {
    if (pid > 0)
        kill(pid, sig);
}

bool PtySession::running() {
    if (pid <= 0 || exit_status >= 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid)
        return true;
    // A death by signal is told as a shell does: SIGKILL, 9, gives 137.
    exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
}

// Reads while it waits, since a program blocked on a full terminal buffer could never exit.
bool PtySession::wait_exit(int ms) {
    if (exit_status >= 0)
        return true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            // Takes what the program wrote just before it ended.
            read_for(20);
            return true;
        }
        read_for(10);
    }
    return false;
}

// Leaves the output unread, for a program that must exit while nobody drains its terminal.
bool PtySession::wait_exit_unread(int ms) {
    if (exit_status >= 0)
        return true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (!running())
            return true;
        usleep(1000);
    }
    return !running();
}

struct termios PtySession::current() const {
    struct termios t {};
    tcgetattr(master, &t);
    return t;
}

// Compares the four flag words and the control characters; line speeds are left out.
bool same_termios(const struct termios& a, const struct termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

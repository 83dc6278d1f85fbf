/*
 * Runs a program as the child of a new pseudo-terminal and plays the terminal's part from the
 * master side: bytes go in through send, output gathers in one growing string, and the exit status
 * is kept. start must succeed first, since it sets the descriptor and process id that the other
 * methods share. The master is non-blocking, so reading is a poll against a deadline. A send that
 * finds the queue full and the wait for the exit both read in between, which keeps the child from
 * blocking on its own output.
 */
#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

bool PtySession::start(const std::vector<std::string>& args, int cols, int rows,
                       const std::vector<std::string>& env) {
    struct winsize ws {};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) return false;
    if (pid == 0) {
        // putenv keeps the pointer it is given, so each string is duplicated and stays allocated
        // until execv replaces the process.
        for (const std::string& e : env) putenv(strdup(e.c_str()));
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails; _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    tcgetattr(master, &initial);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    return true;
}

PtySession::~PtySession() {
    // A negative status marks a child not yet reaped. Once reaped, its pid may be reused and must
    // not be killed.
    if (pid > 0 && exit_status < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (master >= 0) close(master);
}

void PtySession::read_for(int ms, const std::string& until) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // `until` is looked for only from here on, so a match left by an earlier read does not end
    // this one.
    const size_t from = output.size();
    char buf[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        struct pollfd p {master, POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0) continue;
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            break;  // EIO: the program closed its side
        }
        output.append(buf, size_t(n));
        // The whole output is searched, as the query may be split between two reads.
        if (answer_kitty && !answered && output.find("\x1b[?u") != std::string::npos) {
            send("\x1b[?0u\x1b[?62;c");
            answered = true;
        }
        if (!until.empty() && output.find(until, from) != std::string::npos) break;
    }
}

void PtySession::send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // The program is not reading fast enough: drain its output so neither side blocks.
            read_for(5);
        } else {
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
    if (pid > 0) kill(pid, sig);
}

bool PtySession::wait_exit(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            // A death by signal becomes 128 plus its number, as in shells: SIGTERM, 15, gives 143.
            exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            read_for(20);
            return true;
        }
        read_for(10);
    }
    return false;
}

struct termios PtySession::current() const {
    struct termios t {};
    tcgetattr(master, &t);
    return t;
}

bool same_termios(const struct termios& a, const struct termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

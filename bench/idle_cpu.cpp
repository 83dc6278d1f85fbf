// How much of a core the real program takes while it idles on the title: starts it in an 80 by
// 25 pseudo-terminal, reads its output, lets it sit, and reads its CPU time.
// Usage: idle_cpu [BINARY [SECONDS]]
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Start-up (the keyboard query, the first frame) is left out of the idle figure.
constexpr double SETTLE_SECONDS = 1.0;
constexpr double DEFAULT_SECONDS = 10.0;
// The game asks for the device attributes; answering as a plain xterm lets it start at once.
constexpr char DEVICE_ATTRIBUTES_QUERY[] = "\x1b[c";
constexpr char DEVICE_ATTRIBUTES_REPLY[] = "\x1b[?62;22c";

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// The child's CPU time in seconds: nanoseconds on the CPU from schedstat where the kernel has
// it, otherwise user and system clock ticks from stat.
double cpu_seconds(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/schedstat", int(pid));
    if (FILE* f = std::fopen(path, "r")) {
        unsigned long long ns = 0;
        const int got = std::fscanf(f, "%llu", &ns);
        std::fclose(f);
        if (got == 1)
            return double(ns) / 1e9;
    }
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE* f = std::fopen(path, "r");
    if (!f)
        return -1;
    char buf[1024];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // Fields after the command name, which may hold spaces: state is field 3, utime 14, stime 15.
    const char* p = std::strrchr(buf, ')');
    if (!p)
        return -1;
    unsigned long utime = 0, stime = 0;
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) !=
        2)
        return -1;
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Reads and drops the child's output for `seconds`, answering its device attributes query.
bool drain(int master, double seconds, Clock::time_point start, std::string& head) {
    while (true) {
        const double left = seconds - since(start);
        if (left <= 0)
            return true;
        pollfd p{master, POLLIN, 0};
        const int r = poll(&p, 1, int(left * 1000) + 1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return false;
        if (r == 0)
            continue;
        char buf[4096];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0)
            return false; // the child went away
        const bool asked_before = head.find(DEVICE_ATTRIBUTES_QUERY) != std::string::npos;
        if (head.size() < 4096)
            head.append(buf, size_t(n));
        if (!asked_before && head.find(DEVICE_ATTRIBUTES_QUERY) != std::string::npos) {
            if (write(master, DEVICE_ATTRIBUTES_REPLY, sizeof DEVICE_ATTRIBUTES_REPLY - 1) < 0)
                return false;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    const char* binary = argc > 1 ? argv[1] : SPARKBUNNIES_BINARY;
    const double seconds = argc > 2 ? std::atof(argv[2]) : DEFAULT_SECONDS;
    if (seconds <= SETTLE_SECONDS) {
        std::fprintf(stderr, "idle_cpu: run for more than %.0f s\n", SETTLE_SECONDS);
        return 2;
    }
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    int master = -1;
    const Clock::time_point start = Clock::now();
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        std::fprintf(stderr, "idle_cpu: cannot start a pseudo-terminal: %s\n",
                     std::strerror(errno));
        return 1;
    }
    if (pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        unsetenv("COLORTERM");
        execl(binary, binary, static_cast<char*>(nullptr));
        std::fprintf(stderr, "idle_cpu: cannot run %s: %s\n", binary, std::strerror(errno));
        _exit(127);
    }

    std::string head;
    bool alive = drain(master, SETTLE_SECONDS, start, head);
    const double settled_cpu = cpu_seconds(pid);
    const Clock::time_point settled = Clock::now();
    alive = alive && drain(master, seconds, start, head);
    const double end_cpu = cpu_seconds(pid);
    const double idle_wall = since(settled);
    const double wall = since(start);

    kill(pid, SIGTERM);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    close(master);
    if (!alive || settled_cpu < 0 || end_cpu < 0) {
        std::fprintf(stderr, "idle_cpu: the game ended early or its CPU time cannot be read\n");
        return 1;
    }
    const double total_cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                             double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf("binary: %s\n", binary);
    std::printf("whole run: %.2f s wall, %.4f s CPU (getrusage, start-up and exit included): "
                "%.3f %% of a core\n",
                wall, total_cpu, 100.0 * total_cpu / wall);
    std::printf("idle on the title: %.2f s wall, %.4f s CPU: %.3f %% of a core\n", idle_wall,
                end_cpu - settled_cpu, 100.0 * (end_cpu - settled_cpu) / idle_wall);
    std::printf("voluntary context switches: %ld (%.1f per second)\n", usage.ru_nvcsw,
                double(usage.ru_nvcsw) / wall);
    return 0;
}

// What an attached gamepad costs the window while the player waits: the title left alone on
// the X display in $DISPLAY (an Xvfb will do), with no pad and with one of SDL's virtual pads
// attached, each for a while, as wake-ups a second (voluntary context switches of every thread
// but this program's own timer) and CPU, and the threads the process has.
// Usage: window_pad_idle [SECONDS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <csignal>
#include <dirent.h>
#include <dlfcn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/window/sdl_library.h"
#include "engine/window/window_backend.h"
#include "scenes/scene.h"

namespace {

constexpr double DEFAULT_SECONDS = 5.0;
// Opening the window and its first frames are left out.
constexpr int SETTLE_MS = 1000;

struct Sample {
    long switches = 0;
    double cpu_seconds = 0;
    int threads = 0;
};

// Every thread of the process but `skip`.
Sample sample(long skip) {
    Sample s;
    DIR* dir = opendir("/proc/self/task");
    if (!dir)
        return s;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        ++s.threads;
        if (std::atol(e->d_name) == skip)
            continue;
        const std::string base = std::string("/proc/self/task/") + e->d_name;
        if (FILE* f = std::fopen((base + "/status").c_str(), "r")) {
            char line[256];
            long v = 0;
            while (std::fgets(line, sizeof line, f))
                if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &v) == 1)
                    s.switches += v;
            std::fclose(f);
        }
        if (FILE* f = std::fopen((base + "/schedstat").c_str(), "r")) {
            unsigned long long ns = 0;
            if (std::fscanf(f, "%llu", &ns) == 1)
                s.cpu_seconds += double(ns) / 1e9;
            std::fclose(f);
        }
    }
    closedir(dir);
    return s;
}

bool attach_virtual_pad() {
    void* sdl = dlopen(SDL_SONAME, RTLD_NOW | RTLD_NOLOAD);
    auto attach = sdl ? reinterpret_cast<decltype(&::SDL_JoystickAttachVirtualEx)>(
                            dlsym(sdl, "SDL_JoystickAttachVirtualEx"))
                      : nullptr;
    if (!attach)
        return false;
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
    desc.button_mask = (1u << desc.nbuttons) - 1;
    desc.axis_mask = (1u << desc.naxes) - 1;
    desc.name = "bench pad";
    return attach(&desc) >= 0;
}

// One case in a process of its own: the window opens once a process.
int run_case(bool pad, double seconds) {
    Engine* engine = create_engine(window_backend());
    if (!engine)
        return 1;
    if (pad && !attach_virtual_pad()) {
        std::fprintf(stderr, "window_pad_idle: no virtual pad\n");
        return 1;
    }
    start_game(engine);
    // The timer thread ends the run the way a signal does; its own wake-ups are left out.
    std::thread timer([seconds, pad] {
        const long self = syscall(SYS_gettid);
        std::this_thread::sleep_for(std::chrono::milliseconds(SETTLE_MS));
        const Sample a = sample(self);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const Sample b = sample(self);
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("| %s | %.1f | %.2f | %.3f %% | %d |\n", pad ? "virtual" : "none", wall,
                    double(b.switches - a.switches) / wall,
                    100.0 * (b.cpu_seconds - a.cpu_seconds) / wall, b.threads - 1);
        std::fflush(stdout);
        kill(getpid(), SIGTERM);
    });
    engine_run(engine);
    timer.join();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : DEFAULT_SECONDS;
    std::printf("| pad | seconds | wake-ups a second | CPU | threads |\n|---|---|---|---|---|\n");
    std::fflush(stdout);
    for (const bool pad : {false, true}) {
        const pid_t child = fork();
        if (child == 0)
            _exit(run_case(pad, seconds));
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "window_pad_idle: the case failed\n");
            return 1;
        }
    }
    return 0;
}

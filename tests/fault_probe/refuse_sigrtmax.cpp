// Preloaded into the program by a test: refuses a handler for SIGRTMAX as valgrind does, which
// keeps that signal for itself.
#include <dlfcn.h>

#include <cerrno>
#include <csignal>

extern "C" int sigaction(int sig, const struct sigaction* act, struct sigaction* old) {
    using Sigaction = int (*)(int, const struct sigaction*, struct sigaction*);
    static const auto next = reinterpret_cast<Sigaction>(dlsym(RTLD_NEXT, "sigaction"));
    if (sig == SIGRTMAX && act) {
        errno = EINVAL;
        return -1;
    }
    return next(sig, act, old);
}

#include "engine/terminal/terminal_signals.h"

#include <cerrno>
#include <cstddef>

#include <unistd.h>

#include "engine/terminal/terminal_modes.h"
#include "engine/terminal/terminal_output.h"

volatile sig_atomic_t quit_requested = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t suspend_requested = 0;
volatile sig_atomic_t continued = 0;
CrashUndo crash_undo{};

namespace {

// Signals that ask the game to end; it quits the usual way, with the usual status. A SIGPIPE
// means the terminal is gone.
constexpr int QUIT_SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE};
// Signals whose default action ends the process. The real-time signals join them at run time.
constexpr int FATAL_SIGNALS[] = {
    SIGILL,    SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2, SIGALRM,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
    SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
    SIGSYS,
};
constexpr size_t MAX_HANDLED = 96;
// The crash handler's own stack, so that a stack overflow still restores the terminal.
constexpr size_t ALT_STACK_SIZE = size_t(64) * 1024;

alignas(16) char alt_stack[ALT_STACK_SIZE];
volatile sig_atomic_t wake_fd = -1;
size_t handled_count = 0;
int handled[MAX_HANDLED];
struct sigaction previous[MAX_HANDLED];
// The signals with the crash handler, held back while the main path leaves, so that the way out
// is never written twice (a second pop of the kitty flags would be the shell's).
sigset_t fatal_set;

void wake_loop() {
    const int saved = errno;
    const char byte = 0;
    if (write(wake_fd, &byte, 1) < 0) {
        // A full pipe already holds a wake-up; a closed one means the game is over.
    }
    errno = saved;
}

void on_quit_signal(int) {
    quit_requested = 1;
    wake_loop();
}
void on_resize_signal(int) {
    resized = 1;
    wake_loop();
}
void on_suspend_signal(int) {
    suspend_requested = 1;
    wake_loop();
}
void on_continue_signal(int) {
    continued = 1;
    wake_loop();
}

// Undoes exactly what has been entered, from the flags alone: nothing here was built while the
// handler could run.
void restore_from_handler() {
    const unsigned entered = unsigned(crash_undo.modes_entered);
    if (entered) {
        char leave[MAX_MODE_SEQUENCE];
        const size_t n =
            build_leave_modes(entered, crash_undo.kitty_keyboard != 0, leave, sizeof leave);
        write_bounded(out_fd, leave, n, true);
        crash_undo.modes_entered = 0;
    }
    if (crash_undo.raw_entered) {
        tcsetattr(STDIN_FILENO, TCSANOW, &crash_undo.original);
        crash_undo.raw_entered = 0;
    }
    give_back_shared_output();
}

// The handler that was there before ours, for a crash: a sanitizer's or a debugger's reporter.
const struct sigaction* handler_before(int sig) {
    for (size_t i = 0; i < handled_count; ++i)
        if (handled[i] == sig)
            return &previous[i];
    return nullptr;
}

// Installed with SA_RESETHAND: on entry the signal's action is the default again, and the
// signal stays blocked until the handler returns. The terminal is restored first, then the
// handler from before runs, then the default action: a fault comes back as soon as the
// handler returns, a sent signal is raised again and delivered then.
void on_fatal_signal(int sig, siginfo_t* info, void* context) {
    const int saved = errno;
    restore_from_handler();
    if (const struct sigaction* before = handler_before(sig)) {
        if (before->sa_flags & SA_SIGINFO)
            before->sa_sigaction(sig, info, context);
        else if (before->sa_handler != SIG_DFL && before->sa_handler != SIG_IGN)
            before->sa_handler(sig);
    }
    raise(sig);
    errno = saved;
}

bool set_action(int sig, const struct sigaction& sa) {
    if (handled_count == MAX_HANDLED)
        return false;
    const size_t slot = handled_count;
    if (sigaction(sig, &sa, &previous[slot]) != 0)
        return false;
    handled[slot] = sig;
    ++handled_count;
    return true;
}

bool set_handler(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    return set_action(sig, sa);
}

// The crash restore for one signal; a signal the process was started with ignored stays so.
void set_fatal_handler(int sig) {
    struct sigaction now {};
    if (sigaction(sig, nullptr, &now) != 0 ||
        (!(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN))
        return;
    struct sigaction sa {};
    sa.sa_sigaction = on_fatal_signal;
    sa.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    if (set_action(sig, sa))
        sigaddset(&fatal_set, sig);
}

bool is_quit_signal(int sig) {
    for (int quit : QUIT_SIGNALS)
        if (quit == sig)
            return true;
    return false;
}

} // namespace

// The crash restore is installed where it can be: a debugger or valgrind may keep a signal of
// its own (valgrind takes SIGRTMAX), and a stack that cannot be had only loses the restore
// after a stack overflow.
bool install_handlers(int wake) {
    wake_fd = wake;
    stack_t stack{};
    stack.ss_sp = alt_stack;
    stack.ss_size = sizeof alt_stack;
    sigaltstack(&stack, nullptr);
    for (int sig : QUIT_SIGNALS)
        if (!set_handler(sig, on_quit_signal))
            return false;
    sigemptyset(&fatal_set);
    for (int sig : FATAL_SIGNALS)
        set_fatal_handler(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        set_fatal_handler(sig);
    return set_handler(SIGWINCH, on_resize_signal) && set_handler(SIGTSTP, on_suspend_signal) &&
           set_handler(SIGCONT, on_continue_signal);
}

void restore_handlers() {
    for (size_t i = 0; i < handled_count; ++i)
        if (!is_quit_signal(handled[i]))
            sigaction(handled[i], &previous[i], nullptr);
    handled_count = 0;
    sigemptyset(&fatal_set);
    wake_fd = -1;
}

void hold_fatal_signals(sigset_t& before) {
    sigprocmask(SIG_BLOCK, &fatal_set, &before);
}

void release_fatal_signals(const sigset_t& before) {
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

void stop_process() {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, nullptr);
    raise(SIGTSTP);
    struct sigaction ours {};
    ours.sa_handler = on_suspend_signal;
    ours.sa_flags = SA_RESTART;
    sigemptyset(&ours.sa_mask);
    sigaction(SIGTSTP, &ours, nullptr);
}

#pragma once
// Runs the real game binary in a pseudo-terminal, for tests that check what a player's terminal
// receives and how the program leaves it.
#include <sys/types.h>
#include <termios.h>

#include <string>
#include <utility>
#include <vector>

struct PtySession {
    int master = -1;
    pid_t pid = -1;
    std::string output;           // everything the program wrote so far
    struct termios initial {};    // the terminal's settings before the program started
    int exit_status = -1;         // once reaped: the exit code, or 128 + the signal
    bool answer_kitty = false;    // answer the program's queries as a kitty terminal would
    bool answered = false;        // a keyboard flags query was answered
    std::vector<int> kitty_flags; // the flags the program pushed and has not popped
    size_t scanned = 0;           // output up to here has been looked at for queries
    bool controlling = true;      // false: the program runs in a session of its own without it
    // Limits the program starts with, as a shell's ulimit sets them: a resource and its soft
    // limit (RLIMIT_FSIZE for ulimit -f, say).
    std::vector<std::pair<int, long>> limits;

    // Starts the program with the given arguments in a terminal of the given size; env entries
    // "NAME=value" set a variable for it, a bare "NAME" removes one.
    bool start(const std::vector<std::string>& args, int cols, int rows,
               const std::vector<std::string>& env = {});
    ~PtySession();

    // Reads what the program writes for up to ms milliseconds (less once `until` appears).
    void read_for(int ms, const std::string& until = "");
    // One read of what is there, waiting up to ms for it: true when something came. For timing
    // what arrives, to the read that brought it.
    bool read_once(int ms);
    void send(const std::string& bytes);
    void resize(int cols, int rows);
    void signal(int sig);
    // True while the program has not ended (reaps it once it has).
    bool running();
    // Waits up to ms for the program to end; true when it did.
    bool wait_exit(int ms);
    // The same without reading a byte, for a terminal that has stopped reading.
    bool wait_exit_unread(int ms);
    struct termios current() const;

  private:
    void answer_queries();
};

bool same_termios(const struct termios& a, const struct termios& b);

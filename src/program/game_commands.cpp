/*
 * Answers --games from one list of the games played, read afresh on each call. run_games chooses
 * between removing old recordings, the best games, one game's summary and the plain list, in that
 * order when several are asked for. Whichever path is taken, out is closed exactly once, by
 * write_and_close or directly, and the return value is the exit status. Removal goes through
 * keep_newest, which asks first unless --yes was given.
 */
#include "program/game_commands.h"

#include <cctype>
#include <string>
#include <vector>

#include "session/game_list.h"
#include "session/printable.h"
#include "session/save_files.h"
#include "session/saved_game.h"

namespace {

// An answer is a line; a longer one is no yes.
constexpr int MAX_ANSWER = 16;

// Only "y" or "yes" in any case agrees: "YES" does, " yes" with a leading space does not. End of
// input or a read error is a no.
bool answered_yes(std::FILE* in) {
    // Room for 16 characters, the newline and the ending zero. A longer line is cut at 17
    // characters, which can equal neither answer.
    char answer[MAX_ANSWER + 2] = {};
    if (!std::fgets(answer, sizeof answer, in))
        return false;
    std::string a;
    // Stopping at a carriage return lets a line ended by CR LF match too. The cast is needed
    // because tolower is undefined for negative char values other than EOF.
    for (const char* p = answer; *p && *p != '\n' && *p != '\r'; ++p)
        a += char(std::tolower(static_cast<unsigned char>(*p)));
    return a == "y" || a == "yes";
}

int keep_newest(const CommandLine& options, const std::vector<GameEntry>& games, std::FILE* in,
                bool in_terminal, std::FILE* out, std::FILE* err) {
    // Worked out once, so the files removed are the very ones listed in the question.
    const std::vector<std::string> files = recordings_beyond(games, options.games_keep_count);
    if (files.empty())
        return write_and_close(out, "No recordings to remove.\n", err);
    if (!options.games_yes) {
        // Removing games is for a person to agree to: a script says so with --yes.
        if (!in_terminal) {
            std::fputs("sparkbunnies: --games --keep asks before it removes recordings, and "
                       "standard input is no terminal: add --yes to remove them unasked\n",
                       err);
            std::fclose(out);
            return 1;
        }
        std::fprintf(out, "%zu recording%s, the oldest, would be removed:\n", files.size(),
                     files.size() == 1 ? "" : "s");
        for (const std::string& f : files)
            std::fprintf(out, "  %s\n", printable(f).c_str());
        std::fputs("Remove them? [y/N] ", out);
        // The question ends without a newline and could stay in the buffer while fgets waits,
        // hence the flush.
        std::fflush(out);
        if (!answered_yes(in))
            return write_and_close(out, "Nothing was removed.\n", err);
    }
    size_t removed = 0;
    // One failure sets the status to 1 for good but does not stop the loop: with 4 files and 1
    // that fails, the line says 3 were removed and the status is 1.
    int status = 0;
    for (const std::string& f : files) {
        std::string error;
        // When the recording stays, continue leaves its summary in place as well.
        if (!remove_file(f, error)) {
            std::fprintf(err, "sparkbunnies: %s\n", printable(error).c_str());
            status = 1;
            continue;
        }
        ++removed;
        // The summary goes with its game; there is none for a game cut short.
        const std::string summary = summary_path(f);
        if (name_taken(summary) && !remove_file(summary, error)) {
            std::fprintf(err, "sparkbunnies: %s\n", printable(error).c_str());
            status = 1;
        }
    }
    const std::string told =
        "Removed " + std::to_string(removed) + " recording" + (removed == 1 ? "" : "s") + ".\n";
    return write_and_close(out, told.c_str(), err) != 0 ? 1 : status;
}

} // namespace

int run_games(const CommandLine& options, std::FILE* in, bool in_terminal, std::FILE* out,
              std::FILE* err) {
    const std::vector<GameEntry> games = list_games(recordings_folder(), saved_game_path());
    if (options.games_keep)
        return keep_newest(options, games, in, in_terminal, out, err);
    if (options.games_best)
        return write_and_close(out, format_best_games(games, options.games_verbose).c_str(), err);
    if (options.games_show == 0)
        return write_and_close(out, format_game_list(games, options.games_verbose).c_str(), err);
    // Passed on as text because pick_listed_game takes a game the way it is typed for --replay.
    const std::string which = std::to_string(options.games_show);
    std::string path, error, text;
    // The order matters: the list is indexed only after pick_listed_game has accepted the number.
    // Game 1 is at index 0.
    if (!pick_listed_game(which, games, path, error) ||
        !listed_game_summary(games[options.games_show - 1], text, error)) {
        // The path leads the message only if it was filled in. The joined string is a temporary
        // that lives until fprintf returns.
        std::fprintf(err, "sparkbunnies: --games %s: %s%s\n", which.c_str(),
                     path.empty() ? "" : (printable(path) + ": ").c_str(),
                     printable(error).c_str());
        std::fclose(out);
        return 1;
    }
    if (options.games_verbose)
        text += printable(path) + "\n";
    return write_and_close(out, text.c_str(), err);
}

/*
 * Replays a recording without a screen to check it, to convert it to a ttyrec or an asciicast, or
 * to sum it up in text. The verify and export commands first go through load, which prints its own
 * error, and both word a recording that no longer matches the game with out_of_step_line. Export
 * hands its chosen output to the session code as a callback and a user pointer, and takes back how
 * it ended. The summaries run over the recordings kept in this run, and stop the journal before
 * they replay any of them.
 */
#include "program/export_commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "session/export.h"
#include "session/journal.h"
#include "session/printable.h"
#include "session/save_files.h"
#include "session/saved_game.h"
#include "session/verify.h"

namespace {

constexpr char RECORDING_EXTENSION[] = ".sbrec";
// Without the terminating zero: sizeof counts 7 for ".sbrec", so this is 6.
constexpr size_t RECORDING_EXTENSION_SIZE = sizeof RECORDING_EXTENSION - 1;

// The same line for a file that cannot be read as --replay gives.
bool load(const std::string& file, Recording& recording) {
    std::string error;
    if (load_recording(file, recording, error))
        return true;
    std::fprintf(stderr, "sparkbunnies: %s: %s\n", printable(file).c_str(),
                 printable(error).c_str());
    return false;
}

// The line carries its own newline and is printed with fputs, so a percent sign in a file name is
// not taken for a format.
std::string out_of_step_line(const std::string& file, const Recording& r, uint64_t tick) {
    return "sparkbunnies: " + printable(file) + ": out of step with the game at frame tick " +
           std::to_string(tick) + " (it was recorded by version " + printable(r.program_version) +
           ")\n";
}

// A new file, or with `force` an existing one emptied; never through a link.
std::FILE* open_output(const std::string& path, bool force, int& error) {
#ifdef _WIN32
    // Without force, _O_EXCL makes the open fail with EEXIST on an existing file, so the check and
    // the creation are one step. _O_BINARY keeps newline bytes from being widened.
    const int fd =
        _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | (force ? _O_TRUNC : _O_EXCL),
              _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    std::FILE* f = _fdopen(fd, "wb");
    if (!f) {
        error = errno;
        _close(fd);
    }
    return f;
#else
    // O_NOFOLLOW refuses a path whose last part is a symbolic link, and O_NONBLOCK keeps the open
    // from waiting on a pipe that has no reader. O_EXCL fails with EEXIST where O_TRUNC would
    // empty the file.
    const int flags =
        O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (force ? O_TRUNC : O_EXCL);
    const int fd = open(path.c_str(), flags, 0644);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    std::FILE* f = fdopen(fd, "wb");
    if (!f) {
        // Kept before close, which may set errno itself. The descriptor still belongs to this
        // function, as fdopen took nothing over.
        error = errno;
        close(fd);
    }
    return f;
#endif
}

// The callback for export_recording: user is the FILE* that run_export paired with it. A short
// write counts as a failure.
bool write_to_file(const char* data, size_t size, void* user) {
    return std::fwrite(data, 1, size, static_cast<std::FILE*>(user)) == size;
}

} // namespace

// Returns 0 only when the report was written and the recording stayed in step. The report goes to
// standard output in both cases, the out-of-step line to standard error after it.
int run_verify(const CommandLine& options) {
    Recording recording;
    if (!load(options.verify_file, recording))
        return 1;
    const VerifyResult r = verify_recording(recording);
    std::fputs(verify_report(recording, r).c_str(), stdout);
    // Buffered text may fail only when it is flushed, so the flush comes here, while the exit
    // status can still tell of it.
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "sparkbunnies: cannot write to standard output: %s\n",
                     std::strerror(errno));
        return 1;
    }
    if (!r.in_step) {
        std::fputs(out_of_step_line(options.verify_file, recording, r.diverged_at).c_str(), stderr);
        return 1;
    }
    return 0;
}

// The recording is loaded before the output is opened, so one that cannot be read neither creates
// a file nor empties one under force.
int run_export(const CommandLine& options) {
    Recording recording;
    if (!load(options.export_file, recording))
        return 1;
    std::FILE* out = stdout;
#ifdef _WIN32
    // A ttyrec's lengths and an asciicast's line ends go out as they are.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    if (!options.output_file.empty()) {
        int error = 0;
        out = open_output(options.output_file, options.force, error);
        if (!out) {
            const bool exists = error == EEXIST;
            std::fprintf(stderr, "sparkbunnies: %s: %s\n", printable(options.output_file).c_str(),
                         exists ? "already exists (give --force to replace it)"
                                : std::strerror(error));
            return 1;
        }
    }
    // Any value but TTYREC gives an asciicast, NONE included.
    const ExportFormat format =
        options.export_to == ExportTo::TTYREC ? ExportFormat::TTYREC : ExportFormat::ASCIICAST;
    uint64_t tick = 0;
    const ExportEnd end = export_recording(recording, format, {write_to_file, out}, tick);
    // fclose writes out what is still buffered, so a full disk may show only here. Standard output
    // is closed the same way.
    const bool closed = std::fclose(out) == 0;
    // Taken before std::remove below, which may change errno.
    const int write_error = errno;
    // A session cut short is no session: the file it began is not left behind.
    const bool failed = end == ExportEnd::OUT_OF_STEP || end == ExportEnd::WRITE_FAILED || !closed;
    if (failed && !options.output_file.empty())
        std::remove(options.output_file.c_str());
    // Tested before the general failure, which includes it, so that the user reads of the frame
    // tick and not of a write error.
    if (end == ExportEnd::OUT_OF_STEP) {
        std::fputs(out_of_step_line(options.export_file, recording, tick).c_str(), stderr);
        return 1;
    }
    if (failed) {
        std::fprintf(stderr, "sparkbunnies: cannot write to %s: %s\n",
                     options.output_file.empty() ? "standard output"
                                                 : printable(options.output_file).c_str(),
                     std::strerror(write_error));
        return 1;
    }
    return 0;
}

void write_game_summaries() {
    const std::vector<std::string> kept = recordings_kept();
    if (kept.empty())
        return;
    // The replays must not reach the save of a game still in progress.
    journal_stop();
    journal_set_sink(JournalSink{});
    for (const std::string& file : kept) {
        Recording recording;
        // A recording that fails at one step is skipped without a message, and the loop goes on
        // with the next.
        std::string error;
        if (!load_recording(file, recording, error))
            continue;
        const std::string text = game_summary(recording, verify_recording(recording));
        std::string path = file;
        // For "game.sbrec", 10 characters long, the comparison starts at 4 and the path shrinks to
        // "game" before the summary's extension is added. A path without the extension keeps its
        // whole name.
        if (path.size() > RECORDING_EXTENSION_SIZE &&
            path.compare(path.size() - RECORDING_EXTENSION_SIZE, RECORDING_EXTENSION_SIZE,
                         RECORDING_EXTENSION) == 0)
            path.resize(path.size() - RECORDING_EXTENSION_SIZE);
        SaveFile* out = create_for_append(path + SUMMARY_EXTENSION, error);
        if (!out)
            continue;
        if (append_to(out, text.data(), text.size(), error))
            sync_file(out, error);
        close_file(out);
    }
}

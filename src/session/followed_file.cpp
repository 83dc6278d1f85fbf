#include "session/followed_file.h"

#include "session/save_files.h"
#include "session/saved_game.h"

struct FollowedFile {
    InputFile* file;
    FileWatch* watch;
    uint64_t bytes_read;
};

namespace {

// What one look at the file reads at most, so that a file grown large while the viewer was away
// is taken a part at a time, between frames.
constexpr size_t FOLLOW_READ_BYTES = size_t(1) << 18;
constexpr size_t READ_CHUNK_BYTES = size_t(1) << 16;

bool read_new(std::string& into, std::string& error, void* user) {
    auto* f = static_cast<FollowedFile*>(user);
    char buffer[READ_CHUNK_BYTES];
    for (size_t taken = 0; taken < FOLLOW_READ_BYTES;) {
        std::string read_error;
        const int64_t n = read_from(f->file, buffer, sizeof buffer, read_error);
        if (n < 0) {
            error = "cannot read it: " + read_error;
            return false;
        }
        if (n == 0)
            break;
        f->bytes_read += uint64_t(n);
        // A game's file never grows this large; one that does is not a game's.
        if (f->bytes_read > MAX_GAME_FILE_BYTES) {
            error = "it grew too large (more than " + std::to_string(MAX_GAME_FILE_BYTES) +
                    " bytes, where a game's file has at most that)";
            return false;
        }
        into.append(buffer, size_t(n));
        taken += size_t(n);
    }
    return true;
}

bool noticed(void* user) {
    return watch_noticed(static_cast<FollowedFile*>(user)->watch);
}

WatchedFile state(uint64_t bytes_read, void* user) {
    return watched_file_state(static_cast<FollowedFile*>(user)->watch, bytes_read);
}

} // namespace

FollowedFile* open_followed(const std::string& path, GrowingRecording& growing,
                            std::string& error) {
    ReadProblem problem{};
    InputFile* in = open_for_reading(path, MAX_GAME_FILE_BYTES, problem, error);
    if (!in)
        return nullptr;
    FileWatch* watch = watch_file(path, in);
    if (!watch) {
        error = "cannot watch it";
        close_reading(in);
        return nullptr;
    }
    auto* f = new FollowedFile{in, watch, 0};
    // What is there now, whatever its size: a long game is read to its end before the watch.
    for (;;) {
        std::string bytes;
        if (!read_new(bytes, error, f) ||
            !grow_recording(growing, bytes.data(), bytes.size(), error)) {
            close_followed(f);
            return nullptr;
        }
        if (bytes.empty())
            break;
    }
    if (!growing.has_header) {
        // Refused as --replay refuses it: nothing of a game is there yet.
        Recording r;
        const DecodeResult d = decode_recording(
            reinterpret_cast<const uint8_t*>(growing.pending.data()), growing.pending.size(), r);
        error = d.error;
        close_followed(f);
        return nullptr;
    }
    return f;
}

FollowSource followed_source(FollowedFile* f) {
    return FollowSource{read_new, noticed, state, watch_descriptor(f->watch), f};
}

void close_followed(FollowedFile* f) {
    if (!f)
        return;
    close_watch(f->watch);
    close_reading(f->file);
    delete f;
}

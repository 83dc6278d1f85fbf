// A game's file followed on the disk: what is appended is read as it comes, with a notice that
// wakes the waiting viewer where the system gives one; a file cut short, replaced or removed is
// told apart; and nothing is ever written to it.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "session/followed_file.h"
#include "session/save_files.h"

namespace {

namespace fs = std::filesystem;

// The braces value-initialise the struct, so the fields not set below do not reach the header as
// indeterminate bytes.
GameStart a_start() {
    GameStart s{};
    s.started_at = 1'800'000'000;
    s.seed = 7;
    s.rng_state = 1;
    return s;
}

// The stream is a temporary, closed at the end of the statement, so the bytes have been handed to
// the system before the caller's next step. Append mode also creates a missing file.
void append(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::app) << bytes;
}

// A timeout of 0 makes poll answer at once: 1 when the descriptor has something to report, 0 when
// nothing waits.
bool readable_now(int descriptor) {
    pollfd p{descriptor, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

struct Followed {
    // Declared before `file`, whose initialiser is built from it; members are initialised in this
    // order.
    fs::path folder;
    fs::path file;
    explicit Followed(const std::string& name)
        : folder(fs::path(std::getenv("HOME")) / ("followed-" + name)), file(folder / "game") {
        // Clears what an interrupted run may have left under the same name. The game file itself
        // is not made here, only its path.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    // The overload taking an error code reports a failed removal there instead of throwing, which
    // in a destructor would end the program.
    ~Followed() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

} // namespace

TEST(FollowedFile, WhatIsAppendedIsReadAsItComesAndNothingIsWritten) {
    const Followed f("growing");
    const std::string header = encode_header("1", a_start());
    const std::string first = encode_frame(encode_ticks(4) + encode_present());
    const std::string second = encode_frame(encode_ticks(6));
    // A frame is its length, its records and a four-byte checksum, so three bytes of the second
    // cannot be whole.
    append(f.file, header + first + second.substr(0, 3));
    GrowingRecording g;
    std::string error;
    FollowedFile* file = open_followed(f.file.string(), g, error);
    ASSERT_NE(file, nullptr) << error;
    EXPECT_EQ(g.recording.ticks, 4u) << "the frame not yet whole waits";
    const FollowSource source = followed_source(file);
    // Takes any notice already waiting, so that the one checked below comes from the append.
    source.noticed(source.user);
    append(f.file, second.substr(3));
#ifdef __linux__
    ASSERT_GE(source.descriptor, 0) << "inotify tells of the change";
    EXPECT_TRUE(readable_now(source.descriptor));
#endif
    EXPECT_TRUE(source.noticed(source.user));
    // Without a descriptor there is nothing to poll, yet `noticed` must still have said true
    // above.
    if (source.descriptor >= 0) {
        EXPECT_FALSE(readable_now(source.descriptor)) << "the notices were taken";
    }
    std::string bytes;
    ASSERT_TRUE(source.read(bytes, error, source.user)) << error;
    // The three bytes read on opening are not given again; `g` kept them and joins them to these,
    // making 4 + 6 = 10 ticks.
    EXPECT_EQ(bytes, second.substr(3));
    ASSERT_TRUE(grow_recording(g, bytes.data(), bytes.size(), error)) << error;
    EXPECT_EQ(g.recording.ticks, 10u);
    EXPECT_EQ(source.state(g.taken, source.user), WatchedFile::THERE);
    // Closed before the file is read back, so a write made on closing would show up too.
    close_followed(file);
    std::ifstream in(f.file, std::ios::binary);
    const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(now, header + first + second);
}

// The watch's end is told by what became of the file, after what it held was read.
TEST(FollowedFile, AFileCutShortReplacedOrRemovedIsToldApart) {
    const std::string game =
        encode_header("1", a_start()) + encode_frame(encode_ticks(4) + encode_present());
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas below can capture nothing.
        void (*befall)(const fs::path& file);
        WatchedFile state;
    };
    const Case cases[] = {
        {"cut short", [](const fs::path& p) { fs::resize_file(p, 10); }, WatchedFile::SHORTER},
        {"another file renamed over it",
         [](const fs::path& p) {
             // Seven bytes, fewer than were taken from the game, yet the answer must be REPLACED:
             // being another file counts before being shorter.
             append(p.string() + ".new", "another");
             fs::rename(p.string() + ".new", p);
         },
         WatchedFile::REPLACED},
        {"moved away", [](const fs::path& p) { fs::rename(p, p.string() + ".kept"); },
         WatchedFile::REPLACED},
        {"removed", [](const fs::path& p) { fs::remove(p); }, WatchedFile::REPLACED},
        {"grown", [](const fs::path& p) { append(p, "more"); }, WatchedFile::THERE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Followed f("fate");
        append(f.file, game);
        GrowingRecording g;
        std::string error;
        FollowedFile* file = open_followed(f.file.string(), g, error);
        ASSERT_NE(file, nullptr) << error;
        const FollowSource source = followed_source(file);
        source.noticed(source.user);
        c.befall(f.file);
        EXPECT_TRUE(source.noticed(source.user));
        // The game ends on a whole frame, so `g.taken` is its full size, and a cut to 10 bytes
        // falls below it. The grown case's "more" is never decoded here, so it need not be a
        // frame.
        EXPECT_EQ(source.state(g.taken, source.user), c.state);
        close_followed(file);
    }
}

// What --replay refuses, following refuses too, with the same words.
TEST(FollowedFile, AFileThatIsNoGamesIsRefusedAsReplayingRefusesIt) {
    const struct {
        const char* what;
        std::string bytes;
        // A part of the message, looked for anywhere in it.
        const char* error;
    } cases[] = {
        {"empty", "", "the file is empty"},
        {"foreign", "#!/bin/sh\n", "not a sparkbunnies recording"},
        {"a header cut short", encode_header("1", a_start()).substr(0, 20),
         "truncated in its header"},
    };
    for (const auto& c : cases) {
        const Followed f("refused");
        // Appending no bytes still creates the file, so the first case meets an empty file and not
        // a missing one.
        append(f.file, c.bytes);
        GrowingRecording g;
        std::string error;
        EXPECT_EQ(open_followed(f.file.string(), g, error), nullptr) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
    // The folder exists, so the refusal must come from what it is and not from a path that leads
    // nowhere.
    const Followed f("folder");
    GrowingRecording g;
    std::string error;
    EXPECT_EQ(open_followed(f.folder.string(), g, error), nullptr);
    EXPECT_NE(error.find("a folder"), std::string::npos) << error;
}

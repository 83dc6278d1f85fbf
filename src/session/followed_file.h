#pragma once
// A game's file followed while the game is played (--replay FILE --follow): opened for reading
// only, so that a watcher can never write to it, and read as it grows.
#include <string>

#include "session/recording.h"
#include "session/replay_viewer.h"

struct FollowedFile;

// Opens the file and takes what is whole of it into `growing`. Null with the line --replay
// would print for it (without the file's name) when it cannot be read, or is not a recording
// this version reads.
FollowedFile* open_followed(const std::string& path, GrowingRecording& growing, std::string& error);
FollowSource followed_source(FollowedFile* file);
void close_followed(FollowedFile* file);

// Every program a test starts keeps its saves and recordings in a folder of this test process,
// never in the home of whoever runs the tests: HOME and the XDG folders point into it.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

struct PrivateHome {
    std::string dir;
    pid_t owner = -1;

    PrivateHome() {
        std::string pattern = (fs::temp_directory_path() / "sparkbunnies-test-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        dir = pattern;
        owner = getpid();
        setenv("HOME", dir.c_str(), 1);
        setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir + "/share").c_str(), 1);
    }
    // Forked children that exit must not take the folder from the tests still running.
    ~PrivateHome() {
        if (getpid() != owner)
            return;
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;
};

PrivateHome home;

} // namespace

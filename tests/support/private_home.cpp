// Every program a test starts keeps its saves and recordings in a folder of this test process,
// never in the home of whoever runs the tests, nor reads their settings: HOME and the XDG
// folders point into it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/private_home.h"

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
        setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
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

bool make_unchangeable(const std::filesystem::path& folder) {
    const auto changeable = [&folder] {
        const std::filesystem::path probe = folder / "probe";
        const int fd = open(probe.c_str(), O_CREAT | O_WRONLY, 0600);
        if (fd < 0)
            return false;
        close(fd);
        unlink(probe.c_str());
        return true;
    };
    chmod(folder.c_str(), 0500);
    if (!changeable())
        return true;
    chmod(folder.c_str(), 0700);
    const std::string chattr = "chattr +i '" + folder.string() + "' 2>/dev/null";
    return std::system(chattr.c_str()) == 0 && !changeable();
}

void make_changeable(const std::filesystem::path& folder) {
    const std::string chattr = "chattr -i '" + folder.string() + "' 2>/dev/null";
    if (std::system(chattr.c_str()) != 0) {
        // Never made immutable: chmod alone undoes it.
    }
    chmod(folder.c_str(), 0700);
}

#include "session/save_files.h"

#include <algorithm>
#include <functional>
#include <queue>

// The same on every platform: only the calls below it differ.
bool read_whole_file(const std::string& path, uint64_t max_size, std::string& out,
                     ReadProblem& problem, std::string& error) {
    InputFile* file = open_for_reading(path, max_size, problem, error);
    if (!file)
        return false;
    out.clear();
    out.reserve(size_t(file_size(file)));
    char buffer[65536];
    for (;;) {
        std::string read_error;
        const int64_t n = read_from(file, buffer, sizeof buffer, read_error);
        if (n < 0) {
            problem = ReadProblem::SYSTEM;
            error = "cannot read it: " + read_error;
            close_reading(file);
            return false;
        }
        // A file that grows as it is read is read only as far as it was long.
        if (n == 0 || out.size() + size_t(n) > max_size)
            break;
        out.append(buffer, size_t(n));
    }
    close_reading(file);
    return true;
}

namespace {

struct FolderListing {
    const std::string* folder;
    const std::string* ending;
    size_t limit;
    bool more;
    // The smallest name on top, to be dropped first: what is kept is the last names.
    std::priority_queue<std::string, std::vector<std::string>, std::greater<std::string>> kept;
};

void take_listed_name(const std::string& name, void* context) {
    FolderListing& l = *static_cast<FolderListing*>(context);
    const std::string& ending = *l.ending;
    if (name.size() <= ending.size() ||
        name.compare(name.size() - ending.size(), ending.size(), ending) != 0)
        return;
    if (!is_regular_file(path_in(*l.folder, name)))
        return;
    if (l.kept.size() == l.limit && (l.limit == 0 || name <= l.kept.top())) {
        l.more = true;
        return;
    }
    l.kept.push(name);
    if (l.kept.size() > l.limit) {
        l.kept.pop();
        l.more = true;
    }
}

} // namespace

std::vector<std::string> files_in_folder(const std::string& folder, const std::string& ending,
                                         size_t limit, bool& more) {
    FolderListing l{&folder, &ending, limit, false, {}};
    more = false;
    std::vector<std::string> files;
    if (folder.empty() || !each_name_in_folder(folder, take_listed_name, &l))
        return files;
    more = l.more;
    files.reserve(l.kept.size());
    for (; !l.kept.empty(); l.kept.pop())
        files.push_back(path_in(folder, l.kept.top()));
    return files;
}

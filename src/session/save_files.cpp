#include "session/save_files.h"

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

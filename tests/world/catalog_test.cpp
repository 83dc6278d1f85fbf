// The golden files under data/catalog hold the species and all eight levels that the first game
// of a run generates for a seed. They protect species and level generation from unnoticed
// change: every draw and its order shows in them. After an intended change, regenerate them with
// `sparkbunnies-catalog SEED > tests/data/catalog/seed-SEED.json` and review the difference.
#ifdef SPARKBUNNIES_CATALOG

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace {

#ifdef _WIN32
// cmd.exe runs the command; its _pclose gives the exit code itself.
constexpr char DISCARD_STDERR[] = " 2>NUL";
FILE* open_command(const char* command) {
    return _popen(command, "r");
}
int close_command(FILE* pipe) {
    return _pclose(pipe);
}
#else
// POSIX's <stdlib.h> has the macros that read the status of a finished command.
constexpr char DISCARD_STDERR[] = " 2>/dev/null";
FILE* open_command(const char* command) {
    return popen(command, "r");
}
int close_command(FILE* pipe) {
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

struct CatalogRun {
    std::string out;
    int status;
};

CatalogRun run_catalog(const std::string& args) {
    const std::string command = std::string(SPARKBUNNIES_CATALOG) + " " + args + DISCARD_STDERR;
    CatalogRun run{{}, -1};
    FILE* pipe = open_command(command.c_str());
    if (!pipe)
        return run;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.out.append(buffer, n);
    run.status = close_command(pipe);
    return run;
}

std::string read_golden(const std::string& seed) {
    std::ifstream in(std::string(SPARKBUNNIES_TEST_DATA) + "/catalog/seed-" + seed + ".json");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(Catalog, MatchesTheGoldenFiles) {
    for (const char* seed : {"1", "42", "1766000000", "4294965673"}) {
        SCOPED_TRACE(seed);
        const std::string golden = read_golden(seed);
        ASSERT_FALSE(golden.empty()) << "missing golden file";
        const CatalogRun run = run_catalog(seed);
        ASSERT_EQ(run.status, 0);
        const nlohmann::json want = nlohmann::json::parse(golden);
        const nlohmann::json got = nlohmann::json::parse(run.out);
        // Name the part that changed rather than dumping two large documents.
        EXPECT_EQ(got["species"], want["species"]);
        EXPECT_EQ(got["starter"], want["starter"]);
        ASSERT_EQ(got["levels"].size(), want["levels"].size());
        for (size_t i = 0; i < want["levels"].size(); ++i)
            for (const auto& [key, value] : want["levels"][i].items())
                EXPECT_EQ(got["levels"][i][key], value) << "level " << i << ", " << key;
        EXPECT_EQ(got, want);
    }
}

TEST(Catalog, RejectsABadOrMissingSeed) {
    for (const char* args : {"", "abc", "-5", "12x", "4294967296", "1 2"}) {
        SCOPED_TRACE(args);
        const CatalogRun run = run_catalog(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.out.empty());
    }
}

#endif

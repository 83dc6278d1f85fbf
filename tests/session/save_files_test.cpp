// The platform's file calls that the game's saving and listing stand on: joined names, folders
// listed with a bound, links and regular files told apart, one file under two names, folders
// made. These run on every platform, the Windows build under Wine too; links and named pipes
// only where POSIX has them.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "session/save_files.h"

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr char SEPARATOR = '\\';
#else
// Only the PathIn cases use this. A folder that already ends in a slash keeps that slash, so
// "games/" is expected unchanged on Windows too.
constexpr char SEPARATOR = '/';
#endif

// Each test works in its own folder under the system's temporary one, named after the test alone,
// so two tests of this fixture must not share a name. The helpers build what is on disk with the
// standard library and name it through path_in, so results can be compared as whole strings.
struct SaveFiles : ::testing::Test {
    fs::path root;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::temp_directory_path() / (std::string("sparkbunnies-files-") + info->name());
        // A run that died before TearDown may have left files here, and a leftover would turn up
        // in the listings.
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override {
        std::error_code ec;
        // With an error code the removal reports failure without throwing, so cleaning up cannot
        // fail a test that passed.
        fs::remove_all(root, ec);
    }

    // A file of the folder as the game names it: the folder and the name joined by path_in.
    std::string at(const std::string& name) const {
        return path_in(root.string(), name);
    }
    std::string write(const std::string& name, const std::string& bytes = "x") const {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed back.
        std::ofstream(root / name, std::ios::binary) << bytes;
        return at(name);
    }
    std::vector<std::string> listed(size_t limit, bool& more) const {
        return files_in_folder(root.string(), ".sbrec", limit, more);
    }
};

TEST(PathIn, JoinsWithOneSeparator) {
    const std::string sep(1, SEPARATOR);
    struct Case {
        std::string folder;
        std::string want;
    };
    // An empty folder must give the bare name: a separator put before it would point at the root
    // of the file system.
    const Case cases[] = {
        {"", "game.sbrec"},
        {"games", "games" + sep + "game.sbrec"},
        {"games/", "games/game.sbrec"},
#ifdef _WIN32
        {"C:\\games\\", "C:\\games\\game.sbrec"},
#endif
    };
    for (const Case& c : cases)
        EXPECT_EQ(path_in(c.folder, "game.sbrec"), c.want) << "folder '" << c.folder << "'";
}

TEST_F(SaveFiles, ListsOnlyRegularFilesWithTheEndingSortedByName) {
    // The later date is written first, so a listing in order of creation would not match the
    // sorted one.
    write("2027-01-02-seed-2.sbrec");
    write("2027-01-01-seed-1.sbrec");
    write("notes.txt");
    // Here .sbrec stands inside the name but not at its end, so a search for it anywhere in the
    // name would wrongly list this file.
    write("2027-01-03-seed-3.sbrec.partial");
    write("2027-01-04-seed-4.sbrec.damaged");
    write(".sbrec"); // the ending alone is no game's name
    // The name fits, so only a check of what the entry is can leave it out.
    fs::create_directory(root / "folder.sbrec");
    bool more = true;
    const std::vector<std::string> want = {at("2027-01-01-seed-1.sbrec"),
                                           at("2027-01-02-seed-2.sbrec")};
    EXPECT_EQ(listed(10, more), want);
    EXPECT_FALSE(more);
}

TEST_F(SaveFiles, AFolderOverTheBoundGivesTheLastNamesAndSaysSo) {
    for (const char* name : {"c.sbrec", "a.sbrec", "e.sbrec", "b.sbrec", "d.sbrec"})
        write(name);
    struct Case {
        size_t limit;
        std::vector<std::string> want;
        bool more;
    };
    // With five files, a limit of 5 is not yet over the bound, so more is false. A limit of 3
    // drops a and b and gives c, d, e, still in ascending order. A limit of 0 gives no names but
    // still reports that there are more.
    const Case cases[] = {
        {5, {at("a.sbrec"), at("b.sbrec"), at("c.sbrec"), at("d.sbrec"), at("e.sbrec")}, false},
        {3, {at("c.sbrec"), at("d.sbrec"), at("e.sbrec")}, true},
        {1, {at("e.sbrec")}, true},
        {0, {}, true},
    };
    for (const Case& c : cases) {
        // Starting from the opposite of the expected value shows that the call sets the flag in
        // both directions.
        bool more = !c.more;
        EXPECT_EQ(listed(c.limit, more), c.want) << "limit " << c.limit;
        EXPECT_EQ(more, c.more) << "limit " << c.limit;
    }
}

TEST_F(SaveFiles, NoFolderListsNothing) {
    write("file.sbrec");
    // Three ways to have no folder: an empty path, a name that is not there, and a regular file
    // where a folder should be.
    for (const std::string& folder : {std::string(), at("missing"), at("file.sbrec")}) {
        bool more = true;
        std::vector<std::string> names;
        EXPECT_FALSE(each_name_in_folder(
            folder, [](const std::string&, void*) {}, &names))
            << "'" << folder << "'";
        EXPECT_TRUE(files_in_folder(folder, ".sbrec", 10, more).empty()) << "'" << folder << "'";
        EXPECT_FALSE(more);
    }
}

TEST_F(SaveFiles, EachNameOfTheFolderButTheDots) {
    write("a");
    fs::create_directory(root / "b");
    std::vector<std::string> names;
    ASSERT_TRUE(each_name_in_folder(
        root.string(),
        [](const std::string& name, void* context) {
            // The context comes back as the untyped pointer passed in below; the callback captures
            // nothing, so this is its only way to the vector.
            static_cast<std::vector<std::string>*>(context)->push_back(name);
        },
        &names));
    // Sorted here because the test asks for no particular order from the enumeration, unlike
    // files_in_folder.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
}

TEST_F(SaveFiles, TellsFilesFromFoldersAndNothing) {
    const std::string file = write("game.sbrec");
    fs::create_directory(root / "folder");
    EXPECT_TRUE(is_regular_file(file));
    EXPECT_FALSE(is_regular_file(at("folder")));
    EXPECT_FALSE(is_regular_file(at("missing")));
    for (const std::string& path : {file, at("folder"), at("missing")})
        EXPECT_FALSE(is_link(path)) << path;
}

TEST_F(SaveFiles, SameFileIsOneFileNotTheSameBytes) {
    const std::string a = write("a.sbrec", "same");
    const std::string b = write("b.sbrec", "same");
    EXPECT_TRUE(same_file(a, a));
    // Another spelling of the same name: into a folder and back out.
    fs::create_directory(root / "sub");
    // The second path reads sub/../a.sbrec under the test's folder, so comparing the two strings
    // would call them different.
    EXPECT_TRUE(same_file(a, path_in(path_in(at("sub"), ".."), "a.sbrec")));
    EXPECT_FALSE(same_file(a, b));
    EXPECT_FALSE(same_file(a, at("missing")));
    // Equal strings are not enough: where nothing exists there is no file to be the same.
    EXPECT_FALSE(same_file(at("missing"), at("missing")));
    fs::create_hard_link(root / "a.sbrec", root / "hard.sbrec");
    EXPECT_TRUE(same_file(a, at("hard.sbrec")));
}

TEST_F(SaveFiles, MakesEveryMissingFolderAndRefusesAFileInTheWay) {
    std::string error;
    const std::string deep = path_in(path_in(at("one"), "two"), "three");
    ASSERT_TRUE(make_private_folder(deep, error)) << error;
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(make_private_folder(deep, error)) << "a folder already there: " << error;

    const std::string file = write("file");
    EXPECT_FALSE(make_private_folder(file, error));
    EXPECT_NE(error.find(file), std::string::npos) << error;
    // Emptied so that the check below proves the next call wrote a message of its own.
    error.clear();
    EXPECT_FALSE(make_private_folder(path_in(file, "under"), error));
    EXPECT_FALSE(error.empty());
}

// Syncs asked for while the game writes on never touch what it writes: every byte is there in
// order, whether the file is closed after a last sync or with syncs still asked for.
TEST_F(SaveFiles, SyncsAskedForBesideTheWritesLeaveEveryByteInOrder) {
    for (const bool last_sync : {true, false}) {
        const std::string path = at(last_sync ? "synced.sbrec" : "asked.sbrec");
        std::string error;
        SaveFile* file = create_for_append(path, error);
        ASSERT_NE(file, nullptr) << error;
        std::string want;
        // The file becomes "0;1;2;" and so on up to "299;", 1090 bytes. A sync is asked for at 0,
        // 7, 14 up to 294, 43 times, so the last five appends come after the last request.
        for (int i = 0; i < 300; ++i) {
            const std::string bytes = std::to_string(i) + ";";
            ASSERT_TRUE(append_to(file, bytes.data(), bytes.size(), error)) << error;
            want += bytes;
            if (i % 7 == 0) {
                EXPECT_TRUE(start_sync(file, error)) << error;
            }
        }
        if (last_sync) {
            EXPECT_TRUE(sync_file(file, error)) << error;
        }
        close_file(file);
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), want) << last_sync;
    }
}

#ifndef _WIN32
TEST_F(SaveFiles, FoldersMadeAreTheUsersAlone) {
    std::string error;
    const std::string deep = path_in(at("one"), "two");
    ASSERT_TRUE(make_private_folder(deep, error)) << error;
    // The folder made on the way is checked as well as the last one.
    for (const std::string& folder : {at("one"), deep}) {
        struct stat st {};
        ASSERT_EQ(stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
}

TEST_F(SaveFiles, LinksAreToldAndListedAsWhatTheyLeadTo) {
    const std::string file = write("game.sbrec");
    fs::create_directory(root / "folder");
    fs::create_symlink(root / "game.sbrec", root / "to-file.sbrec");
    fs::create_symlink(root / "folder", root / "to-folder.sbrec");
    fs::create_symlink(root / "missing", root / "dangling.sbrec");
    ASSERT_EQ(mkfifo((root / "pipe.sbrec").c_str(), 0600), 0);

    // is_link looks at the name itself, while is_regular_file follows it: a link to a file is
    // both, and a dangling one is a link but no regular file.
    struct Case {
        const char* name;
        bool link;
        bool regular;
    };
    const Case cases[] = {
        {"to-file.sbrec", true, true},   {"to-folder.sbrec", true, false},
        {"dangling.sbrec", true, false}, {"pipe.sbrec", false, false},
        {"game.sbrec", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_link(at(c.name)), c.link) << c.name;
        EXPECT_EQ(is_regular_file(at(c.name)), c.regular) << c.name;
    }
    EXPECT_TRUE(same_file(file, at("to-file.sbrec")));
    EXPECT_FALSE(same_file(at("dangling.sbrec"), at("dangling.sbrec")));

    // The pipe is looked at, never opened: the listing cannot wait on it.
    bool more = true;
    // The links to a folder and to nothing drop out with the pipe; the link to a file stays, under
    // its own name.
    EXPECT_EQ(listed(10, more), (std::vector<std::string>{at("game.sbrec"), at("to-file.sbrec")}));
    EXPECT_FALSE(more);
}

TEST_F(SaveFiles, AFolderThatIsALinkIsNotMadeOrUsed) {
    fs::create_directory(root / "real");
    // The link leads to a real folder, so following it would find nothing to refuse.
    fs::create_symlink(root / "real", root / "link");
    std::string error;
    EXPECT_FALSE(make_private_folder(at("link"), error));
    EXPECT_NE(error.find("link"), std::string::npos) << error;
}
#endif

} // namespace

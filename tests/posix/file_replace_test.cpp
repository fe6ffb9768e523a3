#include "toolkit/posix/file_replace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class Folder {
  public:
    Folder() {
        std::string pattern = "/tmp/qm47-replace-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        root_ = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root_, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    std::string path(const std::string& name) const { return (root_ / name).string(); }
    std::set<std::string> names() const {
        std::set<std::string> result;
        for (const auto& entry : fs::directory_iterator(root_)) {
            result.insert(entry.path().filename().string());
        }
        return result;
    }

  private:
    fs::path root_;
};

void writeFile(const std::string& path, const std::string& contents, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
    ::chmod(path.c_str(), mode);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

struct ReplaceCase {
    const char* name;
    friend void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }
    // Prepares the folder; returns the path to replace.
    std::function<std::string(const Folder&)> prepare;
    int error;             // 0: replaced
    const char* readBack;  // the path whose contents and mode are checked
    mode_t mode;           // expected afterwards (0: not checked)
};

class FileReplace : public testing::TestWithParam<ReplaceCase> {};

// Replaced whole with the mode and link kept, or refused with the file and folder as they were:
// no sibling is ever left behind.
TEST_P(FileReplace, ReplacesWholeOrLeavesAllAsItWas) {
    const ReplaceCase& c = GetParam();
    Folder folder;
    const std::string path = c.prepare(folder);
    const std::string readBack = folder.path(c.readBack);
    const std::string before = readFile(readBack);
    const auto namesBefore = folder.names();

    EXPECT_EQ(posix::replaceFile(path, "new\r\n"), c.error);
    EXPECT_EQ(readFile(readBack), c.error == 0 ? "new\r\n" : before);
    if (c.mode != 0) {
        EXPECT_EQ(modeOf(readBack), c.mode);
    }
    auto expected = namesBefore;
    if (c.error == 0) {
        expected.insert(c.readBack);
    }
    EXPECT_EQ(folder.names(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FileReplace,
    testing::ValuesIn(std::vector<ReplaceCase>{
        {"NewFile", [](const Folder& f) { return f.path("log.txt"); }, 0, "log.txt", 0},
        {"Mode0600Kept",
         [](const Folder& f) {
             writeFile(f.path("log.txt"), "old", 0600);
             return f.path("log.txt");
         },
         0, "log.txt", 0600},
        {"BitsTheUmaskWouldDropKept",
         [](const Folder& f) {
             writeFile(f.path("log.txt"), "old", 0646);
             return f.path("log.txt");
         },
         0, "log.txt", 0646},
        {"SymlinkKeptItsTargetReplaced",
         [](const Folder& f) {
             writeFile(f.path("real.txt"), "old", 0640);
             EXPECT_EQ(::symlink(f.path("real.txt").c_str(), f.path("log.txt").c_str()), 0);
             return f.path("log.txt");
         },
         0, "real.txt", 0640},
        {"ReadOnlyFile",
         [](const Folder& f) {
             writeFile(f.path("log.txt"), "old", 0444);
             return f.path("log.txt");
         },
         EACCES, "log.txt", 0444},
        {"ReadOnlyFolder",
         [](const Folder& f) {
             writeFile(f.path("log.txt"), "old");
             ::chmod(f.path("").c_str(), 0555);
             return f.path("log.txt");
         },
         EACCES, "log.txt", 0},
        {"FolderIsAFile",
         [](const Folder& f) {
             writeFile(f.path("plain"), "not a folder");
             return f.path("plain") + "/log.txt";
         },
         ENOTDIR, "plain", 0},
        {"PathIsAFolder",
         [](const Folder& f) {
             fs::create_directory(f.path("log.txt"));
             return f.path("log.txt");
         },
         EISDIR, "log.txt", 0},
    }),
    [](const auto& info) { return info.param.name; });

TEST(FileReplacement, WritesInPiecesAndNothingUntilCommitted) {
    Folder folder;
    const std::string path = folder.path("log.txt");
    writeFile(path, "old");
    {
        posix::FileReplacement replacement(path);
        ASSERT_EQ(replacement.error(), 0);
        EXPECT_TRUE(replacement.replacesExisting());
        EXPECT_TRUE(replacement.write("one\r\n"));
        EXPECT_EQ(readFile(path), "old");
    }
    EXPECT_EQ(readFile(path), "old") << "dropped without commit";
    EXPECT_EQ(folder.names(), std::set<std::string>{"log.txt"});

    posix::FileReplacement replacement(path);
    replacement.write("one\r\n");
    replacement.write("two\r\n");
    EXPECT_EQ(replacement.commit(), 0);
    EXPECT_EQ(readFile(path), "one\r\ntwo\r\n");
    EXPECT_EQ(folder.names(), std::set<std::string>{"log.txt"});
}

}  // namespace

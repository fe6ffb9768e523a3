/*
 * Tests replaceFile and FileReplacement, which put new contents in place of a file in one step. A
 * table of cases covers new files, kept permission bits, symlinks followed to their target, and
 * targets that must be refused with an errno. Each case compares the folder's entries before and
 * after, so a leftover temporary sibling would show up as an extra name. FileReplacement takes its
 * contents in pieces and changes nothing on disk until commit().
 */
#include "toolkit/posix/file_replace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using testsupport::TempDir;

// Lists the names directly in the folder, so any extra entry the replacement leaves behind shows
// up.
std::set<std::string> namesIn(const TempDir& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// chmod runs after the write, so the wanted mode holds whatever the umask is.
void writeFile(const std::string& path, const std::string& contents, mode_t mode = 0644) {
    TempDir::write(path, contents);
    ::chmod(path.c_str(), mode);
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits.
    return st.st_mode & 07777;
}

struct ReplaceCase {
    const char* name;
    // Lets gtest print a case by its name.
    friend void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }
    // Prepares the folder; returns the path to replace.
    std::function<std::string(const TempDir&)> prepare;
    int error;             // 0: replaced
    const char* readBack;  // the path whose contents and mode are checked
    mode_t mode;           // expected afterwards (0: not checked)
};

class FileReplace : public testing::TestWithParam<ReplaceCase> {};

// Replaced whole with the mode and link kept, or refused with the file and folder as they were:
// no sibling is ever left behind.
TEST_P(FileReplace, ReplacesWholeOrLeavesAllAsItWas) {
    const ReplaceCase& c = GetParam();
    TempDir folder;
    const std::string path = c.prepare(folder);
    // In the symlink cases this is the link's target, the file whose bytes actually change.
    const std::string readBack = folder.file(c.readBack);
    const std::string before = TempDir::read(readBack);
    const auto namesBefore = namesIn(folder);

    EXPECT_EQ(posix::replaceFile(path, "new\r\n"), c.error);
    // The CR LF is compared byte for byte, so no line-ending conversion may happen.
    EXPECT_EQ(TempDir::read(readBack), c.error == 0 ? "new\r\n" : before);
    if (c.mode != 0) {
        EXPECT_EQ(modeOf(readBack), c.mode);
    }
    // On success the target's name joins the set; where it was already present, the set is
    // unchanged. Either way the folder must end up holding exactly these names.
    auto expected = namesBefore;
    if (c.error == 0) {
        expected.insert(c.readBack);
    }
    EXPECT_EQ(namesIn(folder), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FileReplace,
    testing::ValuesIn(std::vector<ReplaceCase>{
        {"NewFile", [](const TempDir& f) { return f.file("log.txt"); }, 0, "log.txt", 0},
        {"Mode0600Kept",
         [](const TempDir& f) {
             writeFile(f.file("log.txt"), "old", 0600);
             return f.file("log.txt");
         },
         0, "log.txt", 0600},
        {"BitsTheUmaskWouldDropKept",
         [](const TempDir& f) {
             // A umask such as 022 would clear the 002 bit on a newly created file, so keeping
             // 0646 shows the old mode is copied across.
             writeFile(f.file("log.txt"), "old", 0646);
             return f.file("log.txt");
         },
         0, "log.txt", 0646},
        {"SymlinkKeptItsTargetReplaced",
         [](const TempDir& f) {
             writeFile(f.file("real.txt"), "old", 0640);
             // Afterwards log.txt is still a link, and real.txt holds the new bytes with its 0640
             // mode.
             EXPECT_EQ(::symlink(f.file("real.txt").c_str(), f.file("log.txt").c_str()), 0);
             return f.file("log.txt");
         },
         0, "real.txt", 0640},
        {"DanglingSymlinkKeptItsTargetMade",
         [](const TempDir& f) {
             // A relative link to a file that does not exist: the replacement creates real.txt
             // next to it rather than replacing the link.
             EXPECT_EQ(::symlink("real.txt", f.file("log.txt").c_str()), 0);
             return f.file("log.txt");
         },
         0, "real.txt", 0},
        {"ReadOnlyFile",
         [](const TempDir& f) {
             writeFile(f.file("log.txt"), "old", 0444);
             return f.file("log.txt");
         },
         EACCES, "log.txt", 0444},
        {"ReadOnlyFolder",
         [](const TempDir& f) {
             // The file stays writable but the folder becomes 0555. The call still fails with
             // EACCES, which shows the file is not rewritten in place.
             writeFile(f.file("log.txt"), "old");
             ::chmod(f.path().c_str(), 0555);
             return f.file("log.txt");
         },
         EACCES, "log.txt", 0},
        {"FolderIsAFile",
         [](const TempDir& f) {
             writeFile(f.file("plain"), "not a folder");
             // Reaching through a plain file as if it were a folder must give ENOTDIR.
             return f.file("plain") + "/log.txt";
         },
         ENOTDIR, "plain", 0},
        {"PathIsAFolder",
         [](const TempDir& f) {
             // A folder standing where the file should be must give EISDIR and stay as it was.
             fs::create_directory(f.file("log.txt"));
             return f.file("log.txt");
         },
         EISDIR, "log.txt", 0},
    }),
    [](const auto& info) { return info.param.name; });

TEST(FileReplacement, WritesInPiecesAndNothingUntilCommitted) {
    TempDir folder;
    const std::string path = folder.file("log.txt");
    writeFile(path, "old");
    {
        // The file exists, so replacesExisting() reports true.
        posix::FileReplacement replacement(path);
        ASSERT_EQ(replacement.error(), 0);
        EXPECT_TRUE(replacement.replacesExisting());
        EXPECT_TRUE(replacement.write("one\r\n"));
        // Written pieces are not visible at the path before commit().
        EXPECT_EQ(TempDir::read(path), "old");
    }
    EXPECT_EQ(TempDir::read(path), "old") << "dropped without commit";
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"log.txt"});

    posix::FileReplacement replacement(path);
    replacement.write("one\r\n");
    replacement.write("two\r\n");
    // commit() returns 0 and puts both pieces in place of the old contents, with no other entry
    // left in the folder.
    EXPECT_EQ(replacement.commit(), 0);
    EXPECT_EQ(TempDir::read(path), "one\r\ntwo\r\n");
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"log.txt"});
}

}  // namespace

// The window program's command line: parsed words, the settings file it names, and the real
// program run with it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "qm47_version.h"
#include "tests/app/window_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/signal_handler_ready.h"

namespace {

using namespace std::chrono_literals;
using cmdline::WindowCommandLine;
using Outcome = WindowCommandLine::Outcome;
using testsupport::ChildProcess;
using testsupport::joinedLines;
using testsupport::ScopedEnv;
using testsupport::TempDir;

// ---- the words

struct ParseCase {
    const char* name;
    // A friend PrintTo, found by argument-dependent lookup, makes gtest print just the row's name.
    friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }
    std::vector<std::string_view> args;
    Outcome outcome;
    const char* settingsFile;  // with Outcome::Run
    const char* complaint;     // with Outcome::Error: part of the message
};

class WindowCommandLineParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(WindowCommandLineParse, GivesTheOutcome) {
    const ParseCase& c = GetParam();
    const WindowCommandLine parsed = cmdline::parseWindowCommandLine(c.args);
    EXPECT_EQ(parsed.outcome, c.outcome);
    EXPECT_EQ(parsed.settingsFile, c.settingsFile);
    // Every row checks all three fields. An empty complaint matches any error text, because
    // find("") returns 0.
    EXPECT_NE(parsed.error.find(c.complaint), std::string::npos) << parsed.error;
}

// --help wins over a mistake that comes after it. A value starting with a dash is taken as the
// --settings value. Qt's own options such as -platform are refused. An empty value, a name ending
// in "/" and a second --settings are all errors.
INSTANTIATE_TEST_SUITE_P(
    Rows, WindowCommandLineParse,
    ::testing::ValuesIn(std::vector<ParseCase>{
        {"nothing_runs_as_always", {}, Outcome::Run, "", ""},
        {"settings_file", {"--settings", "/x/q.ini"}, Outcome::Run, "/x/q.ini", ""},
        {"settings_file_joined", {"--settings=rel/q.ini"}, Outcome::Run, "rel/q.ini", ""},
        {"settings_file_starting_with_a_dash",
         {"--settings", "-q.ini"},
         Outcome::Run,
         "-q.ini",
         ""},
        {"help", {"--help"}, Outcome::Help, "", ""},
        {"help_wins_over_a_mistake_after_it", {"--help", "--bogus"}, Outcome::Help, "", ""},
        {"version", {"--version"}, Outcome::Version, "", ""},
        {"unknown_option", {"--bogus"}, Outcome::Error, "", "unknown option '--bogus'"},
        {"qt_option", {"-platform", "xcb"}, Outcome::Error, "", "unknown option '-platform'"},
        {"stray_argument",
         {"127.0.0.1", "1234"},
         Outcome::Error,
         "",
         "unexpected argument '127.0.0.1'"},
        {"settings_without_a_file", {"--settings"}, Outcome::Error, "", "--settings needs a value"},
        {"settings_empty", {"--settings="}, Outcome::Error, "", "bad value '' for --settings"},
        {"settings_naming_a_folder",
         {"--settings", "/tmp/"},
         Outcome::Error,
         "",
         "not a file name"},
        {"settings_twice",
         {"--settings", "a.ini", "--settings", "b.ini"},
         Outcome::Error,
         "",
         "given twice"},
    }),
    [](const auto& info) { return std::string(info.param.name); });

// The capture target may be a file or a folder, and a trailing "/" is kept. A value starting with
// a dash is accepted. Its errors take the same forms as those of --settings.
TEST(WindowCommandLineCapture, NamesOneTarget) {
    struct Row {
        const char* name;
        std::vector<std::string_view> args;
        const char* target;     // with a run
        const char* complaint;  // with an error
    };
    const Row rows[] = {
        {"file", {"--capture", "s.cap"}, "s.cap", nullptr},
        {"joined, a folder", {"--capture=caps/"}, "caps/", nullptr},
        {"beside settings", {"--settings", "q.ini", "--capture", "-s.cap"}, "-s.cap", nullptr},
        {"without a value", {"--capture"}, nullptr, "--capture needs a value"},
        {"empty", {"--capture="}, nullptr, "bad value '' for --capture"},
        {"twice", {"--capture", "a", "--capture", "b"}, nullptr, "--capture given twice"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const WindowCommandLine parsed = cmdline::parseWindowCommandLine(row.args);
        // A nullptr target marks the rows that must fail.
        if (row.target != nullptr) {
            EXPECT_EQ(parsed.outcome, Outcome::Run);
            EXPECT_EQ(parsed.captureTarget, row.target);
        } else {
            EXPECT_EQ(parsed.outcome, Outcome::Error);
            EXPECT_NE(parsed.error.find(row.complaint), std::string::npos) << parsed.error;
        }
    }
}

// ---- the file it names

class ChosenSettingsFileTest : public ::testing::Test {
  protected:
    TempDir dir;
};

// Missing parent folders are created, but the file is not, and an absolute path comes back
// unchanged with no refusal and no warning.
TEST_F(ChosenSettingsFileTest, MissingFoldersAreMadeButNotTheFile) {
    const std::string file = dir.file("a/b/qm47.ini");
    const ChosenSettingsFile chosen = chooseSettingsFile(file);
    EXPECT_EQ(chosen.path, file);
    EXPECT_EQ(chosen.refusal, "");
    EXPECT_EQ(chosen.warning, "");
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("a/b")));
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(ChosenSettingsFileTest, ARelativeNameIsTakenFromTheCurrentFolder) {
    const auto before = std::filesystem::current_path();
    // The relative name is resolved against the current folder at the time of the call; the old
    // folder is restored right after.
    std::filesystem::current_path(dir.path());
    const ChosenSettingsFile chosen = chooseSettingsFile("conf/qm47.ini");
    std::filesystem::current_path(before);
    EXPECT_EQ(chosen.path, dir.file("conf/qm47.ini"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("conf")));
}

// A path naming an existing folder is refused.
TEST_F(ChosenSettingsFileTest, AFolderIsRefused) {
    const ChosenSettingsFile chosen = chooseSettingsFile(dir.path());
    EXPECT_NE(chosen.refusal.find("is a folder"), std::string::npos) << chosen.refusal;
}

// Root may write anywhere, so the folder that cannot be made lies under a plain file.
TEST_F(ChosenSettingsFileTest, AFolderThatCannotBeMadeIsAWarningOnly) {
    // A plain file stands where a folder is needed, so creating that folder fails. The result is a
    // warning only, with the path kept.
    TempDir::write(dir.file("plain"), "x");
    const ChosenSettingsFile chosen = chooseSettingsFile(dir.file("plain/sub/qm47.ini"));
    EXPECT_EQ(chosen.refusal, "");
    EXPECT_NE(chosen.warning.find("cannot create the folder " + dir.file("plain/sub")),
              std::string::npos)
        << chosen.warning;
    EXPECT_EQ(chosen.path, dir.file("plain/sub/qm47.ini"));
}

class NamedSettingsFileTest : public testsupport::WindowTest {};

TEST_F(NamedSettingsFileTest, IsReadAndWrittenAndTheOneBesideTheProgramIsLeftAlone) {
    const std::string named = dir.file("elsewhere/qm47.ini");
    std::filesystem::create_directories(dir.file("elsewhere"));
    TempDir::write(named, "; kept\n[Settings]\nIPAddress=127.0.0.1\nPort=4321\nFilterEcho=0\n");
    TempDir::write(settingsPath(), "[Settings]\nIPAddress=10.9.9.9\n");
    // The fourth constructor argument names the settings file. The file beside the program holds a
    // different address, so reading the wrong one would show.
    form = std::make_unique<TQM47f1>(app, socket, programPath(), named);
    form->create();
    EXPECT_EQ(form->IPAddress.text(), "127.0.0.1");
    EXPECT_EQ(form->IPPort.text(), "4321");
    EXPECT_FALSE(form->NVTFiltr.checked());
    form->IPPort.setText("4322");
    closeAndDestroy();
    // The comment and the key order are kept, the changed port is rewritten, and the missing
    // HexOut is appended with its default.
    EXPECT_EQ(TempDir::read(named),
              "; kept\n[Settings]\nIPAddress=127.0.0.1\nPort=4322\nFilterEcho=0\nHexOut=1\n");
    EXPECT_EQ(TempDir::read(settingsPath()), "[Settings]\nIPAddress=10.9.9.9\n");
}

// ---- the program

const std::string kProgram = std::string(QM47_BIN_DIR) + "/qm47";
// The file a run would use without --settings; TearDown checks that no run creates it.
const std::string kBesideTheProgram = std::string(QM47_BIN_DIR) + "/qm47.ini";

// Runs the built program as a child process, and skips when that program was not built.
class WindowProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(kProgram)) {
            GTEST_SKIP() << "built without the window program";
        }
        // Whether the file already existed, so TearDown only objects to a file that a run created.
        besideBefore_ = std::filesystem::exists(kBesideTheProgram);
    }
    void TearDown() override {
        if (!besideBefore_) {
            EXPECT_FALSE(std::filesystem::exists(kBesideTheProgram))
                << "the settings file beside the program was written";
        }
    }

  private:
    // Starts true, so TearDown checks nothing when SetUp skips before this is set.
    bool besideBefore_ = true;
};

struct RunCase {
    const char* name;
    friend void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }
    std::vector<std::string> args;
    int exitCode;
    const char* out;  // "" when nothing may be printed there
    const char* err;
};

class WindowProgramEndsAtOnce : public WindowProgramTest,
                                public ::testing::WithParamInterface<RunCase> {};

// With no Qt platform to be had, any attempt to open a window would fail: an exit of 0 or 2
// proves that none was tried.
TEST_P(WindowProgramEndsAtOnce, PrintsAndExitsWithoutAWindow) {
    const RunCase& c = GetParam();
    // A platform name that Qt has no plugin for.
    const ScopedEnv noDisplay("QT_QPA_PLATFORM", "no-window-may-open");
    ChildProcess program;
    ASSERT_TRUE(program.start(kProgram, c.args, ChildProcess::Input::Closed)) << program.error();
    EXPECT_EQ(program.waitExit(20s), c.exitCode);
    const std::string out = joinedLines(program.outputLines());
    const std::string err = joinedLines(program.errorLines());
    // An empty expectation means the stream must be empty; otherwise the text must appear in it.
    if (*c.out == '\0') {
        EXPECT_EQ(out, "");
    } else {
        EXPECT_NE(out.find(c.out), std::string::npos) << out;
    }
    if (*c.err == '\0') {
        EXPECT_EQ(err, "");
    } else {
        EXPECT_NE(err.find(c.err), std::string::npos) << err;
    }
}

const std::string kVersionLine = std::string("qm47 ") + QM47_VERSION + "\n";

// --help and --version print to standard output and exit 0. Errors exit 2 with the message and
// then the usage on standard error.
INSTANTIATE_TEST_SUITE_P(
    Rows, WindowProgramEndsAtOnce,
    ::testing::ValuesIn(std::vector<RunCase>{
        {"help", {"--help"}, 0, "Usage: qm47 [OPTION]...\n", ""},
        {"help_names_the_settings_option", {"--help"}, 0, "--settings FILE", ""},
        {"version", {"--version"}, 0, kVersionLine.c_str(), ""},
        {"unknown_option", {"--bogus"}, 2, "", "qm47: unknown option '--bogus'\nUsage: qm47"},
        {"stray_arguments",
         {"127.0.0.1", "1234"},
         2,
         "",
         "qm47: unexpected argument '127.0.0.1'\nUsage: qm47"},
        {"settings_naming_a_folder",
         {"--settings", "/tmp"},
         2,
         "",
         "/tmp is a folder\nUsage: qm47"},
    }),
    [](const auto& info) { return std::string(info.param.name); });

struct SettingsRunCase {
    const char* name;
    friend void PrintTo(const SettingsRunCase& c, std::ostream* os) { *os << c.name; }
    // A path below this test's own folder, whose folders may be missing.
    const char* file;    // below the test's folder; its folders may be missing
    const char* before;  // nullptr: no file
    const char* after;
};

class WindowProgramSettings : public WindowProgramTest,
                              public ::testing::WithParamInterface<SettingsRunCase> {
  protected:
    TempDir dir;
};

// Started with --settings and ended as a desktop session ends it (SIGTERM: the window closes
// and writes its settings). Nobody presses Connect.
TEST_P(WindowProgramSettings, ReadsAtStartAndWritesAtExit) {
    const SettingsRunCase& c = GetParam();
    const std::string file = dir.file(c.file);
    if (c.before != nullptr) {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        TempDir::write(file, c.before);
    }
    ChildProcess program;
    ASSERT_TRUE(program.start(kProgram, {"--settings", file}, ChildProcess::Input::Closed))
        << program.error();
    // SIGTERM is sent only once the program has its handler in place; before that, the default
    // action would end it without writing the file.
    ASSERT_TRUE(testsupport::waitUntilSignalCaught(program.pid(), SIGTERM, 60s))
        << joinedLines(program.errorLines());
    ::kill(program.pid(), SIGTERM);
    // Exit 0 shows the window closed normally and went through the settings write.
    EXPECT_EQ(program.waitExit(60s), 0) << joinedLines(program.errorLines());
    EXPECT_EQ(TempDir::read(file), c.after);
}

// A capture into a folder from the start: a file of its own, opened and closed with the program.
// Nobody presses Connect.
TEST_F(WindowProgramTest, CapturesIntoAFolderFromStartToEnd) {
    // The capture file's name starts with "qm47-" and ends with the address and port from the
    // settings. Its text begins with the capture header and holds the started and stopped lines.
    TempDir dir;
    const std::string settings = dir.file("qm47.ini");
    TempDir::write(settings, "[Settings]\nIPAddress=127.0.0.1\nPort=4000\n");
    const std::string folder = dir.file("caps");
    std::filesystem::create_directory(folder);
    ChildProcess program;
    ASSERT_TRUE(program.start(kProgram, {"--settings", settings, "--capture", folder},
                              ChildProcess::Input::Closed))
        << program.error();
    ASSERT_TRUE(testsupport::waitUntilSignalCaught(program.pid(), SIGTERM, 60s))
        << joinedLines(program.errorLines());
    ::kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.waitExit(60s), 0) << joinedLines(program.errorLines());
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files.push_back(entry.path().filename().string());
    }
    // The folder must hold exactly one file.
    ASSERT_EQ(files.size(), 1U);
    EXPECT_TRUE(files[0].starts_with("qm47-") && files[0].ends_with("-127.0.0.1-4000.cap"))
        << files[0];
    const std::string text = TempDir::read(folder + "/" + files[0]);
    EXPECT_TRUE(text.starts_with("# qm47 capture 1:")) << text;
    EXPECT_NE(text.find(" -- 0 capture started\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(" -- 0 capture stopped\n")) << text;
}

// The settings file cannot be written (read-only), so closing shows "Unable to write", with
// nobody there to close the box: a signal says it on standard error and ends the program.
TEST_F(WindowProgramTest, ASignalEndsTheBoxOfAFailedSettingsWrite) {
    TempDir dir;
    const std::string settings = dir.file("qm47.ini");
    TempDir::write(settings, "[Settings]\nIPAddress=127.0.0.1\nPort=4000\n");
    // The read-only file makes the settings write fail at close.
    ASSERT_EQ(::chmod(settings.c_str(), 0444), 0);
    ChildProcess program;
    ASSERT_TRUE(program.start(kProgram, {"--settings", settings}, ChildProcess::Input::Closed))
        << program.error();
    ASSERT_TRUE(testsupport::waitUntilSignalCaught(program.pid(), SIGTERM, 60s))
        << joinedLines(program.errorLines());
    // The first closes the window; one that comes while the box is open ends it.
    std::optional<int> status;
    // Up to 150 rounds of sending SIGTERM and waiting 200 ms, about 30 s in all, until an exit is
    // seen.
    for (int tries = 0; tries < 150 && !status; ++tries) {
        ::kill(program.pid(), SIGTERM);
        status = program.waitExit(200ms);
    }
    // Even this path must exit with 0, with the box's text repeated on standard error.
    EXPECT_EQ(status, 0) << joinedLines(program.errorLines());
    EXPECT_NE(
        joinedLines(program.errorLines())
            .find("qm47: ended by a signal; the box said: Unable to write to " + settings + ".\n"),
        std::string::npos)
        << joinedLines(program.errorLines());
}

// With no file, the missing folders are made and the defaults are written. An existing file with a
// comment comes back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Rows, WindowProgramSettings,
    ::testing::ValuesIn(std::vector<SettingsRunCase>{
        {"missing_folders_are_made", "new/deeper/qm47.ini", nullptr,
         "[Settings]\nIPAddress=192.168.0.25\nPort=80\nFilterEcho=1\nHexOut=1\n"},
        {"stored_values_come_back", "conf/mine.ini",
         "; by hand\n[Settings]\nIPAddress=127.0.0.1\nPort=4000\nFilterEcho=0\nHexOut=0\n",
         "; by hand\n[Settings]\nIPAddress=127.0.0.1\nPort=4000\nFilterEcho=0\nHexOut=0\n"},
    }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// The build installed into a temporary prefix as `cmake --install build --prefix P` does: every
// file where a desktop looks for it, valid by the desktop's own validators, and the programs
// working from there, the window started through its desktop entry.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "qm47_version.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/signal_handler_ready.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::ScopedEnv;
using testsupport::TempDir;
namespace fs = std::filesystem;

// Both paths are relative to the install prefix. The file rows and the desktop-start test both
// read the entry, so its path is named once.
constexpr const char* kDesktopEntry = "share/applications/org.example.qm47.desktop";
constexpr const char* kMetainfo = "share/metainfo/org.example.qm47.metainfo.xml";

// Adds a newline after every line, so an empty vector gives "" and {"a", "b"} gives "a\nb\n". Used
// to compare a child's output and to attach its logs to failures.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line + "\n";
    }
    return text;
}

// Looks a program up the way a shell searches PATH and stops at the first directory whose entry
// this process may execute. The validator tests use it to skip when a tool is absent.
bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    // An unset PATH reads as empty, so the loop never runs and the program counts as absent.
    std::string_view rest = path != nullptr ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        // With no colon left, substr(0, npos) takes the rest of the list. An empty element such as
        // in "/a::/b" gives a path relative to the working directory.
        const fs::path candidate = fs::path(std::string(rest.substr(0, colon))) / program;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        // Leaving an empty view after the last element ends the loop: "/a:/b" checks /a, then /b,
        // then stops.
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return false;
}

// Runs a program to its end; its exit status and everything it printed.
struct Ran {
    // Empty when the program could not be started; err then holds the start error instead of the
    // program's output.
    std::optional<int> status;
    std::string out;
    std::string err;
};
// Starts the program, waits up to 120 seconds for it to exit, and then collects both of its
// streams as newline-joined text.
Ran run(const std::string& program, const std::vector<std::string>& args) {
    ChildProcess child;
    if (!child.start(program, args, ChildProcess::Input::Closed)) {
        return {std::nullopt, "", child.error()};
    }
    Ran ran;
    ran.status = child.waitExit(120s);
    ran.out = joined(child.outputLines());
    ran.err = joined(child.errorLines());
    return ran;
}

// Installs the build once per suite into a shared temporary prefix. Every test derived from it
// reads that one tree, so no test may change it.
class InstallTreeTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Static and heap-allocated so the prefix outlives each single test; the suite owns it and
        // deletes it in TearDownTestSuite.
        prefix_ = new TempDir;
        const Ran ran = run(QM47_CMAKE, {"--install", QM47_BUILD_DIR, "--prefix", prefix_->path()});
        // Only recorded here, not asserted. Each test then fails in SetUp on its own, with the
        // install output attached.
        installed_ = ran.status == 0;
        installLog_ = ran.out + ran.err;
    }
    static void TearDownTestSuite() {
        delete prefix_;
        prefix_ = nullptr;
    }
    // Stops a test before it looks at a tree that never got installed, and prints the cmake output
    // as the reason.
    void SetUp() override { ASSERT_TRUE(installed_) << installLog_; }

    // Absolute path of a file below the prefix, built by TempDir::file.
    static std::string path(const std::string& relative) { return prefix_->file(relative); }

  private:
    static inline TempDir* prefix_ = nullptr;
    static inline bool installed_ = false;
    static inline std::string installLog_;
};

// ---- the files

struct InstalledFile {
    // Becomes the test name through the lambda in the instantiation, so it must be unique across
    // the rows even where two rows share one path.
    const char* name;
    friend void PrintTo(const InstalledFile& f, std::ostream* os) { *os << f.name; }
    const char* path;
    int iconSize;          // a PNG of that width and height; 0: not a PNG
    const char* contains;  // in the file, or in the text of a .gz manual page
};

class InstallTreeFile : public InstallTreeTest,
                        public ::testing::WithParamInterface<InstalledFile> {};

// Reads four bytes starting at at as a big-endian unsigned value, the byte order of PNG header
// fields: bytes 00 00 00 30 give 48. The cast to unsigned char stops bytes of 0x80 and above from
// sign-extending; the caller must ensure that at + 4 does not exceed the size.
std::uint32_t bigEndian32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// For each row: the file must be a regular file; a program under bin/ must be executable; an icon
// must be a PNG of the stated size; the text, decompressed first for .gz files, must contain the
// row's snippet.
TEST_P(InstallTreeFile, IsThereAndHoldsWhatADesktopReads) {
    const InstalledFile& f = GetParam();
    const std::string file = path(f.path);
    ASSERT_TRUE(fs::is_regular_file(file)) << file;
    std::string text = TempDir::read(file);
    if (std::string_view(f.path).starts_with("bin/")) {
        EXPECT_EQ(::access(file.c_str(), X_OK), 0) << "not executable";
    }
    if (f.iconSize > 0) {
        // 24 bytes cover the 8-byte PNG signature, the first chunk's length and type (8 bytes),
        // and the width and height (8 bytes).
        ASSERT_GE(text.size(), 24U);
        // Bytes 1..3 of the PNG signature spell PNG, and the first chunk must be IHDR at offset
        // 12. Width sits at 16 and height at 20, and both must equal iconSize, so each icon is
        // square at the size its folder names.
        EXPECT_EQ(text.substr(1, 3), "PNG");
        EXPECT_EQ(text.substr(12, 4), "IHDR");
        EXPECT_EQ(bigEndian32(text, 16), static_cast<std::uint32_t>(f.iconSize));
        EXPECT_EQ(bigEndian32(text, 20), static_cast<std::uint32_t>(f.iconSize));
    }
    if (std::string_view(f.path).ends_with(".gz")) {
        // The .gz files are unpacked with gzip -dc, so the search below looks at the text and not
        // at the compressed bytes.
        const Ran unpacked = run("/bin/gzip", {"-dc", file});
        ASSERT_EQ(unpacked.status, 0) << unpacked.err;
        text = unpacked.out;
    }
    // find("") is 0, so a row with an empty snippet checks only presence and the format checks
    // above.
    EXPECT_NE(text.find(f.contains), std::string::npos) << f.contains;
}

// Kept in a namespace-scope string because InstalledFile holds only a const char*, which must stay
// valid for as long as the rows are used.
const std::string kMetainfoRelease = std::string("<release version=\"") + QM47_VERSION + "\"";

// A function rather than a constant table, so that the manual page rows join only in builds with
// QM47_WITH_MAN_PAGES.
std::vector<InstalledFile> installedFiles() {
    // The settings row matches the raw file text. There the Exec value's backslashes are already
    // doubled by the desktop file's string escaping, and the C++ literal doubles them again.
    std::vector<InstalledFile> files = {
        {"window_program", "bin/qm47", 0, ""},
        {"simulator", "bin/qm47-sim", 0, ""},
        {"desktop_entry", kDesktopEntry, 0, "Categories=Development;Electronics;"},
        {"desktop_entry_keeps_settings_in_the_user_folder", kDesktopEntry, 0,
         "exec qm47 --settings \\\\\"\\\\${XDG_CONFIG_HOME:-\\\\$HOME/.config}/qm47/qm47.ini"},
        {"metainfo", kMetainfo, 0, "<launchable type=\"desktop-id\">org.example.qm47.desktop<"},
        {"metainfo_release", kMetainfo, 0, kMetainfoRelease.c_str()},
        {"icon_48", "share/icons/hicolor/48x48/apps/org.example.qm47.png", 48, ""},
        {"icon_128", "share/icons/hicolor/128x128/apps/org.example.qm47.png", 128, ""},
        {"icon_256", "share/icons/hicolor/256x256/apps/org.example.qm47.png", 256, ""},
        {"icon_scalable", "share/icons/hicolor/scalable/apps/org.example.qm47.svg", 0,
         "<svg xmlns=\"http://www.w3.org/2000/svg\""},
        {"copyright", "share/doc/qm47/copyright", 0, "Copyright: 2026 the QM47 exerciser team"},
        {"changelog", "share/doc/qm47/changelog.gz", 0, "qm47 (" QM47_VERSION ")"},
        {"completion_ctl", "share/bash-completion/completions/qm47ctl", 0,
         "complete -F _qm47ctl qm47ctl"},
        {"completion_simulator", "share/bash-completion/completions/qm47-sim", 0,
         "complete -F _qm47_sim qm47-sim"},
    };
    // A plain if, not a preprocessor test, so both branches keep compiling whichever way the build
    // is set.
    if (QM47_WITH_MAN_PAGES) {
        files.push_back({"manual_window", "share/man/man1/qm47.1.gz", 0, "\\-\\-settings"});
        files.push_back({"manual_simulator", "share/man/man1/qm47-sim.1.gz", 0, ".SH SYNOPSIS"});
        files.push_back(
            {"manual_ctl_exit_status", "share/man/man1/qm47ctl.1.gz", 0, ".SH \"EXIT STATUS\""});
        // Matches the roff source: each example ends with a font reset and then a .br request on
        // its own line, so each example prints on its own line.
        files.push_back({"manual_ctl_examples_one_a_line", "share/man/man1/qm47ctl.1.gz", 0,
                         "write 0x81\\fR\n.br\n"});
        files.push_back(
            {"manual_ctl_see_also", "share/man/man1/qm47ctl.1.gz", 0, ".SH \"SEE ALSO\""});
    }
    return files;
}

INSTANTIATE_TEST_SUITE_P(Rows, InstallTreeFile, ::testing::ValuesIn(installedFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

// Whatever program installs (qm47ctl too, once it is built) has its page and says the version.
TEST_F(InstallTreeTest, EveryProgramSaysTheVersionAndHasAManualPage) {
    // Walks whatever the install put in bin, so a program added later is covered without changing
    // this test.
    for (const auto& entry : fs::directory_iterator(path("bin"))) {
        const std::string name = entry.path().filename();
        SCOPED_TRACE(name);
        const Ran ran = run(entry.path(), {"--version"});
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(ran.out.substr(0, ran.out.find('\n')), name + " " + QM47_VERSION);
        if (QM47_WITH_MAN_PAGES) {
            EXPECT_TRUE(fs::is_regular_file(path("share/man/man1/" + name + ".1.gz")));
        }
    }
}

// ---- the validators, where the machine has them

TEST_F(InstallTreeTest, DesktopEntryPassesDesktopFileValidate) {
    // Skips rather than fails, so machines without the validator still run the rest of the suite.
    if (!onPath("desktop-file-validate")) {
        GTEST_SKIP() << "desktop-file-validate is not installed (desktop-file-utils)";
    }
    // Launched through /usr/bin/env, which finds the tool through PATH just as onPath did.
    const Ran ran = run("/usr/bin/env", {"desktop-file-validate", path(kDesktopEntry)});
    EXPECT_EQ(ran.status, 0);
    // Any output at all fails the test, even with status 0, so warnings count like errors.
    EXPECT_EQ(ran.out + ran.err, "") << "warnings count as failures";
}

TEST_F(InstallTreeTest, MetainfoPassesAppstreamcliValidate) {
    if (!onPath("appstreamcli")) {
        GTEST_SKIP() << "appstreamcli is not installed (appstream)";
    }
    // --no-net: the check must not look up the home page.
    const Ran ran = run("/usr/bin/env", {"appstreamcli", "validate", "--no-net", path(kMetainfo)});
    // Only the exit status decides; the output is attached for the report.
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
}

// ---- the window started as a desktop starts it

// The Exec value split as a launcher splits it: the file's string escapes first, then the
// Exec key's quoting (inside double quotes a backslash escapes " ` $ and itself).
std::vector<std::string> execArguments(std::string_view value) {
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char c = value[++i];
            unescaped += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
            unescaped += value[i];
        }
    }
    // Second pass splits on blanks outside double quotes. Example: sh -c "exec qm47" gives sh, -c
    // and exec qm47.
    std::vector<std::string> args;
    std::string arg;
    bool inArg = false;
    bool quoted = false;
    for (std::size_t i = 0; i < unescaped.size(); ++i) {
        const char c = unescaped[i];
        if (quoted && c == '\\' && i + 1 < unescaped.size() &&
            std::strchr("\"`$\\", unescaped[i + 1]) != nullptr) {
            arg += unescaped[++i];
        } else if (c == '"') {
            quoted = !quoted;
            inArg = true;
        } else if (c == ' ' && !quoted) {
            // inArg is false after a blank, so runs of blanks produce no empty arguments.
            if (inArg) {
                args.push_back(arg);
            }
            arg.clear();
            inArg = false;
        } else {
            arg += c;
            inArg = true;
        }
    }
    if (inArg) {
        args.push_back(arg);
    }
    return args;
}

// Value of the first Exec key, or "" when there is none. The leading newline in the key stops
// TryExec= from matching, and it also means an Exec line at the very start of the file is not
// found.
std::string execValue(const std::string& entry) {
    constexpr std::string_view kKey = "\nExec=";
    const std::size_t at = entry.find(kKey);
    if (at == std::string::npos) {
        return "";
    }
    const std::size_t start = at + kKey.size();
    // When the value is on the last line with no newline, find gives npos and npos - start still
    // reaches past the end, so substr takes the rest.
    return entry.substr(start, entry.find('\n', start) - start);
}

struct DesktopStart {
    const char* name;
    friend void PrintTo(const DesktopStart& s, std::ostream* os) { *os << s.name; }
    const char* configHome;  // below the test's folder; nullptr: XDG_CONFIG_HOME unset
    const char* settings;    // where the settings must land, below the test's folder
};

class InstallTreeDesktopStart : public InstallTreeTest,
                                public ::testing::WithParamInterface<DesktopStart> {};

// Ended as a desktop session ends it (SIGTERM), the window writes its settings into the user's
// configuration folder, which it made. Nobody presses Connect.
TEST_P(InstallTreeDesktopStart, KeepsTheSettingsInTheUsersConfigurationFolder) {
    const DesktopStart& s = GetParam();
    // The arguments come from the installed entry itself, so the test runs whatever command the
    // entry holds.
    std::vector<std::string> args = execArguments(execValue(TempDir::read(path(kDesktopEntry))));
    ASSERT_GE(args.size(), 1U);
    for (const auto& arg : args) {
        // A launcher would expand % field codes; this test passes the arguments as they stand, so
        // any field code is refused.
        ASSERT_EQ(arg.find('%'), std::string::npos) << "field codes are not expanded here";
    }
    // The entry must run sh. The remaining arguments go to /bin/sh, so the command text inside the
    // entry does the settings-path work.
    ASSERT_EQ(args[0], "sh");
    args.erase(args.begin());

    // A fresh HOME for each row means the settings folder does not exist beforehand and must be
    // created by the window.
    TempDir home;
    const std::string configHome = s.configHome != nullptr ? home.file(s.configHome) : "";
    const ScopedEnv homeVar("HOME", home.path().c_str());
    const ScopedEnv configVar("XDG_CONFIG_HOME",
                              s.configHome != nullptr ? configHome.c_str() : nullptr);
    // PATH holds only the installed bin and the system folders, so the name qm47 inside the Exec
    // command resolves to the installed program.
    const std::string searchPath = path("bin") + ":/usr/bin:/bin";
    const ScopedEnv pathVar("PATH", searchPath.c_str());

    ChildProcess window;
    ASSERT_TRUE(window.start("/bin/sh", args, ChildProcess::Input::Closed)) << window.error();
    // Waits up to 60 seconds until the helper reports that qm47 catches SIGTERM. Sent earlier, the
    // signal's default action would end the process without writing any settings.
    ASSERT_TRUE(testsupport::waitUntilSignalCaught(window.pid(), SIGTERM, 60s, "qm47"))
        << joined(window.errorLines());
    ::kill(window.pid(), SIGTERM);
    EXPECT_EQ(window.waitExit(60s), 0) << joined(window.errorLines());
    // The file at the row's path below HOME must hold exactly these lines in this order.
    EXPECT_EQ(TempDir::read(home.file(s.settings)),
              "[Settings]\nIPAddress=192.168.0.25\nPort=80\nFilterEcho=1\nHexOut=1\n");
    EXPECT_FALSE(fs::exists(path("bin/qm47.ini"))) << "written beside the installed program";
}

// One row leaves XDG_CONFIG_HOME unset and expects $HOME/.config; the other sets it and expects
// the file below it.
INSTANTIATE_TEST_SUITE_P(Rows, InstallTreeDesktopStart,
                         ::testing::ValuesIn(std::vector<DesktopStart>{
                             {"default_configuration_folder", nullptr, ".config/qm47/qm47.ini"},
                             {"xdg_config_home", "xdg", "xdg/qm47/qm47.ini"},
                         }),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

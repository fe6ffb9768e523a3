// Start-up from the settings file and the file written back at the end.
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <ostream>
#include <string>

#include "tests/app/window_fixture.h"
#include "toolkit/ini_file.h"

namespace testsupport {
namespace {

// One start-up case: the settings file's text, with nullopt meaning no file is written at all, and
// what the window's controls must show once creation has run.
struct StartUpRow {
    const char* name;
    std::optional<std::string> settings;
    std::string address;
    std::string port;
    bool filterEcho;
    bool hexOut;
    // Whether Connect is enabled after start-up. The rows make it depend on both texts: a failing
    // address with port 8080 leaves it on, the same address with port 80 turns it off, and so does
    // a valid address with a port that is not digits.
    bool connectEnabled;
};

class StartUp : public WindowTest, public ::testing::WithParamInterface<StartUpRow> {};

// Each row starts the window from its text and compares the five controls. The caption, the
// application title and the absence of any box are the same for every row, because none of these
// texts stops start-up.
TEST_P(StartUp, AppliesTheSettingsAndTheChecksTheyRun) {
    const StartUpRow& row = GetParam();
    TQM47f1& f = start(row.settings);
    EXPECT_EQ(f.IPAddress.text(), row.address);
    EXPECT_EQ(f.IPPort.text(), row.port);
    EXPECT_EQ(f.NVTFiltr.checked(), row.filterEcho);
    EXPECT_EQ(f.HexOutput.checked(), row.hexOut);
    EXPECT_EQ(f.buConnect.enabled(), row.connectEnabled);
    EXPECT_EQ(f.caption(),
              "I/O Controller Exerciser (QM47) qm47.example.org (Version: 18 June 2005)");
    EXPECT_EQ(app.title(), "QM47");
    EXPECT_EQ(boxes.count(), 0U);
    // Reading creates nothing.
    EXPECT_EQ(row.settings.has_value(), ::access(settingsPath().c_str(), F_OK) == 0);
}

const StartUpRow kStartUps[] = {
    {"NoFile", std::nullopt, "192.168.0.25", "80", true, true, true},
    {"NoSection", "[Other]\nIPAddress=1.2.3.4\n", "192.168.0.25", "80", true, true, true},
    {"InvalidAddressPort8080", "[Settings]\nIPAddress=bad\nPort=8080\n", "bad", "8080", true, true,
     true},
    {"InvalidAddressPort80", "[Settings]\nIPAddress=bad\nPort=80\n", "bad", "80", true, true,
     false},
    {"DesignedAddressPort80", "[Settings]\nIPAddress=IPAddress\nPort=80\n", "IPAddress", "80", true,
     true, false},
    {"ValidAddressBadPort", "[Settings]\nIPAddress=10.0.0.1\nPort=x\n", "10.0.0.1", "x", true, true,
     false},
    {"BothFlagsOff", "[settings]\nipaddress=10.0.0.1\nFILTERECHO=0\nhexout=0\n", "10.0.0.1", "80",
     false, false, true},
    // A tab is no blank: it stays in the text, which then fails the address check.
    {"TabBeforeAddressIsKept", "[Settings]\nIPAddress=\t10.0.0.1\nPort=80\n", "\t10.0.0.1", "80",
     true, true, false},
    {"TabsAroundFlagZerosMakeNoNumber", "[Settings]\nFilterEcho=\t0\nHexOut=0\t\n", "192.168.0.25",
     "80", true, true, true},
};
// The fourth argument names each generated test after its row, for example
// Rows/StartUp.AppliesTheSettingsAndTheChecksTheyRun/NoFile.
INSTANTIATE_TEST_SUITE_P(Rows, StartUp, ::testing::ValuesIn(kStartUps),
                         [](const auto& info) { return std::string(info.param.name); });

// One FilterEcho value as it is written in the file, and whether the echo-filter box ends up
// ticked.
struct FlagRow {
    const char* name;
    const char* value;
    bool ticked;
};

class FlagValue : public WindowTest, public ::testing::WithParamInterface<FlagRow> {};

// Only FilterEcho is written into the section, so every other control keeps its default and only
// the echo-filter box can differ between rows.
TEST_P(FlagValue, ReadsAsAnIntegerWithTickedAsDefault) {
    TQM47f1& f = start(std::string("[Settings]\nFilterEcho=") + GetParam().value + "\n");
    EXPECT_EQ(f.NVTFiltr.checked(), GetParam().ticked);
}

// Zero in its forms ("0", "$0", "0x0", quoted, between spaces, with nine zero digits) unticks the
// box. Any other number stays ticked, and so does anything that does not read as a number ("abc",
// a bare "0x", an empty value, a hex value beyond 32 bits).
const FlagRow kFlags[] = {
    {"Zero", "0", false},
    {"DollarZero", "$0", false},
    {"HexZero", "0x0", false},
    {"One", "1", true},
    {"Two", "2", true},
    {"MinusOne", "-1", true},
    {"HexOne", "0x1", true},
    {"Letters", "abc", true},
    {"BarePrefix", "0x", true},
    {"Empty", "", true},
    {"QuotedZero", "\"0\"", false},
    {"SpacesAroundZero", "  0  ", false},
    {"DollarNineZeros", "$000000000", false},
    {"HexNineZeros", "0x000000000", false},
    {"HexBeyond32Bits", "0x100000000", true},
};
INSTANTIATE_TEST_SUITE_P(Rows, FlagValue, ::testing::ValuesIn(kFlags),
                         [](const auto& info) { return std::string(info.param.name); });

// A 300-digit address brings up the one "Range check error." box, and start-up stops there. The
// port shows 80 even though the file holds 8080, the echo filter is unticked even though the file
// holds FilterEcho=1, and the caption is left as "QM47f1".
TEST_F(WindowTest, OverlongStoredAddressReportsAndSkipsTheRestOfStartUp) {
    TQM47f1& f =
        start("[Settings]\nIPAddress=" + std::string(300, '1') + "\nPort=8080\nFilterEcho=1\n");
    ASSERT_EQ(boxes.count(), 1U);
    EXPECT_EQ(boxes.boxes()[0].kind, tk::BoxKind::errorReport);
    EXPECT_EQ(boxes.boxes()[0].text, "Range check error.");
    EXPECT_EQ(f.IPPort.text(), "80");
    EXPECT_FALSE(f.NVTFiltr.checked());
    EXPECT_EQ(f.caption(), "QM47f1");
    // The window still runs: a click does what it should.
    f.ClearBtn.operatorClick();
    EXPECT_TRUE(f.Memo.lines().empty());
}

// Start-up stopped at the address: the settings it never applied stay as they were stored,
// unless the operator changed their control since.
TEST_F(WindowTest, SettingsStartUpNeverAppliedAreWrittenBackAsStored) {
    // 300 characters, long enough to stop start-up at the range check in both rounds.
    const std::string address = std::string(300, '1');
    start("[Settings]\nIPAddress=" + address + "\nPort=8080\nFilterEcho=1\nHexOut=0x0\n");
    ASSERT_EQ(boxes.count(), 1U);
    closeAndDestroy();
    // The file comes back byte for byte. The keys that were never applied keep their stored text,
    // so HexOut stays "0x0" and is not rewritten as 0.
    EXPECT_EQ(TempDir::read(settingsPath()),
              "[Settings]\nIPAddress=" + address + "\nPort=8080\nFilterEcho=1\nHexOut=0x0\n");

    // This round writes no file first, so it reads the file saved just above and stops at the
    // address again. Only the port the operator changed is rewritten; both flags keep their stored
    // text.
    start();
    form->IPPort.setText("9000");
    closeAndDestroy();
    EXPECT_NE(TempDir::read(settingsPath()).find("Port=9000\nFilterEcho=1\nHexOut=0x0\n"),
              std::string::npos)
        << TempDir::read(settingsPath());
}

// settings holds the lines placed after "[Settings]"; limit is the log's byte limit expected from
// them.
struct LogLimitRow {
    std::string settings;
    std::size_t limit;
};

// With no key the limit is 64 MiB. LogLimitMB counts mebibytes, 0 means no limit, and a negative
// or non-numeric value falls back to 64 MiB. The last row shows the limit is set before the
// address check ends start-up.
TEST_F(WindowTest, LogLimitIsReadInMebibytesAndLeftInTheFile) {
    const LogLimitRow rows[] = {
        {"", 64U << 20},
        {"LogLimitMB=1\n", 1U << 20},
        {"LogLimitMB=0\n", 0},  // no limit
        {"LogLimitMB=-3\n", 64U << 20},
        {"LogLimitMB=lots\n", 64U << 20},
        // A bad address ends start-up; the log is bounded before it.
        {"LogLimitMB=2\nIPAddress=" + std::string(300, '1') + "\n", 2U << 20},
    };
    for (const LogLimitRow& row : rows) {
        SCOPED_TRACE(row.settings);
        // kept is the head of the file up to the row's first line. For the empty row, find returns
        // npos, npos + 1 wraps to 0, and substr(0, 0) keeps only the comment and the header. For
        // "LogLimitMB=1\n", find gives 12, so all 13 characters are kept.
        const std::string kept =
            "; mine\n[Settings]\n" + row.settings.substr(0, row.settings.find('\n') + 1);
        TQM47f1& f = start("; mine\n[Settings]\n" + row.settings);
        EXPECT_EQ(f.Memo.lines().limit(), row.limit);
        closeAndDestroy();
        // rfind(kept, 0) == 0 is a starts-with test: the written file must still begin with the
        // comment, the header and the LogLimitMB line as they were read.
        EXPECT_EQ(TempDir::read(settingsPath()).rfind(kept, 0), 0U)
            << "the file keeps the key and the lines before it";
    }
}

// With no file at all, closing writes exactly the four keys, with their defaults, in this order.
TEST_F(WindowTest, FirstRunWritesTheFourKeysInOrderAtTheEnd) {
    start();
    closeAndDestroy();
    EXPECT_EQ(TempDir::read(settingsPath()),
              "[Settings]\nIPAddress=192.168.0.25\nPort=80\nFilterEcho=1\nHexOut=1\n");
}

TEST_F(WindowTest, TextsAreStoredUnchangedAndOtherLinesKept) {
    // A file with CRLF line ends, a comment, an unknown key and a second section; all three must
    // survive the write-back.
    TQM47f1& f = start("; kept\r\n[Settings]\r\nPort=80\r\nExtra=yes\r\n[Other]\r\nA=1\r\n");
    f.IPAddress.setText(" not an address ");
    f.IPPort.setText("");
    f.HexOutput.setChecked(false);
    closeAndDestroy();
    const std::string written = TempDir::read(settingsPath());
    EXPECT_NE(written.find("; kept\r\n"), std::string::npos);
    EXPECT_NE(written.find("Extra=yes\r\n"), std::string::npos);
    EXPECT_NE(written.find("[Other]\r\nA=1\r\n"), std::string::npos);
    // The file is read back with the toolkit's own reader. The fallbacks "missing" and 7 prove
    // each key is present: the emptied port reads as "", and the unticked HexOut reads as 0.
    tk::TIniFile check(settingsPath());
    EXPECT_EQ(check.readString("Settings", "Port", "missing"), "");
    EXPECT_EQ(check.readInteger("Settings", "HexOut", 7), 0);
    EXPECT_EQ(check.readInteger("Settings", "FilterEcho", 7), 1);
    // Blanks at the ends of a value do not survive an ini file; the text between does.
    EXPECT_EQ(check.readString("Settings", "IPAddress", ""), "not an address");
}

struct ReadOnlyRow {
    const char* name;
    const char* madeReadOnly;  // in the program's folder
    // The permissions given to madeReadOnly with chmod; "." names the test folder itself.
    mode_t mode;
};

// gtest prints a parameter through this when a test fails; only the row's name is shown.
void PrintTo(const ReadOnlyRow& row, std::ostream* os) {
    *os << row.name;
}

class ReadOnlySettings : public WindowTest, public ::testing::WithParamInterface<ReadOnlyRow> {};

// Once start-up has read the file, either the file (0444) or its folder (0555) is made unwritable.
// Closing must then show exactly one error box naming the path, and the old text must stay in
// place.
TEST_P(ReadOnlySettings, FailedWriteIsReportedAndTheFileKept) {
    const std::string old = "[Settings]\nIPAddress=10.1.1.1\n";
    start(old);
    const std::string readOnly = dir.file(GetParam().madeReadOnly);
    ASSERT_EQ(::chmod(readOnly.c_str(), GetParam().mode), 0);
    form->IPAddress.setText("10.2.2.2");
    closeAndDestroy();
    ::chmod(readOnly.c_str(), 0700);  // so that the folder can be removed without root
    ASSERT_EQ(boxes.count(), 1U);
    EXPECT_EQ(boxes.boxes()[0].kind, tk::BoxKind::errorReport);
    EXPECT_EQ(boxes.boxes()[0].text, "Unable to write to " + settingsPath() + ".");
    EXPECT_EQ(TempDir::read(settingsPath()), old);
}

const ReadOnlyRow kReadOnly[] = {
    {"File", "qm47.ini", 0444},
    {"Folder", ".", 0555},
};
INSTANTIATE_TEST_SUITE_P(Rows, ReadOnlySettings, ::testing::ValuesIn(kReadOnly),
                         [](const auto& info) { return std::string(info.param.name); });

// In a live session, the Close button makes the loop quit and "close" is the only socket call. The
// settings are written only later, when the window is destroyed, and they still hold the session's
// address.
TEST_F(WindowTest, ClosingALiveSessionClosesTheSocketBeforeTheSettingsAreWritten) {
    startLive();
    form->CloseBtn.operatorClick();
    EXPECT_TRUE(loop.quitting());
    ASSERT_EQ(socket.calls, std::vector<std::string>{"close"});
    EXPECT_EQ(socket.state(), tk::net::wsClosed);
    form.reset();
    EXPECT_NE(TempDir::read(settingsPath()).find("IPAddress=127.0.0.1"), std::string::npos);
}

// The last extension of the program path is replaced by ".ini", or ".ini" is appended when there
// is none. A dot in a folder name does not count, and of several dots in the file name only the
// last one does.
TEST(SettingsFileName, ReplacesTheProgramsExtension) {
    EXPECT_EQ(settingsFileFor("/opt/x/qm47"), "/opt/x/qm47.ini");
    EXPECT_EQ(settingsFileFor("/opt/x/qm47.exe"), "/opt/x/qm47.ini");
    EXPECT_EQ(settingsFileFor("/opt/x.d/qm47"), "/opt/x.d/qm47.ini");
    EXPECT_EQ(settingsFileFor("/opt/x/qm.47.bin"), "/opt/x/qm.47.ini");
}

}  // namespace
}  // namespace testsupport

/*
 * Tests tk::TIniFile against real files, each test in a fresh temporary folder. Reading cases
 * check how section and key names match, how a value is trimmed, unquoted and cut, how readInteger
 * parses it, and that each call reads the file anew. Writing cases check that one key line is
 * replaced or added while every other byte stays, and that no extra file is left in the folder.
 * Refused writes must throw tk::Error with a fixed message and leave both the file's bytes and the
 * folder's listing as they were.
 */
#include "toolkit/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/error.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A fresh folder under /tmp per test, removed with everything in it afterwards.
class TempDir {
  public:
    // mkdtemp fills in the XXXXXX in place, so after the call the buffer holds the created
    // folder's path; a failure throws, so no test runs without its folder.
    TempDir() {
        std::string pattern = "/tmp/qm47-ini-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_root = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        // Some refused-write rows chmod the folder to 0555; the owner bits are added back first so
        // remove_all can delete the entries inside it. Errors are ignored so the destructor never
        // throws.
        fs::permissions(m_root, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_root, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Given an empty name, this gives the folder itself, which the tests use to chmod it or to
    // read a folder as if it were a file.
    std::string path(const std::string& name) const { return (m_root / name).string(); }

    std::set<std::string> names() const {
        std::set<std::string> result;
        for (const auto& entry : fs::directory_iterator(m_root)) {
            result.insert(entry.path().filename().string());
        }
        return result;
    }

  private:
    fs::path m_root;
};

void writeFile(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    // An ASSERT in a void helper only returns from the helper; the failure is still recorded for
    // the calling test.
    ASSERT_TRUE(out.good()) << path;
}

std::string readFile(const std::string& path) {
    // Binary mode keeps CR, NUL and high bytes exact, so the comparisons are byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class IniFileTest : public testing::Test {
  protected:
    TempDir dir;
    // Members are initialised in declaration order, so dir exists before its path is taken here.
    std::string settings = dir.path("qm47.ini");
};

// ---- Reading ----

struct ReadCase {
    std::string name;
    std::string contents;
    std::string expected;  // "<default>" when the key is not found
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class IniRead : public IniFileTest, public testing::WithParamInterface<ReadCase> {};

// Each row writes its text as the whole file, then reads Port from section Settings with
// "<default>" as the fallback.
TEST_P(IniRead, FindsTheFirstMatchingValue) {
    writeFile(settings, GetParam().contents);
    EXPECT_EQ(tk::TIniFile(settings).readString("Settings", "Port", "<default>"),
              GetParam().expected);
}

// Blanks are trimmed around names and values but tabs only around names, and one matching pair of
// quotes is removed after trimming. For example, in "Port= 'y'\t" the trailing tab survives the
// trim, so the value does not end with a quote and both quotes stay; in "\"\"z\"\"" only the outer
// pair goes, leaving "\"z\"".
INSTANTIATE_TEST_SUITE_P(
    Rows, IniRead,
    testing::ValuesIn(std::vector<ReadCase>{
        {"Plain", "[Settings]\nPort=80\n", "80"},
        {"NamesIgnoreCase", "[sETTINGS]\nport=81\n", "81"},
        {"BlanksAroundNamesAndValue", "  [ Settings ]\n  Port  =   82  \n", "82"},
        {"TabsAroundNamesIgnored", "\t[\tSettings\t]\n\tPort\t=83\n", "83"},
        {"TabsAroundValueKept", "[Settings]\nPort=\t83\t\n", "\t83\t"},
        {"TabKeepsQuotesFromEnclosing", "[Settings]\nPort= 'y'\t\n", "'y'\t"},
        {"InnerBlanksKept", "[Settings]\nPort= a  b \n", "a  b"},
        {"DoubleQuotesRemoved", "[Settings]\nPort=\" x \"\n", " x "},
        {"SingleQuotesRemoved", "[Settings]\nPort='y'\n", "y"},
        {"QuotesAfterTrimming", "[Settings]\nPort=  'y'  \n", "y"},
        {"OnlyOnePairRemoved", "[Settings]\nPort=\"\"z\"\"\n", "\"z\""},
        {"MismatchedQuotesKept", "[Settings]\nPort=\"z'\n", "\"z'"},
        {"LoneQuoteKept", "[Settings]\nPort=\"\n", "\""},
        {"EmptyQuotes", "[Settings]\nPort=''\n", ""},
        {"EmptyValueIsFound", "[Settings]\nPort=\n", ""},
        {"ValueKeepsLaterEquals", "[Settings]\nPort=a=b\n", "a=b"},
        {"Crlf", "[Settings]\r\nPort=84\r\n", "84"},
        {"NoFinalLineEnd", "[Settings]\nPort=85", "85"},
        {"ByteOrderMark", "\xEF\xBB\xBF[Settings]\nPort=86\n", "86"},
        {"FirstKeyWins", "[Settings]\nPort=1\nPORT=2\n", "1"},
        {"FirstSectionWins", "[Settings]\nPort=1\n[settings]\nPort=2\n", "1"},
        {"LongerKeyIsAnotherKey", "[Settings]\nPorts=1\nPort Number=2\nPort=3\n", "3"},
        {"KeyOfAnotherSection", "[Other]\nPort=1\n[Settings]\nA=1\n", "<default>"},
        {"KeyBeforeAnySection", "Port=1\n[Settings]\nA=1\n", "<default>"},
        {"CommentedOut", "[Settings]\n;Port=1\n  ; Port=2\n", "<default>"},
        {"SectionMissing", "[Other]\nA=1\n", "<default>"},
        {"EmptyFile", "", "<default>"},
        {"GarbageAndBinaryBytes",
         "\0\xff\xfe junk\n==\n[\n]]\n[Settings]\n\x01\x02=\x03\0\nno equals sign\n"
         "=orphan\n\r\r\nPort=87\n"s,
         "87"},
    }),
    [](const auto& info) { return info.param.name; });

// Unquoting comes before the cut: the quoted row stores 1023 a's plus "b" (1024 characters) inside
// quotes, which unquote to 1024 and are then cut to the 1023 a's.
TEST_F(IniFileTest, ValueIsCutAfter1023Characters) {
    const std::string exact(1023, 'a');
    const struct {
        const char* name;
        std::string stored;
        std::string expected;
    } rows[] = {
        {"exactly 1023", exact, exact},
        {"longer", exact + "bcd", exact},
        {"quoted, cut after unquoting", "\"" + exact + "b\"", exact},
        {"one megabyte", std::string(1 << 20, 'c'), std::string(1023, 'c')},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(settings, "[Settings]\nPort=" + row.stored + "\n");
        EXPECT_EQ(tk::TIniFile(settings).readString("Settings", "Port", ""), row.expected);
    }
}

// Megabyte-long lines of 0xA5 bytes sit before the section, between the header and the key, and
// after the key without a final line end; none of them may hide Port=88.
TEST_F(IniFileTest, MegabyteLinesAroundTheKeyDoNotHideIt) {
    const std::string junk(1 << 20, '\xA5');
    writeFile(settings, junk + "\n[Settings]\n" + junk + "\nPort=88\n" + junk);
    EXPECT_EQ(tk::TIniFile(settings).readString("Settings", "Port", ""), "88");
}

TEST_F(IniFileTest, MissingOrUnreadableFileGivesTheDefault) {
    EXPECT_EQ(tk::TIniFile(settings).readString("Settings", "Port", "80"), "80");
    // A path naming the folder itself must also give the default rather than fail.
    EXPECT_EQ(tk::TIniFile(dir.path("")).readString("Settings", "Port", "80"), "80");  // a folder
    EXPECT_EQ(tk::TIniFile(settings).readInteger("Settings", "HexOut", 1), 1);
    // Reading a missing file must leave it missing.
    EXPECT_FALSE(fs::exists(settings)) << "reading must not create the file";
}

// One object sees both writes, so its values are not kept from construction.
TEST_F(IniFileTest, ReadsTheFileAtEachCall) {
    const tk::TIniFile ini(settings);
    writeFile(settings, "[Settings]\nPort=1\n");
    EXPECT_EQ(ini.readString("Settings", "Port", ""), "1");
    writeFile(settings, "[Settings]\nPort=2\n");
    EXPECT_EQ(ini.readString("Settings", "Port", ""), "2");
}

// readInteger reads the value as readString would, then parses it. "  0x10  " is trimmed to 0x10
// and gives 16; "'0'" is unquoted to 0. "\t0" and "0\t" keep their tab and give the default.
// 2147483648 does not fit in int32_t and also gives -5, while "$000000000" reads as hex zero.
TEST_F(IniFileTest, ReadIntegerUsesTheCleanedValue) {
    writeFile(settings,
              "[Settings]\nZero=0\nDollarZero=$0\nZeroXZero=0x0\nOne=1\nTwo=2\nMinusOne=-1\n"
              "ZeroXOne=0x1\nLetters=abc\nZeroX=0x\nEmpty=\nSpaced=  0x10  \nQuoted='0'\n"
              "Big=2147483648\nTabBefore=\t0\nTabAfter=0\t\nNineZeros=$000000000\n");
    const struct {
        const char* key;
        std::int32_t expected;
    } rows[] = {
        {"Zero", 0},      {"DollarZero", 0}, {"ZeroXZero", 0}, {"One", 1},     {"Two", 2},
        {"MinusOne", -1}, {"ZeroXOne", 1},   {"Letters", -5},  {"ZeroX", -5},  {"Empty", -5},
        {"Spaced", 16},   {"Quoted", 0},     {"Big", -5},      {"Absent", -5}, {"TabBefore", -5},
        {"TabAfter", -5}, {"NineZeros", 0},
    };
    const tk::TIniFile ini(settings);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(ini.readInteger("Settings", row.key, -5), row.expected);
    }
}

// ---- Writing ----

struct WriteCase {
    std::string name;
    std::optional<std::string> before;  // nullopt: no file yet
    std::string key;
    std::string value;
    std::string after;
};

void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class IniWrite : public IniFileTest, public testing::WithParamInterface<WriteCase> {};

// After the write the file must equal row.after exactly, and the folder must hold only qm47.ini.
TEST_P(IniWrite, SetsOneLineAndKeepsTheRest) {
    const auto& row = GetParam();
    if (row.before)
        writeFile(settings, *row.before);
    tk::TIniFile(settings).writeString("Settings", row.key, row.value);
    EXPECT_EQ(readFile(settings), row.after);
    EXPECT_EQ(dir.names(), std::set<std::string>{"qm47.ini"}) << "temporary file left behind";
}

const std::string kBinaryLine = "\0\xff\x01 stays\xfe"s;

// A replaced line is written as key=value with the key spelled as passed, so "  port = old "
// becomes "Port=new" and a "port" write gives "port=9". A new key goes after the section's last
// non-blank line and uses the file's line ending. A value is cut at its first line break, so
// "81\n[Settings]\nHexOut=1" stores only 81.
INSTANTIATE_TEST_SUITE_P(
    Rows, IniWrite,
    testing::ValuesIn(std::vector<WriteCase>{
        {"ReplacesTheKeyLine",
         "; head\n[Other]\nPort=1\n\n[Settings]\n  port = old \nHexOut=0\n\n[Tail]\nX=y", "Port",
         "new", "; head\n[Other]\nPort=1\n\n[Settings]\nPort=new\nHexOut=0\n\n[Tail]\nX=y"},
        {"KeepsCrlf", "[Settings]\r\nPort=1\r\nHexOut=0\r\n", "Port", "2",
         "[Settings]\r\nPort=2\r\nHexOut=0\r\n"},
        {"ReplacesOnlyTheFirstOccurrence", "[Settings]\nPort=1\nPort=2\n[SETTINGS]\nPort=3\n",
         "port", "9", "[Settings]\nport=9\nPort=2\n[SETTINGS]\nPort=3\n"},
        {"KeepsBinaryLines", "[Settings]\n" + kBinaryLine + "\nPort=1\n" + kBinaryLine, "Port", "2",
         "[Settings]\n" + kBinaryLine + "\nPort=2\n" + kBinaryLine},
        {"AddsKeyAfterTheSectionsLastLine", "[Settings]\nPort=1\n\n[Other]\nA=1\n", "HexOut", "1",
         "[Settings]\nPort=1\nHexOut=1\n\n[Other]\nA=1\n"},
        {"AddsKeyWithCrlf", "[Settings]\r\nPort=1\r\n\r\n[Other]\r\n", "HexOut", "1",
         "[Settings]\r\nPort=1\r\nHexOut=1\r\n\r\n[Other]\r\n"},
        {"AddsKeyAfterCommentNotForIt", "[Settings]\n;Port=1\n", "Port", "2",
         "[Settings]\n;Port=1\nPort=2\n"},
        {"AddsKeyBesideSameKeyOfOtherSection", "[Other]\nPort=1\n[Settings]\nA=1\n", "Port", "2",
         "[Other]\nPort=1\n[Settings]\nA=1\nPort=2\n"},
        {"AddsKeyToEmptySection", "[Settings]\n", "HexOut", "1", "[Settings]\nHexOut=1\n"},
        {"AddsKeyAfterLastLineWithoutEnding", "[Settings]\nPort=1", "HexOut", "1",
         "[Settings]\nPort=1\nHexOut=1\n"},
        {"AddsSection", "[Other]\nA=1\n", "Port", "80", "[Other]\nA=1\n[Settings]\nPort=80\n"},
        {"AddsSectionAfterLastLineWithoutEnding", "[Other]\nA=1", "Port", "80",
         "[Other]\nA=1\n[Settings]\nPort=80\n"},
        {"LastLineEndingInABareCrKeepsIt", "[Other]\nA=1\n[Settings\r", "Port", "80",
         "[Other]\nA=1\n[Settings\r\r\n[Settings]\nPort=80\n"},
        {"AddsSectionWithCrlf", "[Other]\r\nA=1\r\n", "Port", "80",
         "[Other]\r\nA=1\r\n[Settings]\r\nPort=80\r\n"},
        {"FillsEmptyFile", "", "Port", "80", "[Settings]\nPort=80\n"},
        {"CreatesFile", std::nullopt, "Port", "80", "[Settings]\nPort=80\n"},
        {"WritesValueUnchanged", "[Settings]\nPort=1\n", "Port", " '8080' ",
         "[Settings]\nPort= '8080' \n"},
        {"LineBreakCannotAddLines", "[Settings]\nPort=1\nHexOut=0\n", "Port",
         "81\n[Settings]\nHexOut=1", "[Settings]\nPort=81\nHexOut=0\n"},
    }),
    [](const auto& info) { return info.param.name; });

// In the first round each write appends to the file it creates; in the second each one replaces
// its own line in place. Both rounds must leave the same text, readable with lower-case names.
TEST_F(IniFileTest, SettingsWrittenInOrderIntoANewFile) {
    tk::TIniFile ini(settings);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "new file" : "rewritten");
        ini.writeString("Settings", "IPAddress", "192.168.0.25");
        ini.writeString("Settings", "Port", "80");
        ini.writeString("Settings", "FilterEcho", "1");
        ini.writeString("Settings", "HexOut", "1");
        EXPECT_EQ(readFile(settings),
                  "[Settings]\nIPAddress=192.168.0.25\nPort=80\nFilterEcho=1\nHexOut=1\n");
        EXPECT_EQ(ini.readString("settings", "ipaddress", ""), "192.168.0.25");
        EXPECT_EQ(dir.names(), std::set<std::string>{"qm47.ini"});
    }
}

struct RefusedCase {
    std::string name;
    std::function<std::string(const TempDir&)> prepare;  // returns the path to write
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

// This fixture has no folder of its own; each row's prepare builds what it needs in a local
// TempDir.
class IniWriteRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(IniWriteRefused, ThrowsAndLeavesEverythingAsItWas) {
    TempDir dir;
    const auto path = GetParam().prepare(dir);
    const auto namesBefore = dir.names();
    // Contents and listing are taken before the write so the test can show that a refused write
    // changed neither.
    const auto contentsBefore = readFile(path);
    try {
        tk::TIniFile(path).writeString("Settings", "Port", "2");
        ADD_FAILURE() << "write succeeded";
    } catch (const tk::Error& e) {
        EXPECT_STREQ(e.what(), ("Unable to write to " + path).c_str());
    }
    EXPECT_EQ(readFile(path), contentsBefore);
    // An unchanged listing shows that no file was left behind by the failed attempt.
    EXPECT_EQ(dir.names(), namesBefore);
}

std::string settingsFileWithMode(const TempDir& dir, mode_t mode) {
    auto path = dir.path("qm47.ini");
    writeFile(path, "[Settings]\nPort=1\n");
    // EXPECT rather than ASSERT, so the path is returned even when chmod fails.
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
}

// The rows cover a read-only file (0444 and 0555), a parent that is a regular file, a path that is
// a folder, and a read-only folder, both with an existing writable file and with no file yet.
INSTANTIATE_TEST_SUITE_P(
    Rows, IniWriteRefused,
    testing::ValuesIn(std::vector<RefusedCase>{
        {"ReadOnlyFile", [](const TempDir& d) { return settingsFileWithMode(d, 0444); }},
        {"NoWriteBitAtAll", [](const TempDir& d) { return settingsFileWithMode(d, 0555); }},
        {"ParentIsARegularFile",
         [](const TempDir& d) {
             writeFile(d.path("plain"), "not a folder");
             return d.path("plain") + "/qm47.ini";
         }},
        {"PathIsAFolder",
         [](const TempDir& d) {
             fs::create_directory(d.path("qm47.ini"));
             return d.path("qm47.ini");
         }},
        {"WritableFileInReadOnlyFolder",
         [](const TempDir& d) {
             auto path = settingsFileWithMode(d, 0644);
             // The folder is made read-only only after the file is written in it; TempDir's
             // destructor adds the owner bits back so the folder can still be removed.
             EXPECT_EQ(::chmod(d.path("").c_str(), 0555), 0);
             return path;
         }},
        {"NewFileInReadOnlyFolder",
         [](const TempDir& d) {
             EXPECT_EQ(::chmod(d.path("").c_str(), 0555), 0);
             return d.path("qm47.ini");
         }},
    }),
    [](const auto& info) { return info.param.name; });

}  // namespace

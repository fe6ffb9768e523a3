// Usage errors: exit status 2, one line that says what is wrong, and nothing sent.
#include <gtest/gtest.h>

#include <regex>

#include "ctl_fixture.h"
#include "qm47_version.h"

namespace {

using namespace std::chrono_literals;
using ctltest::CtlSimTest;
using ctltest::runCtl;

constexpr const char* kAddress = "{address}";  // stands for the simulator's ADDRESS:PORT
// Stands for a path below a plain file (qm47ctl itself): no file can be made there (ENOTDIR).
constexpr const char* kBelowAFile = "{below-a-file}";

// One refused command line and a regex that standard error's first line must match in full.
struct UsageCase {
    const char* name;
    friend void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }
    std::vector<std::string> args;
    std::string err;  // standard error's first line, a regex
};

class CtlUsageTest : public CtlSimTest, public ::testing::WithParamInterface<UsageCase> {};

// The simulator runs first, so a command line that wrongly connected would show in its log.
TEST_P(CtlUsageTest, ExitsWithStatusTwoAndSendsNothing) {
    const UsageCase& c = GetParam();
    startSim({});
    std::vector<std::string> args;
    for (const auto& arg : c.args) {
        // kBelowAFile becomes a path under the qm47ctl binary; since that binary is a plain file,
        // opening it fails with ENOTDIR.
        args.push_back(arg == kAddress      ? address()
                       : arg == kBelowAFile ? ctltest::ctlPath() + "/s.cap"
                                            : arg);
    }
    const auto run = runCtl(args);
    EXPECT_EQ(run.exit, 2);
    // A usage error prints nothing on standard output; everything goes to standard error.
    EXPECT_TRUE(run.out.empty());
    ASSERT_FALSE(run.err.empty());
    EXPECT_TRUE(std::regex_match(run.err.front(), std::regex(c.err))) << run.err.front();
    // Command lines starting with --json may print more than one line on standard error. That
    // includes options_but_no_address, which has no address yet still starts with --json.
    if (!c.args.empty() && c.args[0] != "--json") {
        EXPECT_EQ(run.err.size(), 1u) << "an error is one line";
    }

    // The simulator takes connections in order: a later one that is the first it sees proves
    // the refused command line made none.
    ASSERT_EQ(runCtl({address(), "ayt"}).exit, 0);
    // The simulator's log reaches us on its own time: its last line about that connection first.
    ASSERT_TRUE(sim.waitForLine("connection closed"));
    const auto log = sim.lines();
    // Counted over the whole log: exactly one accepted connection, the later ayt, shows the
    // refused run never connected.
    const auto accepted = std::count_if(log.begin(), log.end(), [](const std::string& line) {
        return line.starts_with("connection accepted");
    });
    EXPECT_EQ(accepted, 1);
    // One "rx " line means the controller received only the ayt's bytes; the refused line sent
    // nothing.
    EXPECT_EQ(sim.count("rx "), 1u) << "only the later ayt";
}

// Dots in the expected text are escaped because it is a regex. The whole command line is checked
// before anything is sent: the bad --hex after a good read still sends nothing, and in "ff fa 2c
// 3" the lone '3' is character 10. A 40000-byte word is quoted by its first 64 bytes and its size.
INSTANTIATE_TEST_SUITE_P(
    Ctl, CtlUsageTest,
    ::testing::ValuesIn(std::vector<UsageCase>{
        {"no_address", {}, "Usage: qm47ctl .*"},
        {"options_but_no_address", {"--json", "--timeout", "100"}, "Usage: qm47ctl .*"},
        {"no_command", {kAddress}, "qm47ctl: no command after '127\\.0\\.0\\.1:\\d+'"},
        {"address_without_port", {"127.0.0.1", "read"}, "qm47ctl: bad address '127\\.0\\.0\\.1'.*"},
        // inet_aton would read 0127 as octal 87, and a resolver 0x7f.1 as 127.0.0.1: refused
        // rather than guessed.
        {"leading_zero_in_address", {"0127.0.0.1:5000", "read"}, "qm47ctl: bad address .*"},
        {"hex_address", {"0x7f.1:5000", "read"}, "qm47ctl: bad address .*"},
        {"short_address", {"127.1:5000", "read"}, "qm47ctl: bad address .*"},
        {"blank_before_address", {" 127.0.0.1:5000", "read"}, "qm47ctl: bad address .*"},
        {"signed_port", {"127.0.0.1:+5000", "read"}, "qm47ctl: bad address .*"},
        {"port_zero", {"127.0.0.1:0", "read"}, "qm47ctl: bad address .*"},
        {"port_out_of_range", {"127.0.0.1:65536", "read"}, "qm47ctl: bad address .*"},
        {"field_out_of_range", {"127.0.0.256:5000", "read"}, "qm47ctl: bad address .*"},
        {"ipv6_without_brackets", {"::1:5000", "read"}, "qm47ctl: bad address .*"},
        {"ipv6_without_port", {"[::1]", "read"}, "qm47ctl: bad address .*"},
        {"name_with_underscore", {"bad_name:5000", "read"}, "qm47ctl: bad address .*"},
        {"option_after_the_end_of_options", {"--", "-V", "read"}, "qm47ctl: bad address '-V'.*"},
        {"unknown_short_option", {"-x", kAddress, "read"}, "qm47ctl: unknown option '-x'"},
        {"duration_without_a_number",
         {"-t", "ms", kAddress, "read"},
         "qm47ctl: bad -t 'ms': a duration .*"},
        {"bare_fraction_of_a_millisecond",
         {"--timeout", "1.5", kAddress, "read"},
         "qm47ctl: bad --timeout '1\\.5': .*"},
        {"send_file_missing",
         {kAddress, "send", "--file", "/nonexistent/qm47"},
         "qm47ctl: send: cannot read '/nonexistent/qm47': No such file or directory"},
        {"capture_below_a_plain_file",
         {"--capture", kBelowAFile, kAddress, "write", "1"},
         "qm47ctl: --capture: cannot open '.*/qm47ctl/s\\.cap': Not a directory"},
        {"capture_twice",
         {"--capture", "a.cap", kAddress, "read", "--capture", "b.cap"},
         "qm47ctl: --capture given twice: .*"},
        {"capture_in_a_check_run",
         {"run", "--capture", "a.cap", "loop.check", "--target", kAddress},
         "qm47ctl: run takes no --capture: .*"},
        {"json_error_is_json",
         {"--json", kAddress, "write", "256"},
         R"(\{"error":"bad mask '256': .*","status":2\})"},
        {"mask_too_big", {kAddress, "write", "256"}, "qm47ctl: bad mask '256': .*"},
        {"mask_with_sign", {kAddress, "write", "-1"}, "qm47ctl: bad mask '-1': .*"},
        {"mask_binary_digit", {kAddress, "write", "0b102"}, "qm47ctl: bad mask '0b102': .*"},
        {"mask_missing", {kAddress, "write"}, "qm47ctl: write needs a MASK or --on LIST"},
        {"output_number_too_big",
         {kAddress, "write", "--on", "0,8"},
         "qm47ctl: bad output list '0,8': .*"},
        {"output_list_with_blank", {kAddress, "write", "--on", "0, 3"}, "qm47ctl: bad output .*"},
        {"malformed_hex_after_a_good_command",
         {kAddress, "read", "send", "--hex", "ff fa 2c 3"},
         "qm47ctl: send --hex: position 10: '3' has no second hex digit.*"},
        {"hex_digit_where_a_separator_belongs",
         {kAddress, "send", "--hex", "ff0fa"},
         "qm47ctl: send --hex: position 3: '0' stands where a separator belongs.*"},
        {"hex_two_separators",
         {kAddress, "send", "--hex", "ff  fa"},
         "qm47ctl: send --hex: position 4: a blank is not a hex digit.*exactly one character"},
        {"hex_empty", {kAddress, "send", "--hex", "  "}, "qm47ctl: send --hex: no hex digits.*"},
        {"send_without_text",
         {kAddress, "send", "--hex"},
         "qm47ctl: send needs a TEXT, - or --file FILE"},
        {"unknown_command", {kAddress, "read", "blink"}, "qm47ctl: unknown command 'blink'"},
        {"unknown_option_of_a_command",
         {kAddress, "read", "--fast"},
         "qm47ctl: unknown option '--fast' for read"},
        {"unknown_global_option", {"--fast", kAddress, "read"}, "qm47ctl: unknown option '--fast'"},
        {"timeout_zero", {"--timeout", "0", kAddress, "read"}, "qm47ctl: bad --timeout '0': .*"},
        {"timeout_without_value", {kAddress, "read", "--timeout"}, "qm47ctl: --timeout needs .*"},
        {"input_state_not_on_or_off",
         {kAddress, "wait-input", "3", "lit"},
         "qm47ctl: bad input state 'lit': on or off"},
        {"input_number_too_big",
         {kAddress, "wait-input", "8", "on"},
         "qm47ctl: bad input number '8': 0 to 7"},
        {"listen_seconds_zero",
         {kAddress, "listen", "--seconds", "0"},
         "qm47ctl: bad --seconds '0': .*"},
        {"watch_count_zero", {kAddress, "watch", "--count", "0"}, "qm47ctl: bad --count '0': .*"},
        // A long word is quoted by its start and its size, not echoed whole.
        {"long_word_shown_by_its_start",
         {kAddress, "write", std::string(40000, '9')},
         "qm47ctl: bad mask '9{64}\\.\\.\\.' \\(40000 bytes\\): .*"},
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CtlInfoTest, HelpDocumentsEveryCommandWithAnExample) {
    const auto run = runCtl({"--help"});
    ASSERT_EQ(run.exit, 0);
    std::string text;
    for (const auto& line : run.out) {
        text += line + "\n";
    }
    for (const char* command :
         {"ayt", "write", "read", "watch", "wait-input", "send", "pattern", "listen"}) {
        EXPECT_NE(text.find(std::string("  $ qm47ctl ") + "127.0.0.1:5000 " + command),
                  std::string::npos)
            << "no example for " << command;
    }
}

// Both spellings must print exactly one line. "qm47ctl " QM47_VERSION is literal concatenation, so
// the macro must expand to a string literal.
TEST(CtlInfoTest, VersionIsTheProjectVersion) {
    for (const char* option : {"--version", "-V"}) {
        const auto run = runCtl({option});
        ASSERT_EQ(run.exit, 0) << option;
        EXPECT_EQ(run.out, std::vector<std::string>{"qm47ctl " QM47_VERSION}) << option;
    }
}

}  // namespace

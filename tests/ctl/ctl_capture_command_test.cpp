// qm47ctl capture FILE...: capture files read back as the event list, input changes, CSV, JSON
// lines and VCD; broken and foreign files as FILE:LINE and exit 2, a cut-off last line as a
// warning.
#include <gtest/gtest.h>

#include <regex>

#include "ctl_fixture.h"
#include "protocol/capture_line.h"
#include "protocol/frames.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using ctltest::runCtl;
using protocol::CaptureDirection;
using testsupport::TempDir;

// 2026-12-12T12:00:01.234000Z
constexpr std::int64_t kNoon = 1'797'076'801'234'000;
// Capture times are in microseconds, so a second is a million of them.
constexpr std::int64_t kSecond = 1'000'000;

// Each test gets a fresh capture file in its own temporary directory, written by SetUp.
class CaptureCommand : public testing::Test {
  protected:
    void SetUp() override {
        // The capture header comes first; a file lacking it is reported as foreign.
        std::string text(protocol::kCaptureHeader);
        // at is an offset from kNoon in microseconds.
        auto add = [&](std::int64_t at, CaptureDirection direction, const std::string& bytes) {
            protocol::appendCaptureLine(text, kNoon + at, direction, bytes);
        };
        add(0, CaptureDirection::event, "connected to 127.0.0.1:4000");
        // 0x09 sets bits 0 and 3, which the event list shows as "0 and 3 on".
        add(1000, CaptureDirection::sent, protocol::writeOutputsFrame(0x09));
        // Four reads at 1 s, 1.25 s, 1.5 s and 1.75 s, each answered 500 µs later; the first three
        // answers are 0xFF and the last is 0xF7. In the expected output a cleared bit counts as
        // on, so 0xFF is "none on" and 0xF7 turns input 3 on.
        for (int i = 0; i < 4; ++i) {
            add(kSecond + i * 250'000, CaptureDirection::sent,
                std::string(protocol::kReadInputsRequest));
            add(kSecond + i * 250'000 + 500, CaptureDirection::received,
                protocol::inputReportFrame(i < 3 ? 0xFF : 0xF7));
        }
        // Quotes, a comma and CR LF in a text answer exercise escaping in every format.
        add(3 * kSecond, CaptureDirection::received, "hi, \"you\"\r\n");
        add(4 * kSecond, CaptureDirection::event, "closed by the controller");
        session = dir.file("session.txt");
        TempDir::write(session, text);
    }

    // UTC keeps the printed wall times at 12:00 whatever the host's zone.
    testsupport::ScopedEnv utc{"TZ", "UTC"};
    TempDir dir;
    std::string session;
};

// The three identical 0xFF reports collapse into one line with their count and time span.
TEST_F(CaptureCommand, EventsAndInputChangesInWords) {
    const auto events = runCtl({"capture", session});
    ASSERT_EQ(events.exit, 0);
    EXPECT_TRUE(events.err.empty());
    EXPECT_EQ(events.out, (std::vector<std::string>{
                              "12:00:01.234 connected to 127.0.0.1:4000",
                              "12:00:01.235 outputs 0x09 (0 and 3 on)",
                              "12:00:02.234 inputs 0xFF (none on); report 0xFF, 3 times, "
                              "12:00:02.234–12:00:02.734",
                              "12:00:02.984 input 3 off → on",
                              "12:00:04.234 text: hi, \"you\"",
                              "12:00:05.234 closed by the controller",
                          }));
    const auto inputs = runCtl({"capture", "--inputs", session});
    ASSERT_EQ(inputs.exit, 0);
    EXPECT_EQ(inputs.out, (std::vector<std::string>{
                              "12:00:02.234 inputs 0xFF (none on); report 0xFF, 3 times, "
                              "12:00:02.234–12:00:02.734",
                              "12:00:02.984 input 3 off → on",
                          }));
}

TEST_F(CaptureCommand, CsvJsonAndVcd) {
    const auto csv = runCtl({"capture", "--csv", session});
    ASSERT_EQ(csv.exit, 0);
    // One header row plus six events: the three identical reports count as one.
    ASSERT_EQ(csv.out.size(), 7u);
    EXPECT_EQ(csv.out[0],
              "time,event,inputs,inputs_on,outputs,outputs_on,session,reports,until,words");
    // The 0xF7 report: input 3 is on, the outputs keep their last written 0x09, and a single
    // report ends where it starts.
    EXPECT_EQ(csv.out[4],
              "2026-12-12T12:00:02.984500Z,report,0xF7,3,0x09,0 3,connected,1,"
              "2026-12-12T12:00:02.984500Z,");
    // The text row quotes its field and doubles its quotes, shows CR LF as ␍␊, and leaves the
    // report columns empty.
    EXPECT_EQ(csv.out[5],
              "2026-12-12T12:00:04.234000Z,text,0xF7,3,0x09,0 3,connected,,,\"hi, \"\"you\"\"␍␊\"");

    const auto json = runCtl({"capture", "--json", session});
    ASSERT_EQ(json.exit, 0);
    ASSERT_EQ(json.out.size(), 6u);
    for (const std::string& line : json.out) {
        EXPECT_TRUE(
            std::regex_match(line, std::regex(R"(\{"time":"[-0-9T:.]+Z","event":"[a-z-]+".*\})")))
            << line;
    }
    // The JSON list has no header, so the same report sits at index 3.
    EXPECT_EQ(json.out[3],
              "{\"time\":\"2026-12-12T12:00:02.984500Z\",\"event\":\"report\","
              "\"inputs\":\"0xF7\",\"inputs_on\":[3],\"outputs\":\"0x09\","
              "\"outputs_on\":[0,3],\"session\":\"connected\",\"reports\":1,"
              "\"until\":\"2026-12-12T12:00:02.984500Z\"}");
    EXPECT_EQ(json.out[4].substr(json.out[4].find("\"words\"")),
              "\"words\":\"hi, \\\"you\\\"\\r\\n\"}");

    const auto vcd = runCtl({"capture", "--vcd", session});
    ASSERT_EQ(vcd.exit, 0);
    ASSERT_FALSE(vcd.out.empty());
    // The first line dates the capture from its first entry.
    EXPECT_EQ(vcd.out[0], "$date 2026-12-12T12:00:01.234000Z $end");
    EXPECT_NE(std::find(vcd.out.begin(), vcd.out.end(), "$timescale 1 us $end"), vcd.out.end());
    // Input 3 goes on 1.7505 s after the start.
    const auto at = std::find(vcd.out.begin(), vcd.out.end(), "#1750500");
    ASSERT_NE(at, vcd.out.end());
    // The change line right after that timestamp sets the signal to 1.
    EXPECT_EQ(at[1], "1$");
}

TEST_F(CaptureCommand, BrokenForeignAndCutOffFiles) {
    const std::string good = TempDir::read(session);
    // A "junk" line goes in after the first newline at or past byte 200, between two good lines.
    TempDir::write(dir.file("broken.txt"), good.substr(0, good.find('\n', 200) + 1) + "junk\n" +
                                               good.substr(good.find('\n', 200) + 1));
    TempDir::write(dir.file("foreign.csv"), "time,event\n");
    // Dropping the last ten bytes takes the final newline with them and cuts off the closing
    // event's line.
    TempDir::write(dir.file("cut.txt"), good.substr(0, good.size() - 10));
    struct Row {
        const char* name;
        std::vector<std::string> args;
        int exit;
        std::string err;  // a regex for the first line on standard error
        // Whether anything reached standard output.
        bool printed;
    };
    // The first row reads a good file before the broken one and still prints nothing, so a broken
    // line anywhere stops all output.
    const Row rows[] = {
        {"a broken line",
         {"capture", session, dir.file("broken.txt")},
         2,
         "qm47ctl: .*/broken.txt:[0-9]+: not a capture line",
         false},
        {"a foreign file",
         {"capture", "--vcd", dir.file("foreign.csv")},
         2,
         "qm47ctl: .*/foreign.csv:1: not a qm47 capture file .*",
         false},
        {"a missing file",
         {"capture", dir.file("none.txt")},
         2,
         "qm47ctl: .*/none.txt: No such file or directory",
         false},
        {"a folder", {"capture", dir.path()}, 2, "qm47ctl: .*: Is a directory", false},
        {"no file", {"capture", "--csv"}, 2, "qm47ctl: capture: which file\\?.*", false},
        {"an unknown option",
         {"capture", "--xml", session},
         2,
         "qm47ctl: capture: unknown option '--xml'.*",
         false},
        {"a cut-off last line",
         {"capture", dir.file("cut.txt")},
         0,
         "qm47ctl: warning: .*/cut.txt:13: the last line is cut off, skipped",
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto run = runCtl(row.args);
        EXPECT_EQ(run.exit, row.exit);
        // Every row writes at least one line on standard error, the cut-off warning included.
        ASSERT_FALSE(run.err.empty());
        EXPECT_TRUE(std::regex_match(run.err.front(), std::regex(row.err))) << run.err.front();
        EXPECT_EQ(!run.out.empty(), row.printed);
    }
}

}  // namespace

/*
 * Tests SessionEventReader, which turns timed capture records (bytes received, bytes sent, and
 * event words) into SessionEvent callbacks, and CaptureReader, which parses capture text back into
 * those records. Each scenario is run twice: its records are fed straight to the event reader, and
 * they are also written after kCaptureHeader with appendCaptureLine and parsed back; both runs
 * must give the same events. Further tests check that reports do not depend on chunk cuts, the
 * stale and live marks, and how the file reader handles broken, foreign and cut-off files fed in
 * blocks of different sizes.
 */
#include "protocol/session_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/capture_reader.h"
#include "tests/protocol/byte_strings.h"

namespace {

using protocol::CaptureDirection;
using protocol::SessionEvent;
using protocol::SessionEventKind;
using test_bytes::bytes;

// One record without its time; live and fromFile number the steps.
struct Step {
    CaptureDirection direction;
    std::string bytes;  // rx, tx: the bytes; --: the words
};

// Received bytes given as spelled hex pairs.
Step rx(std::string_view spelled) {
    return {CaptureDirection::received, bytes(spelled)};
}
// Received bytes given as the text itself, for readable text steps.
Step rxText(std::string text) {
    return {CaptureDirection::received, std::move(text)};
}
Step tx(std::string_view spelled) {
    return {CaptureDirection::sent, bytes(spelled)};
}
Step said(std::string words) {
    return {CaptureDirection::event, std::move(words)};
}

// "report 0x0F", "text AB", "start connected to h:1": short enough to compare as a list.
std::string told(const SessionEvent& event) {
    // The mask is written as two uppercase hex digits, the high nibble first: 0x0F gives "0x0F".
    // It is built for every kind, including kinds that print no mask.
    constexpr char kDigits[] = "0123456789ABCDEF";
    const std::string mask = {'0', 'x', kDigits[event.mask >> 4], kDigits[event.mask & 0x0F]};
    switch (event.kind) {
        case SessionEventKind::inputReport:
            return "report " + mask;
        case SessionEventKind::writeOutputs:
            return "outputs " + mask;
        case SessionEventKind::readRequest:
            return "read";
        case SessionEventKind::ayt:
            return "ayt";
        case SessionEventKind::text:
            return "text " + event.words;
        case SessionEventKind::sessionStart:
            return "start " + event.words;
        case SessionEventKind::sessionEnd:
            return "end " + event.words;
        case SessionEventKind::note:
            return "note " + event.words;
        case SessionEventKind::inputsStale:
            return "stale";
        case SessionEventKind::inputsLive:
            return "live";
    }
    // Reached only for a kind value that none of the cases above names.
    return "?";
}

std::vector<std::string> live(const std::vector<Step>& steps) {
    std::vector<std::string> events;
    protocol::SessionEventReader reader([&](const SessionEvent& e) { events.push_back(told(e)); });
    // Times start at 1,000,000 and go up by one per step, so every record has its own rising time.
    std::int64_t t = 1'000'000;
    for (const Step& step : steps) {
        reader.record({t++, step.direction, step.bytes});
    }
    return events;
}

// The same steps written as a capture file and read back through the file reader.
std::vector<std::string> fromFile(const std::vector<Step>& steps) {
    // The header comes first; a file without it is rejected, as the CaptureReader test shows.
    std::string text(protocol::kCaptureHeader);
    std::int64_t t = 1'000'000;
    for (const Step& step : steps) {
        protocol::appendCaptureLine(text, t++, step.direction, step.bytes);
    }
    std::vector<std::string> events;
    protocol::SessionEventReader reader([&](const SessionEvent& e) { events.push_back(told(e)); });
    protocol::CaptureReader file([&](const protocol::CaptureRecord& r) { reader.record(r); });
    // Both the feed and the finish must succeed; on failure the reader's error is printed.
    EXPECT_TRUE(file.feed(text) && file.finish()) << file.error();
    return events;
}

TEST(SessionEvents, CapturesBecomeEvents) {
    struct Row {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> expected;
    };
    const std::string connected = "connected to 127.0.0.1:4000";
    // The first words become a note, "connected to" starts a session, and the next words end it;
    // sent FF F6 is ayt, a sent write carries its mask, and a read request carries none. After an
    // end, further words are notes, and errors with no session open never end one.
    const Row rows[] = {
        {"a session: probe, switch, read, report, close",
         {said("connecting to 127.0.0.1:4000"), said(connected), tx("FF F6"),
          tx("FF FA 2C 33 09 FF F0"), tx("FF FA 2C 32 00 FF F0"), rx("FF FA 2C 96 F7 FF F0"),
          said("closed by the controller")},
         {"note connecting to 127.0.0.1:4000", "start " + connected, "ayt", "outputs 0x09", "read",
          "report 0xF7", "end closed by the controller"}},
        {"a report split over three chunks counts once, in the chunk with its mask",
         {said(connected), rx("FF FA 2C"), rx("96 0F"), rx("FF F0")},
         {"start " + connected, "report 0x0F"}},
        {"an echoed write-outputs frame is no report, an echoed read request neither",
         {said(connected), rx("FF FA 2C 33 05 FF F0 FF FA 2C 32 00 FF F0")},
         {"start " + connected}},
        {"a broken frame (IAC inside before the mask) is no report",
         {said(connected), rx("FF FA 2C FF F0 96 0F")},
         {"start " + connected, "text \x96\x0F"}},
        {"the lenient decoder's report: another option holding 2C 96",
         {said(connected), rx("FF FA 18 2C 96 55 FF F0 41")},
         {"start " + connected, "report 0x55", "text A"}},
        {"text between frames: one text event per chunk, bare NOPs left out",
         {said(connected), rx("48 FF FA 2C 96 01 FF F0 F1 69"), rxText("bye\r\n")},
         {"start " + connected, "report 0x01", "text Hi", "text bye\r\n"}},
        {"two reports in one subnegotiation",
         {said(connected), rx("FF FA 2C 96 01 2C 96 02 FF F0")},
         {"start " + connected, "report 0x01", "report 0x02"}},
        {"a session ending inside a report: the next session's first byte is no mask",
         {said(connected), rx("FF FA 2C 96"), said("disconnected"), said(connected), rx("41")},
         {"start " + connected, "end disconnected", "start " + connected, "text A"}},
        {"an error then the socket's close: one end, the second words a note",
         {said(connected), said("socket error 10054: connection reset by the controller"),
          said("connection closed")},
         {"start " + connected, "end socket error 10054: connection reset by the controller",
          "note connection closed"}},
        {"a failed attempt ends no session",
         {said("connecting to 10.0.0.1:1"), said("socket error 10061: connection refused")},
         {"note connecting to 10.0.0.1:1", "note socket error 10061: connection refused"}},
        {"frames in one send, an escaped IAC before a lookalike",
         {tx("FF FA 2C 32 00 FF F0 FF FA 2C 33 FF FF F0 FF FF F6 FF F6")},
         {"read", "outputs 0xFF", "ayt"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both paths must give the same list for each row.
        EXPECT_EQ(live(row.steps), row.expected);
        EXPECT_EQ(fromFile(row.steps), row.expected);
    }
}

// The reports a stream holds do not depend on where TCP cut it.
TEST(SessionEvents, ReportsDoNotDependOnChunkBoundaries) {
    // Holds three reports: one plain, one whose mask FF is doubled, and one whose mask equals the
    // F0 that ends a subnegotiation; text sits between the first two.
    const std::string stream =
        bytes("FF FA 2C 96 0F FF F0 41 FF FA 2C 96 FF FF F0 FF FA 2C 96 F0 FF F0");
    const std::vector<std::string> whole = {"report 0x0F", "report 0xFF", "report 0xF0"};
    // Every pair of cuts, empty pieces included, so each report is split at each of its bytes.
    for (std::size_t cut1 = 0; cut1 <= stream.size(); ++cut1) {
        for (std::size_t cut2 = cut1; cut2 <= stream.size(); ++cut2) {
            std::vector<std::string> reports;
            // A fresh reader for each pair of cuts, so no state leaks from one split to the next.
            protocol::SessionEventReader reader([&](const SessionEvent& e) {
                if (e.kind == SessionEventKind::inputReport) {
                    reports.push_back(told(e));
                }
            });
            reader.received(1, stream.substr(0, cut1));
            reader.received(2, stream.substr(cut1, cut2 - cut1));
            reader.received(3, stream.substr(cut2));
            ASSERT_EQ(reports, whole) << "cut at " << cut1 << " and " << cut2;
        }
    }
}

TEST(SessionEvents, TheWindowsStaleMarks) {
    std::vector<std::string> events;
    protocol::SessionEventReader reader([&](const SessionEvent& e) { events.push_back(told(e)); });
    // true gives stale, false gives live, each at its own time.
    reader.inputsStale(1, true);
    reader.inputsStale(2, false);
    EXPECT_EQ(events, (std::vector<std::string>{"stale", "live"}));
}

// One file to read: its text, the records it must give, and the error expected, or a warning.
struct FileCase {
    const char* name;
    std::string text;
    std::size_t records;
    std::string error;  // empty: read
    std::size_t line;   // of the error, or of the warning
    bool warned;
};

TEST(CaptureReader, BrokenForeignAndCutOffFiles) {
    const std::string header(protocol::kCaptureHeader);
    // Time 5 is written as .000005 after the second, as the "byte count" row below shows.
    const std::string good = protocol::captureLine(5, CaptureDirection::received, "ab");
    const std::string event = protocol::captureLine(6, CaptureDirection::event, "disconnected");
    const FileCase rows[] = {
        {"a whole file", header + good + event, 2, "", 0, false},
        {"only the header", header, 0, "", 0, false},
        {"a foreign file", "time,event\n1,2\n", 0, "not a qm47 capture file", 1, false},
        {"an empty file", "", 0, "empty", 1, false},
        {"a broken third line", header + good + "2026-12-12T14:02:11Z rx 1 41  |A|\n" + event, 1,
         "not a capture line", 3, false},
        {"a byte count that lies", header + "1970-01-01T00:00:00.000005Z rx 3 61 62  |ab|\n", 0,
         "not a capture line", 2, false},
        {"a last line cut off by a kill", header + good + event.substr(0, 20), 1, "", 3, true},
        {"a cut-off last line that would parse", header + good + event.substr(0, event.size() - 1),
         1, "", 3, true},
        {"a header cut off", header.substr(0, 10), 0, "not a qm47 capture file", 1, false},
        {"no line ends in a megabyte", header + std::string(1 << 21, 'x'), 0, "too long", 2, false},
    };
    for (const FileCase& row : rows) {
        SCOPED_TRACE(row.name);
        // Fed whole, and in blocks cut at awkward places: the same outcome.
        for (const std::size_t block : {row.text.size() + 1, std::size_t{1}, std::size_t{7}}) {
            // Byte-by-byte feeding is skipped for the 2 MiB row to keep the test short.
            if (block == 1 && row.text.size() > 4096) {
                continue;
            }
            std::size_t records = 0;
            protocol::CaptureReader reader([&](const protocol::CaptureRecord&) { ++records; });
            bool ok = true;
            // Feeding stops at the first failing block.
            for (std::size_t at = 0; ok && at < row.text.size(); at += block) {
                ok = reader.feed(std::string_view(row.text).substr(at, block));
            }
            // finish is called first so that it runs even after a failed feed; "ok &&
            // reader.finish()" would skip it then.
            ok = reader.finish() && ok;
            EXPECT_EQ(records, row.records);
            if (row.error.empty()) {
                EXPECT_TRUE(ok) << reader.error();
                EXPECT_EQ(!reader.warning().empty(), row.warned);
                // With no warning, warningLine must be 0, as the rows give.
                EXPECT_EQ(reader.warningLine(), row.line);
            } else {
                EXPECT_FALSE(ok);
                EXPECT_NE(reader.error().find(row.error), std::string::npos) << reader.error();
                EXPECT_EQ(reader.errorLine(), row.line);
            }
        }
    }
}

}  // namespace

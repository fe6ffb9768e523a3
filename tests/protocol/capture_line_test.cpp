/*
 * Tests the text form of a capture: captureLine renders one event as a single line, and
 * parseCaptureLine reads it back or refuses it. A line holds a microsecond UTC timestamp, a tag
 * rx, tx or --, a byte count and the bytes in hex. Data lines then show the bytes between bars,
 * with dots for the unprintable. Event lines carry words instead, with control bytes turned into
 * dots. The tests cover the round trip of every byte value and the refusal of cut and foreign
 * lines.
 */
#include "protocol/capture_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/protocol/byte_strings.h"

namespace {

using protocol::CaptureDirection;
using test_bytes::bytes;

// 2026-12-12T14:02:11.260118Z
constexpr std::int64_t kAfternoon = 1'797'084'131'260'118;

TEST(CaptureLine, OneLinePerEvent) {
    struct Row {
        const char* name;
        std::int64_t micros;
        CaptureDirection direction;
        std::string bytes;
        const char* expected;
    };
    // For "a|\0\r\n" the count is 5 and the hex lists all five bytes. The text part shows a, the
    // bar as itself and three dots, so a bar inside the data is kept as it is.
    const Row rows[] = {
        {"input report", kAfternoon, CaptureDirection::received, bytes("FF FA 2C 96 0F FF F0"),
         "2026-12-12T14:02:11.260118Z rx 7 ff fa 2c 96 0f ff f0  |..,....|\n"},
        {"probe sent", kAfternoon, CaptureDirection::sent, bytes("FF F6"),
         "2026-12-12T14:02:11.260118Z tx 2 ff f6  |..|\n"},
        {"text with NUL, CR LF and a bar", kAfternoon, CaptureDirection::received,
         std::string("a|\0\r\n", 5), "2026-12-12T14:02:11.260118Z rx 5 61 7c 00 0d 0a  |a|...|\n"},
        {"event words", kAfternoon, CaptureDirection::event, "closed by the controller",
         "2026-12-12T14:02:11.260118Z -- 0 closed by the controller\n"},
        {"control bytes in event words cannot break the line", kAfternoon, CaptureDirection::event,
         "connecting to 1.2.3.4\n\x1b[2J:80",
         "2026-12-12T14:02:11.260118Z -- 0 connecting to 1.2.3.4..[2J:80\n"},
        {"the epoch, zeros kept", 0, CaptureDirection::sent, "A",
         "1970-01-01T00:00:00.000000Z tx 1 41  |A|\n"},
        {"a leap day, one microsecond before midnight", 951'868'799'999'999, CaptureDirection::sent,
         "", "2000-02-29T23:59:59.999999Z tx 0  ||\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(protocol::captureLine(row.micros, row.direction, row.bytes), row.expected);
        // The expected text itself is parsed, so each row also tests reading.
        const auto back = protocol::parseCaptureLine(row.expected);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->unixMicros, row.micros);
        EXPECT_EQ(back->direction, row.direction);
        // Event words lose their control bytes to dots, so only data lines are checked for their
        // exact bytes.
        if (row.direction != CaptureDirection::event) {
            EXPECT_EQ(back->bytes, row.bytes);
        }
    }
}

// Every byte value survives the trip, so a capture read back is the session's exact bytes.
TEST(CaptureLine, EveryByteReadsBack) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    const std::string line = protocol::captureLine(kAfternoon, CaptureDirection::received, all);
    // The only newline is the final one, even though 0x0a is among the bytes.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    const auto back = protocol::parseCaptureLine(line);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->bytes, all);
}

// A file cut by a kill or a full disk ends in a torn line; a reader must tell it from a whole one.
TEST(CaptureLine, TornOrForeignLinesAreRefused) {
    const std::string whole = protocol::captureLine(kAfternoon, CaptureDirection::received,
                                                    bytes("FF FA 2C 96 0F FF F0"));
    // Every prefix from one byte up to the line minus its last two characters must be refused. The
    // line missing only its newline is not part of this loop.
    for (std::size_t cut = 1; cut + 1 < whole.size(); ++cut) {
        EXPECT_FALSE(protocol::parseCaptureLine(whole.substr(0, cut)).has_value()) << cut;
    }
    // In order: empty, the header line, an unknown tag, a count of 2 with one byte, a non-hex
    // digit, month 13, and a space in place of the T.
    const char* const foreign[] = {
        "",
        protocol::kCaptureHeader.data(),
        "2026-12-12T14:02:11.260118Z xx 1 41  |A|",
        "2026-12-12T14:02:11.260118Z rx 2 41  |A|",
        "2026-12-12T14:02:11.260118Z rx 1 4G  |A|",
        "2026-13-12T14:02:11.260118Z rx 1 41  |A|",
        "2026-12-12 14:02:11.260118Z rx 1 41  |A|",
    };
    for (const char* line : foreign) {
        EXPECT_FALSE(protocol::parseCaptureLine(line).has_value()) << line;
    }
}

TEST(CaptureLine, HeaderIsOneLineWithItsVersion) {
    const std::string_view header = protocol::kCaptureHeader;
    EXPECT_EQ(header.find('\n'), header.size() - 1);
    // rfind from position 0 matches only a prefix, so this checks the header starts with its
    // version tag.
    EXPECT_EQ(header.rfind("# qm47 capture 1:", 0), 0U);
}

}  // namespace

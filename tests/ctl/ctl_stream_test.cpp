// How qm47ctl reads the controller's stream (only the exact report frame counts, option requests
// are refused each time they ask, no Telnet byte reaches the text) and how listen passes it
// through, each fed whole and split at every boundary, so TCP's cuts change nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ctl/listen_output.h"
#include "ctl/telnet_reader.h"

namespace {

// Each int is narrowed to char, so values from 0x80 up keep their bit pattern; 0xFF becomes the
// char whose bits are all ones, and 0 becomes an embedded NUL that a string literal could not
// hold.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int v : values) {
        out += static_cast<char>(v);
    }
    return out;
}

// One stream and all the reader must pull out of it. The expected values come from the table: a
// NOP gives no notice, but AYT, an unknown frame and each refused request give one. Replies are
// the bytes the reader answers with, in order.
struct ReaderCase {
    const char* name;
    // Gives gtest the case name for its failure output, so it does not dump the raw bytes.
    friend void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }
    std::string stream;
    std::string text;
    std::vector<std::uint8_t> reports;
    std::string replies;
    std::size_t notices;
};

// One reader takes both pieces and appends to one chunk, so a frame split by the cut must be held
// inside the reader across the two reads. A cut of 0 makes the first piece empty, and a cut equal
// to the size makes the second piece empty.
ctl::ReceivedChunk readInPieces(const std::string& stream, std::size_t cut) {
    ctl::TelnetReader reader(true);
    ctl::ReceivedChunk all;
    reader.read(std::string_view(stream).substr(0, cut), all);
    reader.read(std::string_view(stream).substr(cut), all);
    return all;
}

class TelnetReaderTest : public ::testing::TestWithParam<ReaderCase> {};

// A cut at every index from 0 to the size, both ends included: the 7-byte report runs 8 times, and
// at least one of those cuts falls inside the IAC SB ... IAC SE frame.
TEST_P(TelnetReaderTest, ReadsTheSameWhereverTheStreamIsCut) {
    const ReaderCase& c = GetParam();
    for (std::size_t cut = 0; cut <= c.stream.size(); ++cut) {
        // Each failure names the cut that caused it, so a failure tied to one cut can be told
        // apart from one that happens at every cut.
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const auto read = readInPieces(c.stream, cut);
        EXPECT_EQ(read.text, c.text);
        EXPECT_EQ(read.reports, c.reports);
        EXPECT_EQ(read.replies, c.replies);
        EXPECT_EQ(read.notices.size(), c.notices);
    }
}

// A report counts only as exactly one byte between FF FA 2C 96 and FF F0. Another byte after 2C, a
// second data byte or another option makes it a notice instead. Each DO gets WONT (FF FC) and each
// WILL gets DONT (FF FE), every time they come. DONT and WONT get no reply and no notice, so six
// requests give four notices.
INSTANTIATE_TEST_SUITE_P(
    Ctl, TelnetReaderTest,
    ::testing::ValuesIn(std::vector<ReaderCase>{
        {"report", bytes({0xFF, 0xFA, 0x2C, 0x96, 0x3C, 0xFF, 0xF0}), "", {0x3C}, "", 0},
        // The controller sends an all-ones mask as one raw byte.
        {"report_of_ff_unescaped",
         bytes({0xFF, 0xFA, 0x2C, 0x96, 0xFF, 0xFF, 0xF0}),
         "",
         {0xFF},
         "",
         0},
        {"report_with_raw_se_byte",
         bytes({0xFF, 0xFA, 0x2C, 0x96, 0xF0, 0xFF, 0xF0}),
         "",
         {0xF0},
         "",
         0},
        {"echoed_write_frame_is_no_report",
         bytes({0xFF, 0xFA, 0x2C, 0x33, 0x96, 0xFF, 0xF0}),
         "",
         {},
         "",
         1},
        // Escaped, the mask's 0xFF leaves a frame that never ends; the next command ends it.
        {"escaped_ff_mask_is_no_report",
         bytes({0xFF, 0xFA, 0x2C, 0x96, 0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFA, 0x2C, 0x96, 0x01, 0xFF,
                0xF0}),
         "",
         {0x01},
         "",
         1},
        {"long_report_is_none",
         bytes({0xFF, 0xFA, 0x2C, 0x96, 0x01, 0x02, 0xFF, 0xF0}),
         "",
         {},
         "",
         1},
        {"other_option", bytes({0xFF, 0xFA, 0x18, 0x96, 0x01, 0xFF, 0xF0}), "", {}, "", 1},
        {"report_cut_short_by_a_command_then_text",
         bytes({0xFF, 0xFA, 0x2C, 0x96, 0x01, 0xFF, 0xF1, 'o', 'k'}),
         "ok",
         {},
         "",
         1},
        {"text_around_a_report",
         "a\r\n" + bytes({0xFF, 0xFA, 0x2C, 0x96, 0x00, 0xFF, 0xF0}) + "b",
         "a\r\nb",
         {0x00},
         "",
         0},
        {"escaped_ff_in_text_and_bare_nop_filtered",
         bytes({'x', 0xFF, 0xFF, 0xF1, 'y'}),
         bytes({'x', 0xFF, 'y'}),
         {},
         "",
         0},
        {"nop_and_ayt_are_not_text", bytes({0xFF, 0xF1, 'q', 0xFF, 0xF6}), "q", {}, "", 1},
        // Each request refused each time it comes; refusals are not answered.
        {"requests_refused_each_time",
         bytes({0xFF, 0xFD, 0x18, 0xFF, 0xFB, 0x01, 0xFF, 0xFD, 0x18, 0xFF,
                0xFB, 0x01, 0xFF, 0xFE, 0x03, 0xFF, 0xFC, 0x03, 'h',  'i'}),
         "hi",
         {},
         bytes({0xFF, 0xFC, 0x18, 0xFF, 0xFE, 0x01, 0xFF, 0xFC, 0x18, 0xFF, 0xFE, 0x01}),
         4},
    }),
    [](const auto& info) { return std::string(info.param.name); });

// A mode, the raw stream, and exactly what listen prints once finish has run.
struct ListenCase {
    const char* name;
    friend void PrintTo(const ListenCase& c, std::ostream* os) { *os << c.name; }
    ctl::ListenOutput::Mode mode;
    std::string stream;
    std::string printed;
};

class ListenOutputTest : public ::testing::TestWithParam<ListenCase> {};

// Unlike the reader test, each piece gets its own fresh chunk. The output must carry any partial
// state itself, such as a pending CR or a half-filled hex row.
TEST_P(ListenOutputTest, PrintsTheSameWhereverTheStreamIsCut) {
    const ListenCase& c = GetParam();
    for (std::size_t cut = 0; cut <= c.stream.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        ctl::TelnetReader reader(true);
        ctl::ListenOutput output(c.mode, false, false);
        std::string printed;
        for (const auto piece :
             {std::string_view(c.stream).substr(0, cut), std::string_view(c.stream).substr(cut)}) {
            ctl::ReceivedChunk chunk;
            reader.read(piece, chunk);
            // The raw piece goes in next to the decoded chunk. HexDump shows the bytes as they
            // were on the wire, Telnet commands included, while Text uses only the decoded text.
            printed += output.chunk(piece, chunk, {});
        }
        // finish prints what chunk held back. In the first case, "c\rd\r\r\ne" becomes
        // "c\nd\n\ne\n": a lone CR ends a line, CR LF ends one line, CR CR LF ends two, and the
        // last "e" gets its line end only here.
        printed += output.finish();
        EXPECT_EQ(printed, c.printed);
    }
}

// The hex dump has 16 bytes to a row. The offset is eight hex digits, so the second row starts at
// 00000010 (16). A short last row is padded so its text column lines up, and non-printable bytes
// show as '.'. The 25 bytes give one full row and one of nine.
INSTANTIATE_TEST_SUITE_P(
    Ctl, ListenOutputTest,
    ::testing::ValuesIn(std::vector<ListenCase>{
        {"line_ends_of_every_kind", ctl::ListenOutput::Mode::Text, "a\r\nb\nc\rd\r\r\ne",
         "a\nb\nc\nd\n\ne\n"},
        {"telnet_bytes_left_out", ctl::ListenOutput::Mode::Text,
         "in " + bytes({0xFF, 0xFA, 0x2C, 0x96, 0x0F, 0xFF, 0xF0}) + "one\r\n", "in one\n"},
        {"nothing_for_no_text", ctl::ListenOutput::Mode::Text, bytes({0xFF, 0xF1}), ""},
        {"hex_dump_of_the_wire", ctl::ListenOutput::Mode::HexDump,
         "QM47 text line 1\r\n" + bytes({0xFF, 0xFA, 0x2C, 0x96, 0x0F, 0xFF, 0xF0}),
         "00000000  51 4D 34 37 20 74 65 78 74 20 6C 69 6E 65 20 31  |QM47 text line 1|\n"
         "00000010  0D 0A FF FA 2C 96 0F FF F0                       |....,....|\n"},
    }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

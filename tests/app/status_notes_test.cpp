// What the status line's note explains, from the facts the window shows.
#include "app/status_notes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// facts fills ConnectFacts in the field order given in the comment above the table.
struct NoteCase {
    const char* name;
    ConnectFacts facts;
    const char* note;
};

class StatusNote : public ::testing::TestWithParam<NoteCase> {};

// statusNote returns "" when nothing needs explaining.
TEST_P(StatusNote, SaysWhyOrNothing) {
    EXPECT_EQ(statusNote(GetParam().facts), GetParam().note);
}

// Fields: live, enabled, patternRunning, addressValid, portValid, polling.
const NoteCase kNotes[] = {
    {"connect_enabled", {false, true, false, true, true, false}, ""},
    {"bad_address",
     {false, false, false, false, true, false},
     "Connect needs a dotted IPv4 address"},
    {"bad_port",
     {false, false, false, true, false, false},
     "Connect needs a port number of digits only"},
    {"both_bad_names_the_address_first",
     {false, false, false, false, false, false},
     "Connect needs a dotted IPv4 address"},
    {"pattern_run",
     {false, false, true, true, true, false},
     "Connect waits for the pattern run to end"},
    {"live_port_emptied",
     {true, false, false, false, false, true},
     "Disconnect needs a port number of digits only"},
    {"live_polling_is_no_news", {true, true, false, true, true, true}, ""},
    {"polling_without_a_session",
     {false, true, false, true, true, true},
     "Polling without a session: each read fails until you connect again"},
    {"enabled_by_the_port_check_though_the_address_is_bad",
     {false, true, false, false, true, false},
     ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, StatusNote, ::testing::ValuesIn(kNotes),
                         [](const auto& info) { return std::string(info.param.name); });

// Zero dropped rows give "" even with a capture. Otherwise the count is grouped with commas, and a
// clause is added when the capture file holds the rows.
TEST(DroppedRowsNote, CountAndWhetherTheCaptureHoldsThem) {
    EXPECT_EQ(droppedRowsNote(0, true), "");
    EXPECT_EQ(droppedRowsNote(12345, false), "12,345 older rows dropped");
    EXPECT_EQ(droppedRowsNote(3, true), "3 older rows dropped; all are in the capture file");
}

}  // namespace

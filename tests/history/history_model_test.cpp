#include "history/history_model.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "history/event_words.h"
#include "history/timeline_summary.h"
#include "toolkit/posix/text_block.h"

namespace {

using history::Model;
using history::RowKind;

// 2026-12-12T12:00:01.234000Z: the list says 12:00:01.234 (TZ=UTC).
constexpr history::Micros kNoon = 1'797'076'801'234'000;
constexpr history::Micros kSecond = 1'000'000;

std::vector<std::string> lines(const Model& model) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < model.size(); ++i) {
        out.push_back(history::rowWords(model, i));
    }
    return out;
}

TEST(HistoryModel, RepeatedReportsExtendARun) {
    Model model;
    model.sessionStart(kNoon, "connected to 127.0.0.1:4000");
    // A steady bench polled four times a second for a minute: one row.
    for (int i = 0; i < 240; ++i) {
        model.report(kNoon + i * 250'000, 0x0F);
    }
    model.report(kNoon + 60 * kSecond, 0x07);
    model.outputs(kNoon + 61 * kSecond, 0x09);
    model.report(kNoon + 62 * kSecond, 0x07);
    model.report(kNoon + 63 * kSecond, 0x07);
    model.inputsStale(kNoon + 64 * kSecond, true);
    model.inputsStale(kNoon + 64 * kSecond, true);
    model.sessionEnd(kNoon + 66 * kSecond, "closed by the controller");
    ASSERT_EQ(model.size(), 7u);
    EXPECT_EQ(model.row(1).value, 240u);
    EXPECT_EQ(model.row(1).last, kNoon + 239 * 250'000);
    EXPECT_EQ(lines(model),
              (std::vector<std::string>{
                  "12:00:01.234 connected to 127.0.0.1:4000",
                  "12:00:01.234 inputs 0x0F (4, 5, 6 and 7 on); report 0x0F, 240 times, "
                  "12:00:01.234–12:01:00.984",
                  "12:01:01.234 input 3 off → on",
                  "12:01:02.234 outputs 0x09 (0 and 3 on)",
                  "report 0x07, 2 times, 12:01:03.234–12:01:04.234",
                  "12:01:05.234 inputs stale",
                  "12:01:07.234 closed by the controller",
              }));
    EXPECT_TRUE(history::changesInputs(model, 1));
    EXPECT_TRUE(history::changesInputs(model, 2));
    EXPECT_FALSE(history::changesInputs(model, 4));
}

// Inputs are told as the lamps tell them: on where the bit is clear.
TEST(HistoryModel, InputsAreOnWhereTheBitIsClear) {
    struct Row {
        std::uint8_t mask;
        const char* inputs;
        const char* outputs;
    };
    const Row rows[] = {
        {0xFF, "none", "0, 1, 2, 3, 4, 5, 6 and 7"},
        {0xF7, "3", "0, 1, 2, 4, 5, 6 and 7"},
        {0x00, "0, 1, 2, 3, 4, 5, 6 and 7", "none"},
        {0x7E, "0 and 7", "1, 2, 3, 4, 5 and 6"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(history::maskText(row.mask));
        EXPECT_EQ(history::inputsOn(row.mask), row.inputs);
        EXPECT_EQ(history::outputsOn(row.mask), row.outputs);
    }
    Model model;
    model.sessionStart(kNoon, "connected to h:1");
    model.report(kNoon + 1, 0xFF);
    model.report(kNoon + 2, 0xF6);
    EXPECT_EQ(history::rowWords(model, 2), "12:00:01.234 input 0 off → on, input 3 off → on");
    EXPECT_EQ(history::readout(model, kNoon + 5),
              "12:00:01.234 connected · inputs 0xF6 (0 and 3 on) · outputs unknown");
}

TEST(HistoryModel, BoundDropsTheOldestRowsWhole) {
    Model model(3);
    model.sessionStart(kNoon, "connected to h:1");
    model.text(kNoon + 1, "first");
    model.report(kNoon + 2, 0x0F);
    model.report(kNoon + 3, 0x0F);  // a run: no new row
    model.text(kNoon + 4, "second");
    model.outputs(kNoon + 5, 0x01);
    ASSERT_EQ(model.size(), 3u);
    EXPECT_EQ(model.dropped(), 2u);
    EXPECT_EQ(model.row(0).kind, RowKind::report);
    EXPECT_EQ(model.row(0).value, 2u);
    EXPECT_EQ(model.words(model.row(1)), "second");
    // What the dropped rows left is still the state before the first kept one.
    EXPECT_TRUE(model.stateBefore(0).has(history::kConnected));
    model.setLimit(1);
    ASSERT_EQ(model.size(), 1u);
    EXPECT_EQ(model.row(0).kind, RowKind::outputs);
    model.text(kNoon + 6, "third");
    EXPECT_EQ(model.words(model.row(0)), "third");
}

// A chatty controller's text is bounded by its bytes too, not only by the row limit.
TEST(HistoryModel, TheWordsHaveABoundOfTheirOwn) {
    Model model(1000, 10);
    model.text(kNoon, "abcd");
    model.report(kNoon + 1, 0x0F);
    model.text(kNoon + 2, "efgh");
    EXPECT_EQ(model.size(), 3u);
    model.text(kNoon + 3, "ijkl");  // 12 bytes of words: the oldest row goes
    ASSERT_EQ(model.size(), 3u);
    EXPECT_EQ(model.row(0).kind, RowKind::report);
    EXPECT_EQ(model.words(model.row(2)), "ijkl");
    // One line longer than the bound is kept alone, not dropped as it comes.
    model.text(kNoon + 4, std::string(40, 'x'));
    ASSERT_EQ(model.size(), 1u);
    EXPECT_EQ(model.words(model.row(0)).size(), 40u);
    model.clear();
    model.text(kNoon + 5, "mnop");
    model.text(kNoon + 6, "qrst");
    EXPECT_EQ(model.size(), 2u) << "clear() forgets the words' bytes";
}

// The words share blocks of memory that come and go with the bound: every kept row still reads
// its own words after many blocks' worth went, with lines around a block's size among them.
TEST(HistoryModel, WordsStayWholeWhileTheirMemoryIsReused) {
    constexpr std::size_t kBlock = posix::TextBlock::kStandard;
    const std::size_t sizes[] = {0, 43, kBlock - 1, kBlock + 1, 40, 3 * kBlock, 1000};
    Model model(1'000'000, 4 * kBlock);
    std::deque<std::string> kept;
    for (std::size_t i = 0; i < 200; ++i) {
        std::string words(sizes[i % std::size(sizes)], static_cast<char>('a' + i % 26));
        if (!words.empty()) {
            words.back() = static_cast<char>(i);
        }
        model.text(kNoon + static_cast<history::Micros>(i), words);
        kept.push_back(words);
        while (kept.size() > model.size()) {
            kept.pop_front();
        }
        for (std::size_t row = 0; row < model.size(); row += 7) {
            ASSERT_EQ(model.words(model.row(row)), kept[row]) << "row " << row << " after " << i;
        }
    }
    EXPECT_LT(model.size(), 200u) << "the bound dropped rows";
}

TEST(HistoryModel, TimesNeverRunBackwards) {
    Model model;
    model.report(kNoon + 10, 0x01);
    model.text(kNoon, "the clock was set back");
    EXPECT_EQ(model.row(1).first, kNoon + 10);
    EXPECT_EQ(model.rowAt(kNoon + 9), model.size());
    EXPECT_EQ(model.rowAt(kNoon + 10), 1u);
}

TEST(HistoryModel, AnEndedSessionLeavesTheLastReadingStale) {
    Model model;
    model.sessionStart(kNoon, "connected to h:1");
    model.report(kNoon + 1, 0x0F);
    model.sessionEnd(kNoon + 2, "closed by the controller");
    EXPECT_FALSE(model.state().has(history::kConnected));
    EXPECT_TRUE(model.state().has(history::kStale));
    EXPECT_EQ(history::readout(model, kNoon + 3),
              "12:00:01.234 not connected · inputs 0x0F (4, 5, 6 and 7 on) as last reported · "
              "outputs unknown");
    // The window's own stale mark that follows adds nothing.
    model.inputsStale(kNoon + 2, true);
    EXPECT_EQ(model.size(), 3u);
    model.sessionStart(kNoon + 3, "connected to h:1");
    EXPECT_FALSE(model.state().has(history::kInputsKnown));
    model.report(kNoon + 4, 0x0F);
    // The first reading of a session is news even when it equals the last one.
    EXPECT_EQ(history::rowWords(model, 4), "12:00:01.234 inputs 0x0F (4, 5, 6 and 7 on)");
}

TEST(HistoryModel, HostileTextShowsAsPictures) {
    Model model;
    model.text(kNoon, std::string("\x1b[2J<b>\x9b", 8));
    EXPECT_EQ(history::rowWords(model, 0), "12:00:01.234 text: ␛[2J<b><9B>");
    // The line's end is not shown; a CR inside the line is.
    model.text(kNoon, "ready\r\n");
    model.text(kNoon, "a\rb\n");
    EXPECT_EQ(history::rowWords(model, 1), "12:00:01.234 text: ready");
    EXPECT_EQ(history::rowWords(model, 2), "12:00:01.234 text: a␍b");
}

// One column per pixel: a column that holds many changes shows both levels.
TEST(TimelineSummary, OneMinMaxPerColumn) {
    Model model;
    model.sessionStart(kNoon, "connected to h:1");
    for (int i = 0; i < 100; ++i) {
        model.report(kNoon + 10 + i, (i % 2) == 0 ? 0xFE : 0xFF);  // input 0 flaps
    }
    model.report(kNoon + 500, 0xFF);
    const auto columns = history::summarize(model, kNoon - 100, 100.0, 10, kNoon + 700);
    ASSERT_EQ(columns.size(), 10u);
    // Before the first row: nothing claimed.
    EXPECT_EQ(columns[0].seen, 0);
    // The session starts in column 1 and the flapping fills it: input 0 both on and off.
    EXPECT_TRUE(columns[1].seen & history::Column::kConnected);
    EXPECT_EQ(columns[1].inputsOn & 1, 1);
    EXPECT_EQ(columns[1].inputsOff & 1, 1);
    // A quiet column holds one level, inherited from before it.
    EXPECT_EQ(columns[3].inputsOn & 1, 0);
    EXPECT_EQ(columns[3].inputsOff & 1, 1);
    EXPECT_FALSE(columns[3].seen & history::Column::kChanged);
    // Past the end: empty.
    EXPECT_EQ(columns[9].seen, 0);
}

}  // namespace

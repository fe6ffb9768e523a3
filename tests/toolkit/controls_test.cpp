// Captions, enabling, the check box, the log and the circles: the rules the window logic relies
// on when it sets a control's state by program and when the operator clicks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/toolkit/toolkit_fixture.h"

namespace toolkit_test {
namespace {

using namespace std::string_literals;

// Every kind of control the window uses, each with its notifications counted in one place.
struct Controls : Window {
    Controls() {
        label.OnClick = count();
        edit.OnChange = count();
        edit.OnKeyPress = [this](tk::TObject*, char&) { ++notifications; };
        button.OnClick = count();
        bitBtn.OnClick = count();
        checkBox.OnClick = count();
    }
    tk::TNotifyEvent count() {
        return [this](tk::TObject*) { ++notifications; };
    }

    int notifications = 0;
    tk::TLabel label{form, nullptr, "laOrvaneTxt"};
    tk::TEdit edit{form, nullptr, "AddrEdit"};
    tk::TMemo memo{form, nullptr, "Memo"};
    tk::TButton button{form, nullptr, "ClearBtn"};
    tk::TBitBtn bitBtn{form, nullptr, "CloseBtn"};
    tk::TCheckBox checkBox{form, nullptr, "OutBox0"};
    tk::TPanel panel{form, nullptr, "Panel1"};
    tk::TShape shape{form, nullptr, "TB0"};
    tk::TImage image{form, nullptr, "Image1"};
};

// ---- Captions

struct CaptionCase {
    const char* name;
    std::string caption;
};

void PrintTo(const CaptionCase& row, std::ostream* os) {
    *os << row.name;
}

const CaptionCase kCaptionCases[] = {
    {"AccessKeyFirst", "&Connect"},
    {"AccessKeyInside", "Dis&connect"},
    {"DoubledAmpersand", "&&"},
    {"TrailingAmpersand", "A&"},
    {"Empty", ""},
    {"HighBytes", "\xC4&\xFF"},
};

class Captions : public testing::TestWithParam<CaptionCase>, protected Controls {};

TEST_P(Captions, ReadBackExactly) {
    const std::string& caption = GetParam().caption;
    button.setCaption(caption);
    bitBtn.setCaption(caption);
    checkBox.setCaption(caption);
    label.setCaption(caption);

    EXPECT_EQ(button.caption(), caption);
    EXPECT_EQ(bitBtn.caption(), caption);
    EXPECT_EQ(checkBox.caption(), caption);
    EXPECT_EQ(label.caption(), caption);
}

INSTANTIATE_TEST_SUITE_P(Controls, Captions, testing::ValuesIn(kCaptionCases),
                         [](const testing::TestParamInfo<CaptionCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- Enabling

class ControlsTest : public testing::Test, protected Controls {};

TEST_F(ControlsTest, EnablingWhatIsEnabledTellsTheViewNothing) {
    for (tk::TControl* control : form.controls()) {
        SCOPED_TRACE(control->name());
        ViewSpy view;
        view.attach(*control);

        control->setEnabled(true);
        EXPECT_EQ(view.aspects.size(), 0u);
        control->setEnabled(false);
        control->setEnabled(false);
        EXPECT_FALSE(control->enabled());
        EXPECT_EQ(view.count(tk::Aspect::enabled), 1);
        control->setEnabled(true);
        EXPECT_TRUE(control->enabled());
        EXPECT_EQ(view.count(tk::Aspect::enabled), 2);
    }
}

// ---- A disabled control takes no operator input

struct DisabledCase {
    const char* name;
    tk::TControl& (*target)(Controls&);
    void (*operate)(Controls&);
};

void PrintTo(const DisabledCase& row, std::ostream* os) {
    *os << row.name;
}

const DisabledCase kDisabledCases[] = {
    {"EditTyping", [](Controls& c) -> tk::TControl& { return c.edit; },
     [](Controls& c) { c.edit.operatorType("ab"); }},
    {"EditBackspace", [](Controls& c) -> tk::TControl& { return c.edit; },
     [](Controls& c) { c.edit.operatorKey('\b'); }},
    {"EditPaste", [](Controls& c) -> tk::TControl& { return c.edit; },
     [](Controls& c) { c.edit.operatorEdit("80 pasted", 9); }},
    {"ButtonClick", [](Controls& c) -> tk::TControl& { return c.button; },
     [](Controls& c) { c.button.operatorClick(); }},
    {"BitBtnClick", [](Controls& c) -> tk::TControl& { return c.bitBtn; },
     [](Controls& c) { c.bitBtn.operatorClick(); }},
    {"CheckBoxClick", [](Controls& c) -> tk::TControl& { return c.checkBox; },
     [](Controls& c) { c.checkBox.operatorClick(); }},
    {"LabelClick", [](Controls& c) -> tk::TControl& { return c.label; },
     [](Controls& c) { c.label.operatorClick(); }},
};

class DisabledControl : public testing::TestWithParam<DisabledCase>, protected Controls {};

TEST_P(DisabledControl, TakesNoOperatorInputUntilEnabled) {
    const DisabledCase& row = GetParam();
    edit.setText("80");
    notifications = 0;
    tk::TControl& target = row.target(*this);
    target.setEnabled(false);

    row.operate(*this);

    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(edit.text(), "80");
    EXPECT_FALSE(checkBox.checked());
    EXPECT_EQ(form.activeControl(), nullptr);

    // The same input on the enabled control does reach it, so the above proves the rule.
    target.setEnabled(true);
    row.operate(*this);
    EXPECT_GT(notifications, 0);
    EXPECT_EQ(boxes.count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Controls, DisabledControl, testing::ValuesIn(kDisabledCases),
                         [](const testing::TestParamInfo<DisabledCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ControlsTest, DisabledControlTakesNoFocus) {
    edit.setFocus();
    button.setEnabled(false);

    button.setFocus();

    EXPECT_TRUE(edit.focused());
}

// ---- The check box

struct SetCheckedCase {
    const char* name;
    bool enabled;
    bool before;
    bool after;
    bool raises;
};

void PrintTo(const SetCheckedCase& row, std::ostream* os) {
    *os << row.name;
}

const SetCheckedCase kSetCheckedCases[] = {
    {"Tick", true, false, true, true},
    {"Untick", true, true, false, true},
    {"TickTicked", true, true, true, false},
    {"UntickUnticked", true, false, false, false},
    {"TickWhileDisabled", false, false, true, true},
    {"UntickWhileDisabled", false, true, false, true},
    {"TickTickedWhileDisabled", false, true, true, false},
};

class CheckBoxSetChecked : public testing::TestWithParam<SetCheckedCase>, protected Window {
  protected:
    tk::TCheckBox box{form, nullptr, "OutBox0"};
};

TEST_P(CheckBoxSetChecked, RaisesClickOnlyOnAChange) {
    const SetCheckedCase& row = GetParam();
    box.setChecked(row.before);
    box.setEnabled(row.enabled);
    std::vector<bool> seenInside;
    box.OnClick = [&](tk::TObject*) { seenInside.push_back(box.checked()); };

    box.setChecked(row.after);

    EXPECT_EQ(box.checked(), row.after);
    if (row.raises) {
        EXPECT_EQ(seenInside, std::vector<bool>{row.after});
    } else {
        EXPECT_TRUE(seenInside.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(CheckBox, CheckBoxSetChecked, testing::ValuesIn(kSetCheckedCases),
                         [](const testing::TestParamInfo<SetCheckedCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ControlsTest, CheckBoxClickTogglesAndRaisesOnce) {
    std::vector<bool> seenInside;
    checkBox.OnClick = [&](tk::TObject*) { seenInside.push_back(checkBox.checked()); };
    edit.setFocus();

    checkBox.operatorClick();
    EXPECT_TRUE(checkBox.checked());
    EXPECT_TRUE(checkBox.focused());
    checkBox.operatorClick();

    EXPECT_FALSE(checkBox.checked());
    EXPECT_EQ(seenInside, (std::vector<bool>{true, false}));
}

TEST_F(ControlsTest, CheckBoxHandlerThatUndoesTheClickRaisesOnceMore) {
    // An output switch that cannot be set puts itself back: that too is a change of state.
    std::vector<bool> seenInside;
    checkBox.OnClick = [&](tk::TObject*) {
        seenInside.push_back(checkBox.checked());
        if (checkBox.checked()) {
            checkBox.setChecked(false);
        }
    };

    checkBox.operatorClick();

    EXPECT_FALSE(checkBox.checked());
    EXPECT_EQ(seenInside, (std::vector<bool>{true, false}));
}

// ---- The log

TEST_F(ControlsTest, MemoAppendsWholeLinesAndClears) {
    memo.append("Connected");
    memo.append("");
    memo.append("\xFF\xFA\0\r"s);
    EXPECT_EQ(linesOf(memo.lines()), (std::vector<std::string>{"Connected", "", "\xFF\xFA\0\r"s}));
    EXPECT_EQ(memo.clearCount(), 0u);

    memo.clear();
    EXPECT_TRUE(memo.lines().empty());
    EXPECT_EQ(memo.clearCount(), 1u);

    memo.append("after");
    EXPECT_EQ(linesOf(memo.lines()), std::vector<std::string>{"after"});

    // Clearing an empty log is still a clear: a view that refills on the count stays right.
    memo.clear();
    memo.clear();
    EXPECT_EQ(memo.clearCount(), 3u);
}

// Appends crossing a limit that holds "aaaa" and "bbbbbb": the oldest lines go whole, the
// newest always stays, and a line counts its rows as well as its bytes.
TEST_F(ControlsTest, MemoDropsItsOldestWholeLinesPastItsLimit) {
    struct Step {
        std::string append;
        std::vector<std::string> kept;
        std::uint64_t dropped;  // rows: a line with line breaks shows as more than one
    };
    const std::string longLine(200, 'd');
    const std::string breaks = "a\r\nb\rc\n";  // four rows
    const Step steps[] = {
        {"aaaa", {"aaaa"}, 0},
        {"bbbbbb", {"aaaa", "bbbbbb"}, 0},  // exactly at the limit
        {"c", {"bbbbbb", "c"}, 1},
        {longLine, {longLine}, 3},  // alone over the limit: kept
        {"", {""}, 4},              // and goes with the next line
        {breaks, {breaks}, 5},      // its rows' cost puts it over alone
        {"e", {"e"}, 9},
    };
    int drops = 0;
    memo.OnLinesDropped = [&drops](tk::TObject*) { ++drops; };
    memo.setLimit(tk::MemoLines::heldFor("aaaa") + tk::MemoLines::heldFor("bbbbbb"));
    for (const Step& step : steps) {
        SCOPED_TRACE(step.append);
        memo.append(step.append);
        EXPECT_EQ(linesOf(memo.lines()), step.kept);
        EXPECT_EQ(memo.droppedCount(), step.dropped);
        std::size_t bytes = 0;
        for (const std::string& line : step.kept) {
            bytes += line.size();
        }
        EXPECT_EQ(memo.lines().bytes(), bytes);
    }
    EXPECT_EQ(drops, 5) << "one notification per append that dropped";

    memo.setLimit(0);
    memo.append(std::string(100, 'x'));
    EXPECT_EQ(memo.lines().size(), 2U) << "no limit";
    memo.setLimit(50);
    EXPECT_EQ(memo.lines().size(), 1U) << "a lower limit drops at once";
    EXPECT_EQ(drops, 6);
    memo.clear();
    EXPECT_EQ(memo.droppedCount(), 0U) << "counted from the last clear";
}

// The lines share blocks of text: lines of every length around a block's size, under a limit
// that drops blocks away, read back against a plain list of strings, and every line's bytes
// still whole after the blocks around it went (and the spare block came back into use).
TEST(MemoLinesBlocks, HoldEveryLineAsAppendedWhileBlocksComeAndGo) {
    constexpr std::size_t kBlock = posix::TextBlock::kStandard;
    const std::size_t sizes[] = {0, 1, 255, kBlock - 1, kBlock, kBlock + 1, 3 * kBlock, 765, 17};
    std::mt19937 random(47);
    tk::MemoLines lines;
    std::deque<std::string> reference;
    std::size_t referenceHeld = 0;
    std::uint64_t referenceDropped = 0;
    std::uint64_t referenceRows = 0;
    lines.setLimit(4 * kBlock);
    for (int i = 0; i < 150; ++i) {
        const std::size_t size = sizes[random() % std::size(sizes)];
        // Each line its own bytes, with line breaks here and there.
        std::string line(size, static_cast<char>(i));
        for (std::size_t k = 0; k < 8 && size > 0; ++k) {
            line[random() % size] = "\r\n\xFFx"[random() % 4];
        }
        lines.append(line);
        reference.push_back(line);
        referenceHeld += tk::MemoLines::heldFor(line);
        while (referenceHeld > 4 * kBlock && reference.size() > 1) {
            referenceHeld -= tk::MemoLines::heldFor(reference.front());
            referenceRows += tk::MemoLines::rowsOf(reference.front());
            reference.pop_front();
            ++referenceDropped;
        }
        ASSERT_EQ(lines.size(), reference.size()) << "append " << i;
        ASSERT_EQ(lines.dropped(), referenceDropped);
        ASSERT_EQ(lines.rowsDropped(), referenceRows);
        ASSERT_EQ(lines.held(), referenceHeld);
        ASSERT_TRUE(std::equal(reference.begin(), reference.end(), lines.begin(), lines.end()))
            << "append " << i;
    }
    tk::MemoLines moved = std::move(lines);
    EXPECT_TRUE(std::equal(reference.begin(), reference.end(), moved.begin(), moved.end()))
        << "a move keeps the lines where they are";
}

// A full log's new lines go into the memory of the lines that went, not into fresh memory.
TEST(MemoLinesBlocks, ReuseTheBlockOfTheLinesThatWent) {
    tk::MemoLines lines;
    const std::string line(1000, 'x');
    lines.setLimit(2 * posix::TextBlock::kStandard);
    // The standard blocks after the small first one are the ones used again.
    for (std::size_t i = 0; i <= posix::TextBlock::kFirst / line.size(); ++i) {
        lines.append(line);
    }
    const char* const first = lines.back().data();
    bool reused = false;
    for (int i = 0; i < 20000 && !reused; ++i) {
        lines.append(line);
        reused = lines.back().data() == first;
    }
    EXPECT_GT(lines.dropped(), 0U);
    EXPECT_TRUE(reused) << "a new line went into the first block again";
}

// How many rows a line shows as, and so what it counts against the limit: CR LF, LF and a lone
// CR each end a row.
TEST(MemoLinesRows, CountEveryKindOfLineBreak) {
    struct Row {
        std::string line;
        std::size_t rows;
    };
    const Row rows[] = {
        {"", 1},     {"text", 1},     {"\r", 2},           {"\r\n", 2},
        {"\n\r", 3}, {"\r\r\n\n", 4}, {"a\rb\nc\r\nd", 4}, {std::string(255, '\r'), 256},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.line));
        EXPECT_EQ(tk::MemoLines::rowsOf(row.line), row.rows);
    }
}

// A flood of bare CR (one byte, one row) stays within the limit with the rows' own cost, and
// the count of what went is in rows, not lines.
TEST(MemoLinesRows, BoundABareLineEndFloodByItsRows) {
    tk::MemoLines lines;
    const std::size_t limit = std::size_t{1} << 20;
    lines.setLimit(limit);
    const std::string bareCr(255, '\r');
    for (int i = 0; i < 20000; ++i) {
        lines.append(bareCr);
    }
    EXPECT_LE(lines.held(), limit);
    EXPECT_LT(lines.bytes(), limit / 32) << "the text is the small part of what rows cost";
    EXPECT_EQ(lines.rowsDropped(), lines.dropped() * 256);
}

// ---- The circles

TEST_F(ControlsTest, ShapeFillReadsBackAsSet) {
    ViewSpy view;
    view.attach(shape);
    for (tk::TColor color : {tk::clGray, tk::clLime, tk::clGreen, tk::clLime, tk::clGray}) {
        SCOPED_TRACE(color);
        shape.setBrushColor(color);
        EXPECT_EQ(shape.brushColor(), color);
    }
    EXPECT_EQ(view.count(tk::Aspect::fill), 5);

    shape.setBrushColor(tk::clGray);
    EXPECT_EQ(view.count(tk::Aspect::fill), 5);
}

TEST_F(ControlsTest, IndicatorStateIsTheOneOfItsFillColour) {
    shape.setIndicatorStates({{tk::clLime, "on", true},
                              {tk::clGreen, "off", false},
                              {tk::clGray, "unknown", std::nullopt}});
    struct Row {
        tk::TColor fill;
        const char* word;  // nullptr: a colour without a state
    };
    for (const Row& row : {Row{tk::clGray, "unknown"}, Row{tk::clLime, "on"},
                           Row{tk::clGreen, "off"}, Row{tk::clRed, nullptr}}) {
        SCOPED_TRACE(row.fill);
        shape.setBrushColor(row.fill);
        const tk::TIndicatorState* state = shape.indicatorState();
        ASSERT_EQ(state != nullptr, row.word != nullptr);
        if (state != nullptr) {
            EXPECT_EQ(state->word, row.word);
            EXPECT_EQ(state->color, row.fill);
        }
    }
}

// ---- Words for assistive technology

TEST_F(ControlsTest, AccessibleWordsTellTheViewOnlyOnAChange) {
    ViewSpy view;
    view.attach(button);
    button.setAccessibleName("Clear log");
    button.setAccessibleDescription("Empties the log");
    button.setHint("Clear log");
    EXPECT_EQ(view.count(tk::Aspect::accessibility), 3);
    EXPECT_EQ(button.accessibleName(), "Clear log");
    EXPECT_EQ(button.accessibleDescription(), "Empties the log");
    EXPECT_EQ(button.hint(), "Clear log");

    button.setAccessibleName("Clear log");
    button.setAccessibleDescription("Empties the log");
    button.setHint("Clear log");
    EXPECT_EQ(view.count(tk::Aspect::accessibility), 3);
}

}  // namespace
}  // namespace toolkit_test

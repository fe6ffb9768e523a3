// The general error report: an error that escapes the outermost handler of any event ends that
// handler where it was raised, shows one report box, and the program goes on. Also the titles
// each kind of box carries.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/error.h"

namespace toolkit_test {
namespace {

using namespace std::chrono_literals;

// Shared body of every suite here. The Window base supplies the loop, boxes, app and form, memo
// records which handler steps ran, and otherBtn gives a healthy second handler to show that events
// still run after a report.
struct ReportWindow : Window {
    ReportWindow() {
        // Matches the TimerTick row, which advances the loop by exactly one interval so that one
        // tick fires and one box is shown.
        timer.setInterval(250ms);
        otherBtn.OnClick = [this](tk::TObject*) { memo.append("later"); };
    }
    // A handler's steps around the point where it fails.
    void failingSteps() {
        memo.append("before");
        throw tk::Error("Boom");
        // Not reached when the error ends the handler. A memo holding only "before" is how the
        // tests check that the handler stopped at the throw.
        memo.append("after");
    }
    // Wraps failingSteps as a plain notify event. Events with other signatures, such as key press
    // and close, call failingSteps from their own lambdas instead.
    tk::TNotifyEvent failing() {
        return [this](tk::TObject*) { failingSteps(); };
    }

    tk::TMemo memo{form, nullptr, "Memo"};
    tk::TButton button{form, nullptr, "ClearBtn"};
    tk::TButton otherBtn{form, nullptr, "OtherBtn"};
    tk::TCheckBox checkBox{form, nullptr, "OutBox0"};
    tk::TCheckBox otherBox{form, nullptr, "OutBox1"};
    tk::TLabel label{form, nullptr, "laOrvaneTxt"};
    tk::TEdit edit{form, nullptr, "SendEdit"};
    tk::TTimer timer{form, "Timer1"};
};

// One row per event source. PostedCall leaves install empty and does all its work when raised.
struct SourceCase {
    const char* name;
    // Puts the failing handler in place, then raises the event as the loop would.
    void (*install)(ReportWindow&);
    void (*raise)(ReportWindow&);
};

// Lets gtest print a row by its name.
void PrintTo(const SourceCase& row, std::ostream* os) {
    *os << row.name;
}

const SourceCase kSourceCases[] = {
    {"ButtonClick", [](ReportWindow& w) { w.button.OnClick = w.failing(); },
     [](ReportWindow& w) { w.button.operatorClick(); }},
    {"CheckBoxClick", [](ReportWindow& w) { w.checkBox.OnClick = w.failing(); },
     [](ReportWindow& w) { w.checkBox.operatorClick(); }},
    {"LabelClick", [](ReportWindow& w) { w.label.OnClick = w.failing(); },
     [](ReportWindow& w) { w.label.operatorClick(); }},
    {"EditChange", [](ReportWindow& w) { w.edit.OnChange = w.failing(); },
     [](ReportWindow& w) { w.edit.operatorType("f"); }},
    {"EditKeyPress",
     [](ReportWindow& w) { w.edit.OnKeyPress = [&w](tk::TObject*, char&) { w.failingSteps(); }; },
     [](ReportWindow& w) { w.edit.operatorKey('f'); }},
    {"TimerTick",
     [](ReportWindow& w) {
         w.timer.OnTimer = w.failing();
         // Without enabling, advancing the clock fires no tick and the row would see no box.
         w.timer.setEnabled(true);
     },
     [](ReportWindow& w) { w.loop.advance(250ms); }},
    {"PostedCall", [](ReportWindow&) {},
     [](ReportWindow& w) {
         w.loop.post([&w] { w.failingSteps(); });
         // Posting only queues the call. processPending runs it, so the error escapes from the
         // posted call.
         w.loop.processPending();
     }},
    {"FormCreate", [](ReportWindow& w) { w.form.OnCreate = w.failing(); },
     [](ReportWindow& w) { w.form.create(); }},
    {"FormDestroy", [](ReportWindow& w) { w.form.OnDestroy = w.failing(); },
     [](ReportWindow& w) { w.form.destroy(); }},
    {"FormCloseControl",
     [](ReportWindow& w) {
         w.form.OnClose = [&w](tk::TObject*, tk::TCloseAction&) { w.failingSteps(); };
     },
     [](ReportWindow& w) { w.form.operatorClose(); }},
};

class ErrorReport : public testing::TestWithParam<SourceCase>, protected ReportWindow {};

TEST_P(ErrorReport, EndsTheHandlerShowsOneBoxAndTheProgramGoesOn) {
    const SourceCase& row = GetParam();
    row.install(*this);

    row.raise(*this);

    // Exactly one box, so the error is reported once. The title is the application title set by
    // Window, and the text is the message with a full stop added.
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].kind, tk::BoxKind::errorReport);
    EXPECT_EQ(boxes.boxes()[0].title, "QM47");
    EXPECT_EQ(boxes.boxes()[0].text, "Boom.");
    EXPECT_EQ(linesOf(memo.lines()), std::vector<std::string>{"before"});
    // The error must not end the program.
    EXPECT_FALSE(loop.quitting());

    // A later click must still reach its handler and add no box.
    otherBtn.operatorClick();
    EXPECT_EQ(linesOf(memo.lines()), (std::vector<std::string>{"before", "later"}));
    EXPECT_EQ(boxes.count(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Events, ErrorReport, testing::ValuesIn(kSourceCases),
                         [](const testing::TestParamInfo<SourceCase>& info) {
                             // Each instance is named after its row, so a failure names the event
                             // source.
                             return std::string(info.param.name);
                         });

class ErrorReportTest : public testing::Test, protected ReportWindow {};

TEST_F(ErrorReportTest, WhatTheOperatorDidBeforeTheErrorStaysDone) {
    checkBox.OnClick = failing();
    edit.OnChange = failing();

    checkBox.operatorClick();
    // Two keys and the check box click give the three reports counted below, while the text still
    // ends as typed.
    edit.operatorType("ff");

    EXPECT_TRUE(checkBox.checked());
    EXPECT_EQ(edit.text(), "ff");
    // Every key is an event of its own, so each failing change is reported.
    EXPECT_EQ(boxes.countOf(tk::BoxKind::errorReport), 3u);
}

TEST_F(ErrorReportTest, TimerKeepsTickingAfterAFailingTick) {
    timer.OnTimer = failing();
    timer.setEnabled(true);

    // 750 ms at a 250 ms interval is three ticks, each failing and each reported.
    loop.advance(750ms);

    EXPECT_TRUE(timer.enabled());
    EXPECT_EQ(boxes.countOf(tk::BoxKind::errorReport), 3u);
}

TEST_F(ErrorReportTest, StandardLibraryErrorIsReportedWithItsText) {
    // The box is expected to carry this exception's message, "stoi", with a full stop added.
    button.OnClick = [](tk::TObject*) { (void)std::stoi("zz"); };

    button.operatorClick();

    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "stoi.");
}

// ---- A handler raised inside a program operation does not catch: the outer handler ends.

struct NestedCase {
    const char* name;
    void (*inner)(ReportWindow&);  // the program operation that raises the failing handler
    void (*check)(ReportWindow&);  // the operation itself stays done
};

void PrintTo(const NestedCase& row, std::ostream* os) {
    *os << row.name;
}

const NestedCase kNestedCases[] = {
    {"SetChecked",
     [](ReportWindow& w) {
         w.otherBox.OnClick = [&w](tk::TObject*) { w.failingSteps(); };
         w.otherBox.setChecked(true);
     },
     [](ReportWindow& w) { EXPECT_TRUE(w.otherBox.checked()); }},
    {"SetText",
     [](ReportWindow& w) {
         w.edit.OnChange = [&w](tk::TObject*) { w.failingSteps(); };
         w.edit.setText("10.0.0.1");
     },
     [](ReportWindow& w) { EXPECT_EQ(w.edit.text(), "10.0.0.1"); }},
};

class NestedErrorReport : public testing::TestWithParam<NestedCase>, protected ReportWindow {};

TEST_P(NestedErrorReport, EndsTheOuterHandlerToo) {
    const NestedCase& row = GetParam();
    // row stays valid for the whole test, which the capture by reference relies on.
    checkBox.OnClick = [this, &row](tk::TObject*) {
        memo.append("outer first");
        row.inner(*this);
        memo.append("outer last");
    };

    // The click raises the outer handler. inner then changes a control by program, which raises
    // the failing handler inside it.
    checkBox.operatorClick();

    // "outer last" is missing because the error passes through the program operation and ends the
    // outer handler as well, yet only one box is shown.
    EXPECT_EQ(linesOf(memo.lines()), (std::vector<std::string>{"outer first", "before"}));
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Boom.");
    // The click's own change of state stays done, and row.check confirms the program operation's
    // change did too.
    EXPECT_TRUE(checkBox.checked());
    row.check(*this);
}

INSTANTIATE_TEST_SUITE_P(Events, NestedErrorReport, testing::ValuesIn(kNestedCases),
                         [](const testing::TestParamInfo<NestedCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- Titles

TEST_F(ErrorReportTest, EachKindOfBoxCarriesItsTitle) {
    struct Row {
        tk::BoxKind kind;
        const char* title;
    };
    // plain and errorReport carry the application title set by Window, while warning and error
    // carry fixed words.
    const Row rows[] = {
        {tk::BoxKind::plain, "QM47"},
        {tk::BoxKind::warning, "Warning"},
        {tk::BoxKind::error, "Error"},
        {tk::BoxKind::errorReport, "QM47"},
    };
    // The carriage return checks that the text is passed through unchanged.
    const std::string text = "First line\rsecond line";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        // Clearing on each round makes count() and boxes()[0] refer to this row's box alone.
        boxes.clear();

        app.messageBox(row.kind, text);

        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.boxes()[0].kind, row.kind);
        EXPECT_EQ(boxes.boxes()[0].title, row.title);
        EXPECT_EQ(boxes.boxes()[0].text, text);
    }
}

}  // namespace
}  // namespace toolkit_test

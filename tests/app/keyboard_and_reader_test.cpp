// The window for a screen reader and a keyboard user: what each control is called, what the
// indicators' colours mean in words, and where the focus goes when a handler disables the
// control that has it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>

#include "tests/app/window_fixture.h"

namespace {

using testsupport::WindowTest;

// What a reader calls a control: its own name, or else its caption without the access key mark.
std::string spokenName(const tk::TControl& control) {
    if (!control.accessibleName().empty()) {
        return control.accessibleName();
    }
    std::string caption;
    if (control.kind() == tk::ControlKind::checkBox) {
        caption = static_cast<const tk::TCheckBox&>(control).caption();
    } else if (control.kind() == tk::ControlKind::button ||
               control.kind() == tk::ControlKind::bitBtn) {
        caption = static_cast<const tk::TButton&>(control).caption();
    }
    std::erase(caption, '&');
    return caption;
}

struct NameCase {
    const char* name;
    std::function<tk::TControl&(TQM47f1&)> control;
    const char* spoken;
};

void PrintTo(const NameCase& row, std::ostream* os) {
    *os << row.name;
}

const NameCase kNameCases[] = {
    {"IPAddress", [](TQM47f1& f) -> tk::TControl& { return f.IPAddress; },
     "Controller IPv4 address"},
    {"IPPort", [](TQM47f1& f) -> tk::TControl& { return f.IPPort; }, "Controller TCP port"},
    {"buConnect", [](TQM47f1& f) -> tk::TControl& { return f.buConnect; }, "Connect"},
    {"SendTxt", [](TQM47f1& f) -> tk::TControl& { return f.SendTxt; }, "Text or hex bytes to send"},
    {"LED0", [](TQM47f1& f) -> tk::TControl& { return f.LED0; }, "Output 0"},
    {"LED7", [](TQM47f1& f) -> tk::TControl& { return f.LED7; }, "Output 7"},
    {"buPrettyPattern", [](TQM47f1& f) -> tk::TControl& { return f.buPrettyPattern; },
     "Pretty Pattern"},
    {"buReadInputs", [](TQM47f1& f) -> tk::TControl& { return f.buReadInputs; }, "Read Once"},
    {"cbReadRepeatedly", [](TQM47f1& f) -> tk::TControl& { return f.cbReadRepeatedly; },
     "Read Repeatedly"},
    {"ClearBtn", [](TQM47f1& f) -> tk::TControl& { return f.ClearBtn; }, "Clear log"},
    {"Memo", [](TQM47f1& f) -> tk::TControl& { return f.Memo; }, "Log and received text"},
    {"TB0", [](TQM47f1& f) -> tk::TControl& { return f.TB0; }, "Input 0"},
    {"TB7", [](TQM47f1& f) -> tk::TControl& { return f.TB7; }, "Input 7"},
    {"shTickTock", [](TQM47f1& f) -> tk::TControl& { return f.shTickTock; }, "Poll indicator"},
};

class ControlName : public WindowTest, public testing::WithParamInterface<NameCase> {};

TEST_P(ControlName, IsWhatAReaderSays) {
    TQM47f1& f = start();
    EXPECT_EQ(spokenName(GetParam().control(f)), GetParam().spoken);
}

INSTANTIATE_TEST_SUITE_P(Window, ControlName, testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, EveryControlTheKeyboardReachesHasAName) {
    TQM47f1& f = start();
    for (const tk::TControl* control : f.tabChain()) {
        EXPECT_FALSE(spokenName(*control).empty()) << control->name();
    }
}

TEST_F(WindowTest, ControlsWithoutWordsOnScreenHaveTooltips) {
    TQM47f1& f = start();
    EXPECT_EQ(f.ClearBtn.hint(), "Clear log");
    EXPECT_EQ(f.LED3.hint(), "Output 3");
    EXPECT_EQ(f.TB3.hint(), "Input 3");
    EXPECT_EQ(f.shTickTock.hint(), "Poll indicator");
}

// "on" is lit, the input's bit clear; a mask in an input report is never shown inverted.
TEST_F(WindowTest, IndicatorsSayTheirStateInWords) {
    TQM47f1& f = start();
    for (tk::TShape* tb : f.TBs()) {
        ASSERT_NE(tb->indicatorState(), nullptr) << tb->name();
        EXPECT_EQ(tb->indicatorState()->word, "unknown") << "grey until the first report";
    }
    f.LEDOnOff(f.TB2, true);
    f.LEDOnOff(f.TB5, false);
    ASSERT_NE(f.TB2.indicatorState(), nullptr);
    EXPECT_EQ(f.TB2.indicatorState()->word, "on");
    EXPECT_EQ(f.TB2.indicatorState()->lit, true);
    ASSERT_NE(f.TB5.indicatorState(), nullptr);
    EXPECT_EQ(f.TB5.indicatorState()->word, "off");
    EXPECT_EQ(f.TB5.indicatorState()->lit, false);
}

// The pattern run disables its own button: the focus goes on to the address box, which shows
// its text all selected, and typing replaces that text instead of adding to it.
TEST_F(WindowTest, PatternRunPassesTheFocusOnAndTypingReplacesTheShownSelection) {
    TQM47f1& f = startLive();
    f.buPrettyPattern.operatorClick();

    ASSERT_EQ(f.activeControl(), &f.IPAddress);
    EXPECT_EQ(f.IPAddress.selStart(), 0);
    EXPECT_EQ(f.IPAddress.selLength(), static_cast<int>(f.IPAddress.text().size()));
    f.IPAddress.operatorType("XY");
    EXPECT_EQ(f.IPAddress.text(), "XY");
}

}  // namespace

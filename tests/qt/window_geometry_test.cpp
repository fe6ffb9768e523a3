// Where the window opens: on the screen it was designed for, where it was designed; on a
// smaller or more magnified one, moved just enough to be seen whole.
#include "toolkit/qt/window_geometry.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct PlaceCase {
    std::string name;
    QRect available;  // in the logical pixels the window is laid out in
    QPoint expected;
};

void PrintTo(const PlaceCase& row, std::ostream* os) {
    *os << row.name;
}

class PlaceOnScreen : public testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceOnScreen, KeepsTheWholeFrameOnScreen) {
    const QRect designed(109, 49, 620, 366);
    const QPoint placed = tkqt::placeOnScreen(designed, GetParam().available);
    EXPECT_EQ(placed.x(), GetParam().expected.x());
    EXPECT_EQ(placed.y(), GetParam().expected.y());
}

// A 1280 x 900 screen at several scales, less a 30 px panel at the top; and screens beside it.
const PlaceCase kPlaceCases[] = {
    {"Scale1", QRect(0, 30, 1280, 870), QPoint(109, 49)},
    {"Scale1_5", QRect(0, 20, 853, 580), QPoint(109, 49)},
    {"Scale2", QRect(0, 15, 640, 435), QPoint(20, 49)},
    {"Scale2_5", QRect(0, 12, 512, 348), QPoint(0, 12)},  // too small: the corner stays seen
    {"SecondScreenOnTheRight", QRect(1280, 0, 1024, 768), QPoint(1280, 49)},
    {"ScreenAboveAndLeft", QRect(-1024, -768, 1024, 768), QPoint(-620, -366)},
};

INSTANTIATE_TEST_SUITE_P(Screens, PlaceOnScreen, testing::ValuesIn(kPlaceCases),
                         [](const auto& info) { return info.param.name; });

struct BesideCase {
    std::string name;
    QRect available;
    QRect expected;
};

void PrintTo(const BesideCase& row, std::ostream* os) {
    *os << row.name;
}

class PlaceBeside : public testing::TestWithParam<BesideCase> {};

// The History window (1100 x 560, half of that at least) beside the main window as it opens.
TEST_P(PlaceBeside, HidesAsLittleOfTheMainWindowAsTheScreenAllows) {
    const QRect main(109, 49, 620, 402);
    const QRect placed =
        tkqt::placeBeside(main, QSize(1100, 560), QSize(0, 280), GetParam().available);
    EXPECT_EQ(placed, GetParam().expected);
    EXPECT_TRUE(GetParam().available.contains(placed) || placed.height() == 280);
}

const BesideCase kBesideCases[] = {
    {"RoomToTheRight", QRect(0, 0, 2560, 1440), QRect(729, 49, 1100, 560)},
    {"RoomBelow", QRect(0, 0, 1280, 1200), QRect(109, 451, 1100, 560)},
    {"LessRoomBelowShortensIt", QRect(0, 0, 1600, 1000), QRect(109, 451, 1100, 549)},
    {"TooLittleRoomCoversTheLeast", QRect(0, 0, 1280, 720), QRect(109, 440, 1100, 280)},
};

INSTANTIATE_TEST_SUITE_P(Screens, PlaceBeside, testing::ValuesIn(kBesideCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace

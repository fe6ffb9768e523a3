// The History window as the operator meets it: opened beside the main window, following the
// live history, zoomed and panned by keys, the cursor's readout, the list and the cursor
// moving each other, a capture opened, the history exported; and what a screen reader is told.
#include "toolkit/qt/history_window.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAccessible>
#include <QScrollBar>
#include <QTest>

#include "history/event_words.h"
#include "protocol/capture_line.h"
#include "protocol/frames.h"
#include "tests/support/temp_dir.h"

namespace {

using history::Micros;
using testsupport::TempDir;

// The history's start time in microseconds; every event in these tests sits at a whole-second
// offset from it.
constexpr Micros kStart = 1'797'084'131'000'000;
constexpr Micros kSecond = 1'000'000;

class HistoryWindowTest : public testing::Test {
  protected:
    // Builds the history: a session start, outputs 0x09 at +1 s, and eight reports from +2 s to +9
    // s alternating 0xF7 and 0xFF. It then opens the window and waits until it is exposed, so
    // clicks and key presses reach a laid-out widget.
    void SetUp() override {
        live.sessionStart(kStart, "connected to 127.0.0.1:4000");
        live.outputs(kStart + kSecond, 0x09);
        for (int i = 0; i < 8; ++i) {
            live.report(kStart + (2 + i) * kSecond, (i % 2) == 0 ? 0xF7 : 0xFF);
        }
        window = std::make_unique<tkqt::HistoryWindow>(live);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    tkqt::HistoryTimeline& timeline() { return window->timeline(); }
    // Row count and line text are read from the list's model, so they reflect what the list holds
    // rather than the history itself.
    int rows() { return window->events().model()->rowCount(); }
    QString listLine(int row) { return window->events().model()->index(row, 0).data().toString(); }

    // Declared before window, so the window is destroyed first, while the history it shows still
    // exists.
    history::Model live;
    std::unique_ptr<tkqt::HistoryWindow> window;
};

TEST_F(HistoryWindowTest, OpensBesideTheMainWindowNamedForAScreenReader) {
    EXPECT_EQ(window->windowTitle(), "History");
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(timeline().accessibleName(), "Timeline");
    EXPECT_EQ(window->events().accessibleName(), "Events");
    EXPECT_EQ(window->cursorReadout().accessibleName(), "Cursor");
    // The list is read line by line: each item's text is the event's words.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&window->events());
    ASSERT_NE(list, nullptr);
    // More than one child must exist, because the search below looks for row 1.
    ASSERT_GT(list->childCount(), 1);
    bool found = false;
    for (int i = 0; i < list->childCount(); ++i) {
        // Any child whose name equals the second list line passes, so no order of accessible
        // children is assumed.
        found = found || list->child(i)->text(QAccessible::Name) == listLine(1);
    }
    EXPECT_TRUE(found) << listLine(1).toStdString();
    EXPECT_EQ(listLine(1), QString::fromStdString(history::rowWords(live, 1)));
}

TEST_F(HistoryWindowTest, FollowsTheLiveHistoryUnlessScrolledBack) {
    const int before = rows();
    // One list line per history row.
    EXPECT_EQ(before, static_cast<int>(live.size()));
    live.text(kStart + 20 * kSecond, "hello");
    // Every change to live is followed by syncNow before the list or timeline is read.
    window->syncNow();
    EXPECT_EQ(rows(), before + 1);
    EXPECT_EQ(listLine(before), QString::fromStdString(history::rowWords(live, live.size() - 1)));
    // The end in view on the timeline.
    EXPECT_TRUE(timeline().following());
    EXPECT_GT(timeline().viewEnd(), kStart + 20 * kSecond);

    // 200 more rows make the list scroll; a list already at the bottom must stay at the bottom.
    for (int i = 0; i < 200; ++i) {
        live.text(kStart + (21 + i) * kSecond, "line");
    }
    window->syncNow();
    QScrollBar* bar = window->events().verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    // Once scrolled to the top, a new row must not pull the view down.
    bar->setValue(0);
    live.text(kStart + 300 * kSecond, "later");
    window->syncNow();
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(HistoryWindowTest, ZoomAndPanByKeys) {
    timeline().setFocus();
    const double scale = timeline().microsPerPixel();
    QTest::keyClick(&timeline(), Qt::Key_Plus);
    // Plus halves the microseconds per pixel (zooms in by 2), and Minus restores the exact earlier
    // scale.
    EXPECT_DOUBLE_EQ(timeline().microsPerPixel(), scale / 2);
    QTest::keyClick(&timeline(), Qt::Key_Minus);
    EXPECT_DOUBLE_EQ(timeline().microsPerPixel(), scale);
    const Micros start = timeline().viewStart();
    // Panning left leaves follow mode; Home goes to the first event at kStart, and End returns to
    // following.
    QTest::keyClick(&timeline(), Qt::Key_Left);
    EXPECT_LT(timeline().viewStart(), start);
    EXPECT_FALSE(timeline().following());
    QTest::keyClick(&timeline(), Qt::Key_Right);
    QTest::keyClick(&timeline(), Qt::Key_Right);
    EXPECT_GT(timeline().viewStart(), start);
    QTest::keyClick(&timeline(), Qt::Key_Home);
    EXPECT_EQ(timeline().viewStart(), kStart);
    QTest::keyClick(&timeline(), Qt::Key_End);
    EXPECT_TRUE(timeline().following());
}

TEST_F(HistoryWindowTest, CursorReadsOutAndMovesTheSelection) {
    EXPECT_EQ(window->cursorReadout().text(), timeline().readout());
    // A click amid the third report, before the fourth.
    const Micros at = kStart + 4 * kSecond + kSecond / 2;
    // The x comes from the timeline's own time-to-pixel mapping; y 40 is only a point inside the
    // widget.
    QTest::mouseClick(&timeline(), Qt::LeftButton, {}, QPoint(timeline().xOf(at), 40));
    ASSERT_TRUE(timeline().cursorTime().has_value());
    const Micros placed = *timeline().cursorTime();
    // Rounding to a pixel allows an error of one pixel's worth of microseconds.
    EXPECT_NEAR(static_cast<double>(placed), static_cast<double>(at), timeline().microsPerPixel());
    const QString words = QString::fromStdString(history::readout(live, placed));
    // The readout holds the latest values before the cursor: the report 0xF7 from +4 s (i = 2) and
    // the outputs 0x09 from +1 s.
    EXPECT_TRUE(words.contains("inputs 0xF7 (3 on)")) << words.toStdString();
    EXPECT_TRUE(words.contains("outputs 0x09 (0 and 3 on)")) << words.toStdString();
    EXPECT_EQ(window->cursorReadout().text(), words);
    // The timeline's text alternative is the readout.
    EXPECT_EQ(timeline().accessibleDescription(), words);
    // The list follows the cursor...
    EXPECT_EQ(window->events().currentIndex().row(), static_cast<int>(live.rowAt(placed)));

    // ...and the cursor the list.
    window->events().setCurrentIndex(window->events().model()->index(1, 0));
    // Choosing a list row moves the cursor to that row's time, the first member of live.row.
    EXPECT_EQ(timeline().cursorTime(), live.row(1).first);
    // Shift+Right: the next event.
    timeline().setFocus();
    QTest::keyClick(&timeline(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(timeline().cursorTime(), live.row(2).first);
    EXPECT_EQ(window->events().currentIndex().row(), 2);
    QTest::keyClick(&timeline(), Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(timeline().cursorTime(), live.row(1).first);
}

TEST_F(HistoryWindowTest, OpenCaptureShowsItsHistoryAndRefusesAForeignFile) {
    TempDir dir;
    // The capture is the header, one event line and one received input-report line.
    std::string text(protocol::kCaptureHeader);
    protocol::appendCaptureLine(text, kStart, protocol::CaptureDirection::event,
                                "connected to 127.0.0.1:5000");
    protocol::appendCaptureLine(text, kStart + 10, protocol::CaptureDirection::received,
                                protocol::inputReportFrame(0xFE));
    // The extra text has no line end, so it is the cut-off fourth line that the message reports.
    TempDir::write(dir.file("good.txt"), text + "2026-12-12T14:02");
    TempDir::write(dir.file("foreign.txt"), "hello\n");

    EXPECT_FALSE(window->openCapture(QString::fromStdString(dir.file("foreign.txt"))));
    EXPECT_TRUE(window->showingLive());
    EXPECT_TRUE(window->message().text().contains("foreign.txt:1: not a qm47 capture file"))
        << window->message().text().toStdString();
    // A FIFO with no writer would hold the window in open(): refused at once.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(window->openCapture(QString::fromStdString(dir.file("fifo"))));
    EXPECT_TRUE(window->message().text().endsWith("fifo: not a regular file"))
        << window->message().text().toStdString();

    ASSERT_TRUE(window->openCapture(QString::fromStdString(dir.file("good.txt"))));
    EXPECT_FALSE(window->showingLive());
    EXPECT_EQ(rows(), 2);
    // Two rows, the connect event and the 0xFE report, with no live rows mixed in.
    EXPECT_TRUE(listLine(1).contains("inputs 0xFE (0 on)"));
    EXPECT_TRUE(window->message().text().endsWith("good.txt:4: the last line is cut off, skipped"));
    // The live history goes on meanwhile, and comes back.
    live.text(kStart + 30 * kSecond, "meanwhile");
    window->syncNow();
    // While a capture is shown, live changes stay out of the list; showLive brings back every live
    // row.
    EXPECT_EQ(rows(), 2);
    window->showLive();
    EXPECT_EQ(rows(), static_cast<int>(live.size()));
}

TEST_F(HistoryWindowTest, ExportWritesVcdOrCsvAndSaysWhyNot) {
    TempDir dir;
    ASSERT_TRUE(window->exportTo(QString::fromStdString(dir.file("h.vcd"))));
    // rfind at 0 tests for a prefix: the VCD export starts with its $date header, and the CSV one
    // with its column row, found from an upper-case extension too.
    EXPECT_EQ(TempDir::read(dir.file("h.vcd")).rfind("$date ", 0), 0u);
    ASSERT_TRUE(window->exportTo(QString::fromStdString(dir.file("h.CSV"))));
    EXPECT_EQ(TempDir::read(dir.file("h.CSV")).rfind("time,event,", 0), 0u);
    // A folder below a file cannot exist, for root too.
    EXPECT_FALSE(window->exportTo(QString::fromStdString(dir.file("h.vcd") + "/x.vcd")));
    EXPECT_TRUE(window->message().text().startsWith("Cannot export to"));
}

}  // namespace

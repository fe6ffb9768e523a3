// The History window from the main window: Ctrl+H and the log's "Show History…", one window
// raised again rather than a second one, following the live session; in the send text box
// Ctrl+H stays the box's own.
#include "app/history_menu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/capture_menu.h"
#include "protocol/frames.h"
#include "tests/qt/qt_test_support.h"
#include "tests/qtwindow/window_fixture.h"
#include "toolkit/qt/history_window.h"
#include "toolkit/qt/log_widget.h"

namespace {

class HistoryMenu : public qtwindow::RealWindow {
  protected:
    void SetUp() override {
        build();
        addCaptureToLogMenu(*form, *view);
        addHistoryToMainWindow(*form, *view);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view->window()));
    }

    tkqt::HistoryWindow* historyWindow() const {
        return dynamic_cast<tkqt::HistoryWindow*>(view->window()->findChild<QWidget*>(
            QStringLiteral("History"), Qt::FindDirectChildrenOnly));
    }
};

// On a screen with room (this test's is 2560 x 1440) it opens beside the main window, not over
// it, and always on the screen.
TEST_F(HistoryMenu, OpensBesideTheMainWindowOnTheScreen) {
    QWidget* main = view->window();
    const tkqt::HistoryWindow& window = showHistory(*form, *view);
    const QRect screen = main->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(window.frameGeometry()))
        << window.frameGeometry().x() << "," << window.frameGeometry().y();
    const bool roomBeside = screen.right() - main->frameGeometry().right() >= window.width();
    ASSERT_TRUE(roomBeside) << "run with the wide screen of this test's CMake entry";
    EXPECT_FALSE(window.frameGeometry().intersects(main->frameGeometry()));
}

TEST_F(HistoryMenu, CtrlHOpensOneWindowThatFollowsTheSession) {
    EXPECT_EQ(historyWindow(), nullptr);
    view->widgetOf(form->IPAddress)->setFocus();
    QTest::keyClick(view->window(), Qt::Key_H, Qt::ControlModifier);
    tkqt::HistoryWindow* window = historyWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->windowTitle(), "History");
    EXPECT_EQ(window->windowModality(), Qt::NonModal);

    // The session goes on; the window follows it.
    form->buConnect.operatorClick();
    socket.raiseConnected();
    socket.raiseData(protocol::inputReportFrame(0xF7));
    window->syncNow();
    const int rows = window->events().model()->rowCount();
    ASSERT_GE(rows, 3);
    EXPECT_TRUE(window->events()
                    .model()
                    ->index(rows - 1, 0)
                    .data()
                    .toString()
                    .contains("inputs 0xF7 (3 on)"));

    // Asked again: the same window.
    QTest::keyClick(view->window(), Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(view->window()
                  ->findChildren<QWidget*>(QStringLiteral("History"), Qt::FindDirectChildrenOnly)
                  .size(),
              1);
}

TEST_F(HistoryMenu, TheLogsMenuOffersItAfterTheCapture) {
    auto* log = dynamic_cast<tkqt::LogWidget*>(view->widgetOf(form->Memo));
    ASSERT_NE(log, nullptr);
    QMenu* menu = qttest::rightClickMenu(*log, QPoint(5, 8));
    ASSERT_NE(menu, nullptr);
    QAction* capture = qttest::menuItem(*menu, "Capture to File");
    QAction* show = qttest::menuItem(*menu, "Show History");
    menu->close();
    ASSERT_NE(capture, nullptr);
    ASSERT_NE(show, nullptr);
    show->trigger();
    ASSERT_NE(historyWindow(), nullptr);
    EXPECT_TRUE(historyWindow()->isVisible());
}

TEST_F(HistoryMenu, InTheSendBoxCtrlHIsTheBoxs) {
    form->buConnect.operatorClick();
    socket.raiseConnected();
    QWidget* box = view->widgetOf(form->SendTxt);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(historyWindow(), nullptr);
}

}  // namespace

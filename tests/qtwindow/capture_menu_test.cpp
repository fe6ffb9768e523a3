// The capture from the log's right-click menu, as the operator starts and stops it: the menu,
// the file dialog, the window's capture.
#include "app/capture_menu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <regex>

#include "protocol/capture_line.h"
#include "tests/qt/qt_test_support.h"
#include "tests/qtwindow/window_fixture.h"
#include "tests/support/scoped_env.h"
#include "toolkit/qt/log_widget.h"

namespace {

using testsupport::TempDir;

// SetUp builds the real window, adds the capture items to the log's menu, shows the view and finds
// the log widget whose right-click menu each choice opens.
class CaptureMenu : public qtwindow::RealWindow {
  protected:
    void SetUp() override {
        build();
        // This needs both the form and the view that build() has just made.
        addCaptureToLogMenu(*form, *view);
        view->show();
        // dynamic_cast gives null if the log's widget is not a LogWidget, and the assertion below
        // stops the test there.
        log = dynamic_cast<tkqt::LogWidget*>(view->widgetOf(form->Memo));
        ASSERT_NE(log, nullptr);
    }

    // Chooses the item of the log's right-click menu whose text starts with `name`; false
    // when the menu has no such item.
    bool choose(const QString& name) {
        QMenu* menu = qttest::rightClickMenu(*log, QPoint(5, 8));
        if (menu == nullptr) {
            ADD_FAILURE() << "no menu";
            return false;
        }
        QAction* item = qttest::menuItem(*menu, name);
        // The menu is closed before the item fires, so whatever the item opens does not run while
        // the popup is still up.
        menu->close();
        if (item != nullptr) {
            item->trigger();
        }
        return item != nullptr;
    }

    // Does `operatorDoes` to the file dialog once the next menu choice has opened it.
    void whenTheDialogOpens(std::function<void(QFileDialog&)> operatorDoes) {
        // A zero-delay timer runs only once events are processed again; a dialog opened by
        // trigger() runs its own event loop, so the timer fires while that dialog is the active
        // modal widget.
        QTimer::singleShot(0, [this, operatorDoes = std::move(operatorDoes)] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            dialogSeen = dialog != nullptr;
            if (dialog != nullptr) {
                operatorDoes(*dialog);
            } else if (QWidget* other = QApplication::activeModalWidget()) {
                // Any other modal window is closed so the test does not wait on it forever.
                other->close();
            }
        });
    }

    // Reads the text of the status bar's capture panel.
    std::string captureStatus() const { return form->StatusBar.panels()[TQM47f1::spCapture].text; }

    tkqt::LogWidget* log = nullptr;
    bool dialogSeen = false;
};

TEST_F(CaptureMenu, TheOperatorStartsACaptureToTheChosenFileAndStopsIt) {
    TempDir config;
    // Points the config home at an empty folder, so any state the dialog saved would show up in
    // the check at the end.
    testsupport::ScopedEnv configHome("XDG_CONFIG_HOME", config.path().c_str());
    const std::string path = dir.file("bench.cap");

    whenTheDialogOpens([](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Capture to File"));
        EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_TRUE(dialog.testOption(QFileDialog::DontConfirmOverwrite)) << "it appends";
        const std::string suggested =
            std::filesystem::path(dialog.selectedFiles().value(0).toStdString()).filename();
        // The suggested file name is qm47-, eight digits, a dash, six digits and Z, then the
        // fixture's controller address and port.
        EXPECT_TRUE(
            std::regex_match(suggested, std::regex(R"(qm47-\d{8}-\d{6}Z-127\.0\.0\.1-4000\.cap)")))
            << suggested;
        // Cancelling must leave no capture running.
        dialog.reject();
    });
    ASSERT_TRUE(choose(QStringLiteral("Capture to File\u2026")));
    EXPECT_TRUE(dialogSeen);
    EXPECT_FALSE(form->capturing()) << "cancelled";

    dialogSeen = false;
    whenTheDialogOpens([&path](QFileDialog& dialog) {
        dialog.selectFile(QString::fromStdString(path));
        // Accepting the dialog directly stands in for clicking Save, taking the file just
        // selected.
        static_cast<QDialog&>(dialog).accept();  // as the Save button does
    });
    ASSERT_TRUE(choose(QStringLiteral("Capture to File\u2026")));
    EXPECT_TRUE(dialogSeen);
    EXPECT_TRUE(form->capturing());
    EXPECT_EQ(form->capturePath(), path);
    EXPECT_EQ(captureStatus(), "Capturing to " + path);

    // While a capture runs, no item starting with this text is offered, so choose returns false.
    EXPECT_FALSE(choose(QStringLiteral("Capture to File"))) << "only one capture at a time";
    ASSERT_TRUE(choose(QStringLiteral("Stop Capture")));
    EXPECT_FALSE(form->capturing());
    EXPECT_EQ(captureStatus(), "");
    const std::string text = TempDir::read(path);
    EXPECT_TRUE(text.starts_with(protocol::kCaptureHeader)) << text;
    // The stopped capture's file starts with the protocol's capture header and ends with the stop
    // line.
    EXPECT_TRUE(text.ends_with(" capture stopped\n")) << text;

    // No message box appeared anywhere in the run.
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_TRUE(std::filesystem::is_empty(config.path())) << "the dialog keeps no history";
}

}  // namespace

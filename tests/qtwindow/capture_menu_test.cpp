// The capture from the log's right-click menu, as the operator starts and stops it: the menu,
// the file dialog, the window's capture.
#include "app/capture_menu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QMenu>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>

#include "app/qm47_form.h"
#include "protocol/capture_line.h"
#include "tests/support/recording_boxes.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scripted_socket.h"
#include "tests/support/temp_dir.h"
#include "toolkit/application.h"
#include "toolkit/qt/form_view.h"
#include "toolkit/qt/log_widget.h"
#include "toolkit/qt/qt_event_loop.h"

namespace {

using testsupport::TempDir;

class CaptureMenu : public testing::Test {
  protected:
    void SetUp() override {
        TempDir::write(dir.file("qm47.ini"), "[Settings]\nIPAddress=127.0.0.1\nPort=4000\n");
        form = std::make_unique<TQM47f1>(app, socket, dir.file("qm47"));
        form->create();
        view = std::make_unique<tkqt::QtFormView>(*form);
        addCaptureToLogMenu(*form, *view);
        view->show();
        log = dynamic_cast<tkqt::LogWidget*>(view->widgetOf(form->Memo));
        ASSERT_NE(log, nullptr);
    }

    // The item of the log's right-click menu whose text starts with `name`, triggered (the
    // menu then closes); false when the menu has no such item.
    bool choose(const QString& name) {
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 8),
                                log->viewport()->mapToGlobal(QPoint(5, 8)));
        QApplication::sendEvent(log->viewport(), &click);
        QMenu* shown = nullptr;
        for (QMenu* menu : log->findChildren<QMenu*>()) {
            shown = menu->isVisible() ? menu : shown;
        }
        if (shown == nullptr) {
            ADD_FAILURE() << "no menu";
            return false;
        }
        QAction* item = nullptr;
        for (QAction* action : shown->actions()) {
            item = action->text().remove(u'&').startsWith(name) ? action : item;
        }
        shown->close();
        if (item != nullptr) {
            item->trigger();
        }
        return item != nullptr;
    }

    // Does `operatorDoes` to the file dialog once the next menu choice has opened it.
    void whenTheDialogOpens(std::function<void(QFileDialog&)> operatorDoes) {
        QTimer::singleShot(0, [this, operatorDoes = std::move(operatorDoes)] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            dialogSeen = dialog != nullptr;
            if (dialog != nullptr) {
                operatorDoes(*dialog);
            } else if (QWidget* other = QApplication::activeModalWidget()) {
                other->close();
            }
        });
    }

    std::string captureStatus() const { return form->StatusBar.panels()[TQM47f1::spCapture].text; }

    tkqt::QtEventLoop loop;
    testsupport::RecordingBoxes boxes;
    tk::Application app{loop, boxes};
    TempDir dir;
    testsupport::ScriptedSocket socket{loop};
    std::unique_ptr<TQM47f1> form;
    std::unique_ptr<tkqt::QtFormView> view;  // goes before the form it draws
    tkqt::LogWidget* log = nullptr;
    bool dialogSeen = false;
};

TEST_F(CaptureMenu, TheOperatorStartsACaptureToTheChosenFileAndStopsIt) {
    TempDir config;
    testsupport::ScopedEnv configHome("XDG_CONFIG_HOME", config.path().c_str());
    const std::string path = dir.file("bench.cap");

    whenTheDialogOpens([](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Capture to File"));
        EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_TRUE(dialog.testOption(QFileDialog::DontConfirmOverwrite)) << "it appends";
        const std::string suggested =
            std::filesystem::path(dialog.selectedFiles().value(0).toStdString()).filename();
        EXPECT_TRUE(
            std::regex_match(suggested, std::regex(R"(qm47-\d{8}-\d{6}-127\.0\.0\.1-4000\.cap)")))
            << suggested;
        dialog.reject();
    });
    ASSERT_TRUE(choose(QStringLiteral("Capture to File\u2026")));
    EXPECT_TRUE(dialogSeen);
    EXPECT_FALSE(form->capturing()) << "cancelled";

    dialogSeen = false;
    whenTheDialogOpens([&path](QFileDialog& dialog) {
        dialog.selectFile(QString::fromStdString(path));
        static_cast<QDialog&>(dialog).accept();  // as the Save button does
    });
    ASSERT_TRUE(choose(QStringLiteral("Capture to File\u2026")));
    EXPECT_TRUE(dialogSeen);
    EXPECT_TRUE(form->capturing());
    EXPECT_EQ(form->capturePath(), path);
    EXPECT_EQ(captureStatus(), "Capturing to " + path);

    EXPECT_FALSE(choose(QStringLiteral("Capture to File"))) << "only one capture at a time";
    ASSERT_TRUE(choose(QStringLiteral("Stop Capture")));
    EXPECT_FALSE(form->capturing());
    EXPECT_EQ(captureStatus(), "");
    const std::string text = TempDir::read(path);
    EXPECT_TRUE(text.starts_with(protocol::kCaptureHeader)) << text;
    EXPECT_TRUE(text.ends_with(" capture stopped\n")) << text;

    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_TRUE(std::filesystem::is_empty(config.path())) << "the dialog keeps no history";
}

}  // namespace

// The Save Log As dialog: where it opens, the name it suggests, and that it remembers nothing
// between runs (Qt's file dialog otherwise keeps its history in Qt's own settings file).
#include "toolkit/qt/log_save_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

const QDateTime kNow(QDate(2026, 12, 13), QTime(0, 5, 9));

// Runs the dialog, doing `operatorDoes` to it once it is open.
QString runDialog(const std::function<void(QFileDialog&)>& operatorDoes) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        seen = dialog != nullptr;
        if (dialog == nullptr) {
            if (QWidget* other = QApplication::activeModalWidget()) {
                other->close();
            }
            return;
        }
        operatorDoes(*dialog);
    });
    const QString chosen = tkqt::askWhereToSaveLog(nullptr, kNow);
    EXPECT_TRUE(seen);
    return chosen;
}

TEST(LogSaveDialog, SuggestsANamedFileAndKeepsNoHistory) {
    testsupport::TempDir config;
    testsupport::ScopedEnv configHome("XDG_CONFIG_HOME", config.path().c_str());
    testsupport::TempDir target;
    const QString wanted = QString::fromStdString(target.file("bench-run.txt"));
    // The name is the program's own, which the toolkit takes from the application.
    const QString program = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("qm47"));

    const QString chosen = runDialog([&](QFileDialog& dialog) {
        EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog.directory().absolutePath(), QDir::currentPath());
        EXPECT_EQ(dialog.selectedFiles().value(0),
                  QDir::current().absoluteFilePath("qm47-log-20261213-000509.txt"));
        dialog.selectFile(wanted);
        static_cast<QDialog&>(dialog).accept();  // as the Save button does
    });
    EXPECT_EQ(chosen, wanted);

    const QString cancelled = runDialog([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.directory().absolutePath(), QString::fromStdString(target.path()))
            << "the last save's folder, within the run";
        dialog.reject();
    });
    EXPECT_TRUE(cancelled.isEmpty());
    // What the dialog would read back in the next run: nothing, there is no such file.
    const QSettings qtSettings(QSettings::UserScope, QStringLiteral("QtProject"));
    EXPECT_FALSE(QFileInfo::exists(qtSettings.fileName())) << qtSettings.fileName().toStdString();
    EXPECT_TRUE(std::filesystem::is_empty(config.path()));
    QCoreApplication::setApplicationName(program);
}

}  // namespace

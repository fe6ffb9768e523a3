#include "toolkit/qt/log_save_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace tkqt {

namespace {

// Qt's file dialog reads and writes its history, last folder and sidebar in Qt's own user
// settings file. This program uses no other Qt settings, so that file is given a place that
// cannot exist: a path below a device file fails (ENOTDIR) even for root, and the dialog
// starts afresh every time.
void keepQtSettingsNowhere() {
    static const bool kept = [] {
        for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null/qm47"));
        }
        return true;
    }();
    (void)kept;
}

}  // namespace

QString suggestedLogName(const QDateTime& now) {
    return QStringLiteral("qm47-log-%1.txt").arg(now.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

QString askWhereToSaveLog(QWidget* parent, const QDateTime& now) {
    keepQtSettingsNowhere();
    // The folder of the last save, for this run only.
    static QString lastFolder;
    QFileDialog dialog(parent, QStringLiteral("Save Log As"),
                       lastFolder.isEmpty() ? QDir::currentPath() : lastFolder,
                       QStringLiteral("Text files (*.txt *.log);;All files (*)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(suggestedLogName(now));
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) {
        return {};
    }
    lastFolder = QFileInfo(chosen.constFirst()).absolutePath();
    return chosen.constFirst();
}

}  // namespace tkqt

#include "toolkit/qt/save_file_dialog.h"

#include <QCoreApplication>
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
            QSettings::setPath(format, QSettings::UserScope,
                               QStringLiteral("/dev/null/") + QCoreApplication::applicationName());
        }
        return true;
    }();
    (void)kept;
}

// The folder of the last file chosen, for this run only.
QString& lastFolderChosen() {
    static QString folder;
    return folder;
}

}  // namespace

QString askWhereToSave(QWidget* parent, const SaveFileQuestion& question) {
    keepQtSettingsNowhere();
    QString& lastFolder = lastFolderChosen();
    QFileDialog dialog(parent, question.title,
                       lastFolder.isEmpty() ? QDir::currentPath() : lastFolder, question.filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !question.confirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(question.name);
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

QString askWhichToOpen(QWidget* parent, const QString& title, const QString& filter) {
    keepQtSettingsNowhere();
    QString& lastFolder = lastFolderChosen();
    QFileDialog dialog(parent, title, lastFolder.isEmpty() ? QDir::currentPath() : lastFolder,
                       filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    QString chosen = dialog.selectedFiles().constFirst();
    lastFolder = QFileInfo(chosen).absolutePath();
    return chosen;
}

}  // namespace tkqt

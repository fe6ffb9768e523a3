/*
 * Builds a suggested name from the application's name and a local timestamp, then passes it with a
 * title and text and log filters to askWhereToSave.
 */
#include "toolkit/qt/log_save_dialog.h"

#include <QCoreApplication>

#include "toolkit/qt/save_file_dialog.h"

namespace tkqt {

QString suggestedLogName(const QDateTime& now) {
    return QStringLiteral("%1-log-%2.txt")
        .arg(QCoreApplication::applicationName(), now.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

QString askWhereToSaveLog(QWidget* parent, const QDateTime& now) {
    return askWhereToSave(parent, {QStringLiteral("Save Log As"), suggestedLogName(now),
                                   QStringLiteral("Text files (*.txt *.log);;All files (*)")});
}

}  // namespace tkqt

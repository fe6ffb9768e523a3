// Where "Save Log As..." saves: the program's save dialog (see save_file_dialog.h) with a name
// that says what and when: PROGRAM-log-YYYYMMDD-HHMMSS.txt (the application's name), in local
// time.
#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>

namespace tkqt {

QString suggestedLogName(const QDateTime& now);

// The path the operator chose; empty when cancelled. Modal; the loop keeps running meanwhile.
QString askWhereToSaveLog(QWidget* parent, const QDateTime& now);

}  // namespace tkqt

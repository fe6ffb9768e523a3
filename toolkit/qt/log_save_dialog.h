// Where "Save Log As..." saves: Qt's own file dialog (not the desktop's, which keeps a list of
// recent files), opening in the current folder (later in the run, the folder of the last save)
// with a name that says what and when: qm47-log-YYYYMMDD-HHMMSS.txt, in local time. The dialog
// remembers nothing between runs: the program keeps no state but its settings file.
#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>

namespace tkqt {

QString suggestedLogName(const QDateTime& now);

// The path the operator chose; empty when cancelled. Modal; the loop keeps running meanwhile.
QString askWhereToSaveLog(QWidget* parent, const QDateTime& now);

}  // namespace tkqt

// Where to save a file: Qt's own file dialog (not the desktop's, which keeps a list of recent
// files), opening in the folder of the last file chosen in this run (at first the current
// folder) with a suggested name. The dialog remembers nothing between runs: the program keeps
// no state but its settings file.
#pragma once

#include <QString>
#include <QWidget>

namespace tkqt {

struct SaveFileQuestion {
    QString title;
    QString name;    // the suggested file name, without a folder
    QString filter;  // "Text files (*.txt);;All files (*)"
    // False when the caller appends to a file that exists: there is nothing to overwrite.
    bool confirmOverwrite = true;
};

// The path the operator chose; empty when cancelled. Modal; the loop keeps running meanwhile.
QString askWhereToSave(QWidget* parent, const SaveFileQuestion& question);

// An existing file to read, from the same dialog and folder; empty when cancelled.
QString askWhichToOpen(QWidget* parent, const QString& title, const QString& filter);

}  // namespace tkqt

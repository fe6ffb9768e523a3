// The log's find bar: a row below the log's text, in room of its own while it is open (the log
// gives it a margin), so a match is never selected out of sight behind it. Enter finds the next
// match, Shift+Enter the one before, and the search goes round the end; options: match case,
// whole words, highlight every match in view. Escape or its Close button closes it and gives
// the focus back to the log. It finds nothing itself: the log does (see LogWidget::find).
#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <functional>

#include "toolkit/qt/log_text.h"

namespace tkqt {

class LogFindBar : public QFrame {
  public:
    explicit LogFindBar(QWidget* parent);

    // Shown with its text selected, ready for a new term.
    void open();
    // Puts itself right below `viewport` (in its parent's coordinates), as wide.
    void place(const QRect& viewport);
    QString term() const { return edit_->text(); }
    QLineEdit* edit() const { return edit_; }
    LogFindOptions options() const;
    bool highlightAll() const { return highlightAll_->isChecked(); }
    QCheckBox* matchCaseBox() const { return matchCase_; }
    QCheckBox* wholeWordsBox() const { return wholeWords_; }
    QCheckBox* highlightAllBox() const { return highlightAll_; }
    // Says whether the last search found anything.
    void showFound(bool found);

    // Called for Enter (forward) and Shift+Enter; returns whether a match was found.
    std::function<bool(const QString& term, bool forward)> onFind;
    std::function<void()> onClose;
    // The term or an option changed: matches shown in view may be others now.
    std::function<void()> onOptionsChanged;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void close();
    void optionsChanged();

    QLineEdit* edit_;
    QCheckBox* matchCase_;
    QCheckBox* wholeWords_;
    QCheckBox* highlightAll_;
    QLabel* status_;
    QToolButton* close_;
};

}  // namespace tkqt

// The log's find bar: a small box over the log's bottom edge. Enter finds the next match,
// Shift+Enter the one before, and the search goes round the end; Escape closes it and gives the
// focus back to the log. It finds nothing itself: the log does (see LogWidget::find).
#pragma once

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <functional>

namespace tkqt {

class LogFindBar : public QFrame {
  public:
    explicit LogFindBar(QWidget* parent);

    // Shown with its text selected, ready for a new term.
    void open();
    QString term() const { return edit_->text(); }
    QLineEdit* edit() const { return edit_; }
    // Says whether the last search found anything.
    void showFound(bool found);

    // Called for Enter (forward) and Shift+Enter; returns whether a match was found.
    std::function<bool(const QString& term, bool forward)> onFind;
    std::function<void()> onClose;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLineEdit* edit_;
    QLabel* status_;
};

}  // namespace tkqt

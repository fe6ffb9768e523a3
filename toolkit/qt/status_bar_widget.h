// A status bar model drawn as two rows of plain-text panels along the bottom edge of its parent,
// across the parent's whole width however the parent grows. A panel with the warning flag is
// drawn in a warning colour; an announcement reaches assistive technology once, as an alert.
// An empty panel is hidden, from the eye and from a screen reader.
#pragma once

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <array>
#include <vector>

#include "toolkit/controls.h"

namespace tkqt {

class StatusBarWidget : public QFrame {
  public:
    StatusBarWidget(const tk::TStatusBar& model, QWidget* parent);

    void panelsChanged();
    void announce();

    // The label of panel `index`.
    QLabel* panel(std::size_t index) const { return panels_.at(index); }
    std::size_t panelCount() const { return panels_.size(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void dock();
    void flow();

    const tk::TStatusBar& model_;
    std::vector<QLabel*> panels_;
    std::vector<QLabel*> speaking_;  // the panels with words, in order
    std::array<QHBoxLayout*, 2> rows_{};
    QPalette normal_;
    QPalette warning_;
};

}  // namespace tkqt

// A ring around the control of one window that has the keyboard focus: 2 px wide in the
// palette's highlight colour, just outside the control and above its neighbours, so it shows
// the same on every kind of control, the small output check boxes included. The styles' own
// focus marks are faint or, on a check box too narrow for its caption, missing.
#pragma once

#include <QFocusFrame>
#include <QPointer>

namespace tkqt {

inline constexpr int kFocusRingWidth = 2;

class FocusRing : public QFocusFrame {
  public:
    // Follows the focus among the widgets of `window`, which owns the ring.
    explicit FocusRing(QWidget* window);
    ~FocusRing() override;
    FocusRing(const FocusRing&) = delete;
    FocusRing& operator=(const FocusRing&) = delete;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void follow(QWidget* focused);

    QPointer<QWidget> window_;
};

}  // namespace tkqt

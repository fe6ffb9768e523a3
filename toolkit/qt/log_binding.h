// The log's binding: the memo model's raw byte lines shown by a LogWidget.
//
// The model's changes are taken in on the window's frame clock, so a flood of short lines costs
// one scroll and one repaint per frame instead of one per line. After a clear the box shows the
// model's lines from the top, at once. The operator may type into the box; that text stays in the
// widget (the model only grows at its end, drops its oldest lines, or is cleared). "Save Log
// As..." writes the model's lines, not what the operator typed (log_file.h).
#pragma once

#include <cstdint>

#include "toolkit/qt/control_bindings.h"
#include "toolkit/qt/log_widget.h"

namespace tkqt {

class LogBinding : public ControlBinding {
  public:
    LogBinding(ViewState& view, tk::TMemo& model, QWidget* parent);
    ~LogBinding() override;
    LogBinding(const LogBinding&) = delete;
    LogBinding& operator=(const LogBinding&) = delete;

    // Shows at once what is held back for the next frame.
    void flush();

  protected:
    void applyOwn(tk::Aspect aspect) override;

  private:
    void saveLog();
    LogWidget* box() const { return static_cast<LogWidget*>(widget()); }

    tk::TMemo& model_;
    FrameClock::Client frame_ = 0;
    bool drawn_ = false;
    std::uint64_t shownClears_ = 0;
    std::uint64_t takenDrops_ = 0;
};

}  // namespace tkqt

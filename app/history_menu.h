// The History window opened from the main window: "Show History…" in the log's right-click
// menu and Ctrl+H anywhere in the window but the send text box, whose keys are its own. One
// History window, made when first asked for and raised when asked again; it follows the
// window's live history.
#pragma once

class TQM47f1;
namespace tkqt {
class QtFormView;
class HistoryWindow;
}  // namespace tkqt

void addHistoryToMainWindow(TQM47f1& form, tkqt::QtFormView& view);

// The History window, made and shown if it was not yet.
tkqt::HistoryWindow& showHistory(TQM47f1& form, tkqt::QtFormView& view);

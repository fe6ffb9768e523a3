// "Capture to File..." in the log's right-click menu, "Stop Capture" while a capture runs: the
// window's capture started and stopped by the operator, on Qt.
#pragma once

class TQM47f1;
namespace tkqt {
class QtFormView;
}

void addCaptureToLogMenu(TQM47f1& form, tkqt::QtFormView& view);

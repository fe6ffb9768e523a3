// The capture file: every event of the session on disk as it happens.
#include "app/qm47_form.h"

bool TQM47f1::CaptureHoldsDroppedRows() const {
    return false;
}

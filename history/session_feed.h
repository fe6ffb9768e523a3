// The session reader's events into a history: the one place that says which event changes what.
#pragma once

#include "history/history_model.h"
#include "protocol/session_events.h"

namespace history {

void apply(Model& model, const protocol::SessionEvent& event);

}  // namespace history

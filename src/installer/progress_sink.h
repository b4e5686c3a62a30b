// How a long job reports its progress: a percent of the bar (0 to 100, not
// clamped) and the status text beside it. The job does not know who shows
// them; the launcher hands them to its window (window/ui_bridge.h).
#pragma once

#include <functional>
#include <string>

namespace kestrove {

using ProgressSink = std::function<void(double percent, std::string text)>;

}  // namespace kestrove

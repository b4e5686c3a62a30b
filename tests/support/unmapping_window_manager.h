// A window manager on a test's own X server that never maps a window
// (x11_unmapping_wm.py): a window shown there is never on screen and never
// drawn. Ended with the fixture.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "process_runner.h"

namespace kestrove::testing {

class UnmappingWindowManager {
public:
    // `folder` holds the manager's two files.
    UnmappingWindowManager(const XvfbServer& x, const std::filesystem::path& folder);

    // None once it holds the display; else why it does not.
    std::optional<std::string> failure_to_hold();
    // The windows that asked to be mapped and were not.
    std::vector<std::string> kept() const;

private:
    std::filesystem::path ready_;
    std::filesystem::path kept_;
    ChildProcess process_;
};

}  // namespace kestrove::testing

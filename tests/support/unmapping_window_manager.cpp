/*
 * Runs x11_unmapping_wm.py on the given display; it reports back through two files, one created
 * once it holds the display and one listing kept windows line by line.
 */
#include "unmapping_window_manager.h"

#include <chrono>
#include <fstream>

namespace kestrove::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

UnmappingWindowManager::UnmappingWindowManager(const XvfbServer& x, const fs::path& folder)
    : ready_(folder / "wm-ready"),
      kept_(folder / "wm-kept"),
      process_({"/usr/bin/python3", KESTROVE_TEST_SUPPORT_DIR "/x11_unmapping_wm.py", ready_.string(), kept_.string()},
               {{"DISPLAY", x.display()}})
{
}

std::optional<std::string> UnmappingWindowManager::failure_to_hold()
{
    eventually([&] { return fs::exists(ready_) || !process_.running(); }, 30s);
    if (fs::exists(ready_)) return std::nullopt;
    // A failure waits a second for the script so that its stderr explains why.
    return "the window manager did not take the display: " + process_.wait(1s).err;
}

std::vector<std::string> UnmappingWindowManager::kept() const
{
    std::vector<std::string> windows;
    std::ifstream in(kept_);
    for (std::string line; std::getline(in, line);) windows.push_back(line);
    return windows;
}

}  // namespace kestrove::testing

// The version check at start-up: offers the self-update when the manifest
// names a newer version.
#pragma once

#include <chrono>

#include "records/config.h"
#include "update/self_update.h"
#include "window/main_window.h"

namespace kestrove {

// Each wait of the manifest request.
inline constexpr std::chrono::seconds version_check_timeout{10};

// Thread body of the version check. It reports nothing of its failures.
void check_for_update(SharedConfig config, SharedPendingUpdate pending, WeakWindow window,
                      std::chrono::milliseconds timeout = version_check_timeout);

}  // namespace kestrove

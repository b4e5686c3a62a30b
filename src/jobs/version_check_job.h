// The version check at start-up: offers the self-update when the manifest
// names a newer version.
#pragma once

#include "records/config.h"
#include "update/self_update.h"
#include "window/main_window.h"

namespace kestrove {

// Thread body of the version check. It reports nothing of its failures.
void check_for_update(SharedConfig config, SharedPendingUpdate pending, WeakWindow window);

}  // namespace kestrove

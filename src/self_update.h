// The version check at start-up and the self-update it may offer.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "config.h"
#include "main_window.h"
#include "records.h"

namespace kestrove {

inline constexpr const char* launcher_version = "1.1.0";

// The manifest of a newer version, once the version check has found one.
class PendingUpdate {
public:
    void set(VersionManifest manifest);
    std::optional<VersionManifest> get() const;

private:
    mutable std::mutex mutex_;
    std::optional<VersionManifest> manifest_;
};

using SharedPendingUpdate = std::shared_ptr<PendingUpdate>;

// Thread body of the version check.
void check_for_update(SharedConfig config, SharedPendingUpdate pending, WeakWindow window);

void on_install_update(const WeakWindow& window, const SharedPendingUpdate& pending);
void on_dismiss_update(const WeakWindow& window);

}  // namespace kestrove

/*
 * Holds the manifest of a newer version under a mutex, so one thread can store it with set while
 * another reads it with get.
 */
#include "self_update.h"

// Placeholder until the self-update lands.
namespace kestrove {
void PendingUpdate::set(VersionManifest manifest)
{
    std::lock_guard lock(mutex_);
    manifest_ = std::move(manifest);
}
std::optional<VersionManifest> PendingUpdate::get() const
{
    std::lock_guard lock(mutex_);
    // The optional is returned by value, so the caller's copy stays usable after the lock is
    // released.
    return manifest_;
}
void check_for_update(SharedConfig, SharedPendingUpdate, WeakWindow) {}
void on_install_update(const WeakWindow&, const SharedPendingUpdate&) {}
void on_dismiss_update(const WeakWindow&) {}
}  // namespace kestrove

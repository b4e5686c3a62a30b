// The version check at start-up and the self-update it may offer.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/update.h"
#include "records/config.h"
#include "records/records.h"
#include "window/main_window.h"

namespace kestrove {

inline constexpr const char* launcher_version = "1.1.0";

// The manifest of a newer version, once the version check has found one.
// Written only by the version check, copied by the install handler, never emptied.
class PendingUpdate {
public:
    void set(VersionManifest manifest);
    std::optional<VersionManifest> get() const;

private:
    mutable std::mutex mutex_;
    std::optional<VersionManifest> manifest_;
};

using SharedPendingUpdate = std::shared_ptr<PendingUpdate>;

// Walks both versions to the end of the longer one, a missing part being 0;
// the first pair that differs decides.
bool is_newer_version(const std::vector<std::uint32_t>& remote, const std::vector<std::uint32_t>& local);

// Thread body of the version check. It reports nothing of its failures.
void check_for_update(SharedConfig config, SharedPendingUpdate pending, WeakWindow window);

void on_install_update(const WeakWindow& window, const SharedPendingUpdate& pending);
void on_dismiss_update(const WeakWindow& window);

// What apply_update asks of the system; tests replace parts of it.
struct UpdateSystem {
    std::function<std::expected<std::filesystem::path, std::string>()> running_executable;
    std::function<unsigned()> process_id;
    std::function<std::expected<void, std::string>(const platform::UpdateScript&)> start_script;

    static UpdateSystem real();
};

// Thread body of the self-update; posts exactly one update result.
void apply_update(VersionManifest manifest, WeakWindow window, const UpdateSystem& system = UpdateSystem::real());

}  // namespace kestrove

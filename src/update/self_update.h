// The self-update: the manifest the version check found, and the update
// that replaces the launcher with it.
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

#include "installer/progress_sink.h"
#include "platform/update.h"
#include "records/records.h"

namespace kestrove {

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

// What apply_update asks of the system; tests replace parts of it.
struct UpdateSystem {
    std::function<std::expected<std::filesystem::path, std::string>()> running_executable;
    std::function<unsigned()> process_id;
    std::function<std::expected<void, std::string>(const platform::UpdateScript&)> start_script;

    static UpdateSystem real();
};

// The self-update, run on its own worker thread: downloads and verifies the
// new executable, writes apply-update.cmd and starts it. Success means the
// launcher should quit so that the script can replace it.
[[nodiscard]] std::expected<void, std::string> apply_update(const VersionManifest& manifest,
                                                            const ProgressSink& progress,
                                                            const UpdateSystem& system = UpdateSystem::real());

}  // namespace kestrove

// The verified download: HTTPS only, streamed into a file with progress, and a
// success only when the file's SHA-256 digest is the expected one. A digest
// that differs removes the file; a failed read or write, or a digest that
// cannot be computed, fails the download and keeps the file, partial or whole.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "installer/progress_sink.h"

namespace kestrove {

struct DownloadOptions {
    // Each wait: for the answer's headers, then for every single read.
    std::chrono::milliseconds timeout{std::chrono::seconds(30)};
    // A body that never ends must not fill the disk: past this size the
    // download fails. Far above any package the launcher gets.
    std::uint64_t size_limit = std::uint64_t{2048} << 20;
};

// `label` is shown in the progress texts, e.g. "Baixando TeamSpeak". The
// destination's folder must be private to the user (nobody else may plant
// or swap a file there). Redirects are followed only to https. A body past
// the size limit fails the download and its file is removed.
[[nodiscard]] std::expected<void, std::string> download_file(std::string_view url,
                                                             const std::filesystem::path& destination,
                                                             std::string_view expected_sha256, std::string_view label,
                                                             const ProgressSink& progress,
                                                             const DownloadOptions& options = {});

// The progress report after `received` of `total` bytes: 0 to 70 percent of
// the caller's bar, and "<label>... 0.5 MB de 2.5 MB".
double download_percent(std::uint64_t received, std::uint64_t total);
std::string download_progress_text(std::string_view label, std::uint64_t received, std::uint64_t total);

}  // namespace kestrove

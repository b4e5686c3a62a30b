// The verified download: HTTPS only, streamed into a file with progress,
// kept only when its SHA-256 digest is the expected one.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "installer/progress_sink.h"

namespace kestrove {

// `label` is shown in the progress texts, e.g. "Baixando TeamSpeak". The
// destination's folder must be private to the user (nobody else may plant
// or swap a file there). Redirects are followed only to https. A body past
// the size limit fails the download and its file is removed.
std::expected<void, std::string> download_file(std::string_view url, const std::filesystem::path& destination,
                                               std::string_view expected_sha256, std::string_view label,
                                               const ProgressSink& progress);

// The progress report after `received` of `total` bytes: 0 to 70 percent of
// the caller's bar, and "<label>... 0.5 MB de 2.5 MB".
double download_percent(std::uint64_t received, std::uint64_t total);
std::string download_progress_text(std::string_view label, std::uint64_t received, std::uint64_t total);

// Test seam: the largest body accepted (2048 MiB in the launcher).
void set_download_limit_for_tests(std::uint64_t bytes);

}  // namespace kestrove

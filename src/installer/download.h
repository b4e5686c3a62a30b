// The verified download: HTTPS only, streamed into a file with progress,
// kept only when its SHA-256 digest is the expected one.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "ui_bridge.h"

namespace kestrove {

// `label` is shown in the progress texts, e.g. "Baixando TeamSpeak".
std::expected<void, std::string> download_file(std::string_view url, const std::filesystem::path& destination,
                                               std::string_view expected_sha256, std::string_view label,
                                               const ProgressSink& progress);

}  // namespace kestrove

// Where the e2e tests save what they grab, for a person to look at:
// SCREENSHOTS/CASE/N-NAME.png, CASE being the test case's full name (its
// CTest name too) and N the order of its shots. Every case writes into a
// folder of its own, so no two cases, however they run side by side, write
// one file; the folder is emptied at the case's first shot, so it holds the
// pictures of its last run only. A second run of a case while the first one
// writes (two suites in one build tree) saves into SCREENSHOTS/CASE-PID.
#pragma once

#include <QImage>
#include <expected>
#include <filesystem>
#include <string>

namespace kestrove::testing {

// Saves `picture` as the case's next shot `name` (and `window`, when it is
// given, beside it as N-NAME-window.png); the file saved, or why not. A file
// that is there already belongs to another writer: it is left as it is, and
// the shot fails.
std::expected<std::filesystem::path, std::string> save_screenshot(const std::filesystem::path& screenshots,
                                                                  const std::string& test_case,
                                                                  const std::string& name, const QImage& picture,
                                                                  const QImage& window = {});

// The running case's full name as a folder name: "Suite.Case", with each "/"
// of a parameterised case's name as "-".
std::string current_test_case();

}  // namespace kestrove::testing

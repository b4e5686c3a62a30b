/*
 * Saves each test case's e2e shots into a folder of its own, numbered in the order taken.
 * save_screenshot keeps one CaseShots per screenshots/case path in a static map that lives as long
 * as the process. At a case's first shot, case_folder takes the case's lock file. While holding
 * it, it removes the CASE-PID folders of ended processes, then empties and recreates the folder it
 * will write. Later shots reuse that folder and counter, and the lock stays held in the map, so a
 * parallel run falls back to its own PID folder.
 */
#include "screenshot_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QLockFile>
#include <QString>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string_view>

namespace kestrove::testing {

namespace fs = std::filesystem;

namespace {

// Created, never replaced: a file already there is another writer's.
std::expected<void, std::string> save_new(const QImage& picture, const fs::path& file)
{
    QFile out(QString::fromStdString(file.string()));
    // NewOnly makes open fail on an existing file; exists() then tells that case apart from other
    // failures such as a missing folder.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (out.exists()) return std::unexpected(file.string() + " is there already: another writer's file");
        return std::unexpected("cannot create " + file.string() + ": " + out.errorString().toStdString());
    }
    if (!picture.save(&out, "PNG")) return std::unexpected("cannot save " + file.string());
    return {};
}

// What this process has saved of one case so far.
struct CaseShots {
    // Empty until case_folder succeeds; save_screenshot reads that emptiness as the case's first
    // shot.
    fs::path folder;
    // Raised before the file is written, so a failed shot still uses up its number.
    int taken = 0;
    // Kept in the map for the process's life, so the case's lock stays held across all later shots
    // of the case.
    std::unique_ptr<QLockFile> lock;
};

bool is_number(std::string_view text)
{
    // At least one ASCII digit and nothing else: "x" and "" are never taken for a process id.
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// The case's folder is the one run that holds its lock; a second run of the
// case beside it writes into a folder of its own process, CASE-PID, which the
// next holder removes once that process has ended.
std::expected<fs::path, std::string> case_folder(const fs::path& screenshots, const std::string& test_case,
                                                 CaseShots& shots)
{
    std::error_code failed;
    fs::create_directories(screenshots, failed);
    if (failed) return std::unexpected("cannot make " + screenshots.string() + ": " + failed.message());
    shots.lock = std::make_unique<QLockFile>(QString::fromStdString((screenshots / (test_case + ".lock")).string()));
    shots.lock->setStaleLockTime(0);
    // A timeout of 0 returns at once; held is false while another run has the lock.
    const bool held = shots.lock->tryLock(0);
    const std::string own = test_case + "-" + std::to_string(QCoreApplication::applicationPid());
    if (held)
        for (const fs::directory_entry& entry : fs::directory_iterator(screenshots, failed)) {
            const std::string name = entry.path().filename().string();
            // Only CASE-DIGITS names qualify, so another case such as Window.Busyish and a name
            // like CASE-x stay. Example: Window.Busy-2147483647 with no /proc/2147483647 entry is
            // removed.
            if (name.starts_with(test_case + "-") && is_number(std::string_view(name).substr(test_case.size() + 1)) &&
                !fs::exists("/proc/" + name.substr(test_case.size() + 1)))
                fs::remove_all(entry.path(), failed);
        }
    const fs::path folder = screenshots / (held ? test_case : own);
    // Emptying first leaves only this run's shots; a failure here skips the creation and is
    // reported below.
    fs::remove_all(folder, failed);
    if (!failed) fs::create_directories(folder, failed);
    if (failed) return std::unexpected("cannot make " + folder.string() + ": " + failed.message());
    return folder;
}

}  // namespace

std::expected<fs::path, std::string> save_screenshot(const fs::path& screenshots, const std::string& test_case,
                                                     const std::string& name, const QImage& picture,
                                                     const QImage& window)
{
    static std::map<fs::path, CaseShots> cases;
    // operator[] default-constructs the entry at a case's first shot, with an empty folder.
    CaseShots& shots = cases[screenshots / test_case];
    if (shots.folder.empty()) {
        auto folder = case_folder(screenshots, test_case, shots);
        // The folder stays empty after a failure, so the next shot of the case calls case_folder
        // again.
        if (!folder) return std::unexpected(folder.error());
        shots.folder = *folder;
    }
    // Example: the third shot named cache-confirmation becomes 3-cache-confirmation.png.
    const std::string stem = std::to_string(++shots.taken) + "-" + name;
    const fs::path file = shots.folder / (stem + ".png");
    if (auto saved = save_new(picture, file); !saved) return std::unexpected(saved.error());
    // The window picture is saved after the part; if it fails, the part's file stays on disk.
    if (!window.isNull())
        if (auto saved = save_new(window, shots.folder / (stem + "-window.png")); !saved)
            return std::unexpected(saved.error());
    return file;
}

std::string current_test_case()
{
    // current_test_info() is null outside a running test, so this is for test bodies only.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Example: suite "Prefix/Suite" and case "Case/0" give "Prefix-Suite.Case-0", one folder name
    // without subfolders.
    for (char& c : name)
        if (c == '/') c = '-';
    return name;
}

}  // namespace kestrove::testing

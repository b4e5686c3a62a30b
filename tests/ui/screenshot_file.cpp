#include "screenshot_file.h"

#include <QFile>
#include <QString>
#include <gtest/gtest.h>
#include <map>

namespace kestrove::testing {

namespace fs = std::filesystem;

namespace {

// Created, never replaced: a file already there is another writer's.
std::expected<void, std::string> save_new(const QImage& picture, const fs::path& file)
{
    QFile out(QString::fromStdString(file.string()));
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (out.exists()) return std::unexpected(file.string() + " is there already: another writer's file");
        return std::unexpected("cannot create " + file.string() + ": " + out.errorString().toStdString());
    }
    if (!picture.save(&out, "PNG")) return std::unexpected("cannot save " + file.string());
    return {};
}

}  // namespace

std::expected<fs::path, std::string> save_screenshot(const fs::path& screenshots, const std::string& test_case,
                                                     const std::string& name, const QImage& picture,
                                                     const QImage& window)
{
    // The shots this process has saved in each case's folder so far.
    static std::map<fs::path, int> shots;
    const fs::path folder = screenshots / test_case;
    int& taken = shots[folder];
    std::error_code failed;
    if (taken == 0) fs::remove_all(folder, failed);
    if (!failed) fs::create_directories(folder, failed);
    if (failed) return std::unexpected("cannot make " + folder.string() + ": " + failed.message());
    const std::string stem = std::to_string(++taken) + "-" + name;
    const fs::path file = folder / (stem + ".png");
    if (auto saved = save_new(picture, file); !saved) return std::unexpected(saved.error());
    if (!window.isNull())
        if (auto saved = save_new(window, folder / (stem + "-window.png")); !saved) return std::unexpected(saved.error());
    return file;
}

std::string current_test_case()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/') c = '-';
    return name;
}

}  // namespace kestrove::testing

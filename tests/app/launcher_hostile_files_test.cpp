// The real launcher started with something hostile where it reads one of its
// files at start-up: it must start, show its window and end with status 0
// when the window is closed, within a time-out, every time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "hostile_file.h"
#include "launcher_copy.h"
#include "log_messages.h"
#include "process_runner.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;
using testing::HostileKind;

// Each file read at start-up that a case can replace; path_of gives its place and file_name its
// part of the test name.
enum class StartupFile {
    config,
    news_cache,
    stats_cache,
    log,
    rotation_lock,
    redm_path,
    registry,
    saltychat_version,
    teamspeak_client,
};

// The hostile kinds, and two contents that were too much for the launcher.
enum class Content { folder, fifo, link_to_dev_zero, huge, millions_of_news_items, long_registry_continuation };

// One case: which start-up file is replaced, and by what.
struct Case {
    StartupFile file;
    Content content;
};

// Names must stay letters, digits and underscores, since they become gtest parameter names; the
// final return only covers values outside the enum.
std::string file_name(StartupFile file)
{
    switch (file) {
    case StartupFile::config: return "config_json";
    case StartupFile::news_cache: return "news_json";
    case StartupFile::stats_cache: return "stats_json";
    case StartupFile::log: return "launcher_log";
    case StartupFile::rotation_lock: return "rotation_lock";
    case StartupFile::redm_path: return "redm_path_txt";
    case StartupFile::registry: return "registry_file";
    case StartupFile::saltychat_version: return "saltychat_version";
    case StartupFile::teamspeak_client: return "teamspeak_client";
    }
    return "unknown";
}

std::string content_name(Content content)
{
    switch (content) {
    case Content::folder: return "folder";
    case Content::fifo: return "fifo";
    case Content::link_to_dev_zero: return "link_to_dev_zero";
    case Content::huge: return "huge";
    case Content::millions_of_news_items: return "millions_of_items";
    case Content::long_registry_continuation: return "long_continuation";
    }
    return "unknown";
}

// Nine files by four hostile kinds make 36 cases; each of the two oversized contents is tried only
// on the file it was made for, for 38 in all.
std::vector<Case> all_cases()
{
    std::vector<Case> cases;
    for (StartupFile file : {StartupFile::config, StartupFile::news_cache, StartupFile::stats_cache, StartupFile::log,
                             StartupFile::rotation_lock, StartupFile::redm_path, StartupFile::registry,
                             StartupFile::saltychat_version, StartupFile::teamspeak_client})
        for (Content content : {Content::folder, Content::fifo, Content::link_to_dev_zero, Content::huge})
            cases.push_back({file, content});
    cases.push_back({StartupFile::news_cache, Content::millions_of_news_items});
    cases.push_back({StartupFile::registry, Content::long_registry_continuation});
    return cases;
}

// 16 MiB of empty news items, as a hostile server may have sent and the
// launcher once cached.
std::string millions_of_news_items()
{
    // Starts with one item and adds three characters per item until within 8 bytes of 16 MiB: 11 +
    // 3k reaches 16,777,208 at k = 5,592,399, so the feed closes at 16,777,210 bytes holding
    // 5,592,400 items.
    std::string feed = R"({"news":[{})";
    // Reserving the full 16 MiB up front keeps the millions of appends from reallocating.
    feed.reserve(std::size_t{16} << 20);
    while (feed.size() < (std::size_t{16} << 20) - 8) feed += ",{}";
    return feed + "]}";
}

// A 3 MB registry export whose one line of blanks goes on over 300,000 lines.
std::string long_registry_continuation()
{
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\K]\r\n";
    // Two million blanks end in a backslash before the line break, and each of the 300,000 lines
    // after holds only a backslash, so the value line is reached only past all the continuations,
    // about 2.9 MB in.
    text += std::string(2'000'000, ' ') + "\\\r\n";
    for (int i = 0; i < 300'000; ++i) text += "\\\r\n";
    return text + "\"V\"=\"end\"\r\n";
}

class HostileStartupFile : public ::testing::TestWithParam<Case> {
protected:
    // Runs before each case's make, so the hostile content replaces one of these ordinary files;
    // the copy member is already built when this body runs.
    HostileStartupFile()
    {
        // A machine with TeamSpeak and SaltyChat installed, so that their
        // files are read at start-up too, and an empty registry export.
        fs::create_directories(teamspeak_client().parent_path());
        fs::copy_file(testing::source_dir() / "tests/platform/fixtures/translated.exe", teamspeak_client());
        testing::write_file(plugins() / "saltychat_win64.dll", "plugin");
        testing::write_file(plugins() / "saltychat.version", "2.3.1");
        // The registry export holds only its header line, so by default it names no keys.
        testing::write_file(registry(), "Windows Registry Editor Version 5.00\r\n");
        fs::create_directories(copy.app() / "cache");
        fs::create_directories(copy.app() / "logs");
    }

    fs::path plugins() const { return copy.home / "roaming" / "TS3Client" / "plugins"; }
    fs::path teamspeak_client() const { return copy.home / "programs" / "TeamSpeak 3 Client" / "ts3client_win64.exe"; }
    fs::path registry() const { return copy.home / "registry.reg"; }

    // The registry path is the test's own file, handed to the launcher through
    // KESTROVE_REGISTRY_FILE in the test body.
    fs::path path_of(StartupFile file) const
    {
        switch (file) {
        case StartupFile::config: return copy.config();
        case StartupFile::news_cache: return copy.app() / "cache" / "news.json";
        case StartupFile::stats_cache: return copy.app() / "cache" / "stats.json";
        case StartupFile::log: return copy.log_path();
        case StartupFile::rotation_lock: return copy.app() / "logs" / "rotation.lock";
        case StartupFile::redm_path: return copy.app() / "redm_path.txt";
        case StartupFile::registry: return registry();
        case StartupFile::saltychat_version: return plugins() / "saltychat.version";
        case StartupFile::teamspeak_client: return teamspeak_client();
        }
        return {};
    }

    // The four hostile kinds come from make_hostile; the two oversized contents are written as
    // regular files.
    void make(const fs::path& path, Content content) const
    {
        switch (content) {
        case Content::folder: testing::make_hostile(path, HostileKind::folder); return;
        case Content::fifo: testing::make_hostile(path, HostileKind::fifo); return;
        case Content::link_to_dev_zero: testing::make_hostile(path, HostileKind::link_to_dev_zero); return;
        case Content::huge: testing::make_hostile(path, HostileKind::huge); return;
        case Content::millions_of_news_items: testing::write_file(path, millions_of_news_items()); return;
        case Content::long_registry_continuation: testing::write_file(path, long_registry_continuation()); return;
        }
    }

    // The lines the log must hold for this case, after the banner.
    std::vector<std::string> expected_lines(const Case& c) const
    {
        // A bad config gets its own line: a folder yields the system's error text, an oversized
        // file the 16 MiB limit, and a fifo or a link to /dev/zero the not-a-regular-file text.
        if (c.file == StartupFile::config) {
            switch (c.content) {
            case Content::folder: return {"Falha ao ler config.json: Is a directory (os error 21). Usando padrões."};
            case Content::huge:
                return {"Falha ao ler config.json: arquivo maior que o limite de 16 MiB. Usando padrões."};
            default: return {"Falha ao ler config.json: não é um arquivo comum. Usando padrões."};
            }
        }
        if (c.content == Content::millions_of_news_items) {
            // Inverts the feed's length: (16,777,210 - 12) / 3 + 1 = 5,592,400 items, of which all
            // but 1000 must be reported discarded, 5,591,400.
            const std::uint64_t items = (millions_of_news_items().size() - 12) / 3 + 1;
            return {"Usando config.json externo.", "Feed de notícias com mais de 1000 itens: " +
                                                       std::to_string(items - 1000) + " item(ns) descartado(s)."};
        }
        return {"Usando config.json externo."};
    }

    testing::LauncherCopy copy;
};

TEST_P(HostileStartupFile, StartsShowsItsWindowAndEndsWithStatusZero)
{
    const Case c = GetParam();
    const fs::path path = path_of(c.file);
    make(path, c.content);
    // symlink_status sees a link to /dev/zero as a link rather than following it, so the check
    // below tells whether the link itself was replaced.
    const auto kind_before = fs::symlink_status(path).type();

    testing::XvfbServer x;
    testing::ProcessResult ended;
    const auto closed = copy.run_and_close(x, ended, {{"KESTROVE_REGISTRY_FILE", registry().string()}});
    // A nonzero status from closing is read as a window that never appeared; ended holds the
    // launcher's own end.
    ASSERT_EQ(closed.exit_status, 0) << "the window was never shown: " << closed.err << ended.err;
    EXPECT_EQ(ended.exit_status, 0) << ended.err;

    // What stood there is left as it was; only a large regular log is rotated, as ever.
    if (c.file == StartupFile::log && c.content == Content::huge)
        EXPECT_EQ(fs::file_size(copy.app() / "logs" / "launcher.1.log"), std::uint64_t{4} << 30);
    else
        EXPECT_EQ(fs::symlink_status(path).type(), kind_before);

    const std::string text = copy.log();
    // When the log itself is hostile and not just large, the launcher must write nothing at all.
    if (c.file == StartupFile::log && c.content != Content::huge) {
        EXPECT_EQ(text, "") << "logging stays off";
        return;
    }
    std::vector<std::string> lines;
    // Only lines ending in a newline are taken, each without its first 20 characters, the prefix
    // before the message.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start + 20, end - start - 20));
    ASSERT_GE(lines.size(), 2u) << text;
    EXPECT_EQ(lines.front(), testing::started_message());
    // The banner opens the log and the closing line ends it, so the launcher ran its whole course.
    EXPECT_EQ(lines.back(), "Launcher encerrado.");
    for (const std::string& expected : expected_lines(c))
        EXPECT_EQ(std::ranges::count(lines, expected), 1) << expected << "\n" << text;
}

INSTANTIATE_TEST_SUITE_P(EveryFileReadAtStartUp, HostileStartupFile, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return file_name(info.param.file) + "_" + content_name(info.param.content);
                         });

}  // namespace
}  // namespace kestrove

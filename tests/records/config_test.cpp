/*
 * Tests the launcher configuration at three levels. read_launcher_config is checked on text, in
 * object or array form, with its exact error messages and positions. load_config_file is checked
 * on one file, with the single line it logs for each outcome. load_config is checked through a
 * copied config_probe process, where only config.json beside the executable counts. LoggedFolder
 * and ProbeFolder give each case a fresh temporary folder and strip the timestamp from each log
 * line before comparing. The defaults are checked against the settings constants.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config_text.h"
#include "default_settings.h"
#include "hostile_file.h"
#include "log/log.h"
#include "records/config.h"
#include "temp_dir.h"

extern char** environ;

namespace kestrove {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Every field is present in object form, and the package of the second field is given as an array.
// The error positions expected below depend on this exact layout. The spaces in " cd02 " show that
// text is kept as written, not trimmed.
const std::string valid_config = R"({
  "teamSpeak": {"version": "3.6.1", "downloadUrl": "https://127.0.0.1:8443/ts.exe", "sha256": "AB01"},
  "saltyChat": ["4.0.0", "https://127.0.0.1:8443/salty.ts3_plugin", " cd02 "],
  "serverAddress": "127.0.0.1:30120",
  "teamSpeakHost": "ts.example",
  "pureMode": 2,
  "newsUrl": "https://127.0.0.1:8443/news.json",
  "siteUrl": "http://site.example",
  "dashUrl": "dash",
  "statsUrl": "https://127.0.0.1:8443/stats",
  "updateUrl": "https://127.0.0.1:8443/version.json"
})";

// The values of valid_config in LauncherConfig's field order.
LauncherConfig valid_config_value()
{
    return {{"3.6.1", "https://127.0.0.1:8443/ts.exe", "AB01"},
            {"4.0.0", "https://127.0.0.1:8443/salty.ts3_plugin", " cd02 "},
            "127.0.0.1:30120",
            "ts.example",
            2,
            "https://127.0.0.1:8443/news.json",
            "http://site.example",
            "dash",
            "https://127.0.0.1:8443/stats",
            "https://127.0.0.1:8443/version.json"};
}

// valid_config with one piece of its text replaced.
std::string edited(const std::string& from, const std::string& to)
{
    std::string text = valid_config;
    // from must occur in valid_config, and only its first occurrence is replaced. If it is absent,
    // find yields npos and replace throws std::out_of_range.
    text.replace(text.find(from), from.size(), to);
    return text;
}

TEST(DefaultConfig, PointsAtTheServersOwnHosts)
{
    const LauncherConfig config = default_config();
    // The download base is built from the settings host, so both package URLs share it.
    const std::string download = "https://" + std::string(settings::download_host) + "/apps/";
    EXPECT_EQ(config.teamSpeak, (PackageInfo{"3.6.2", download + "TeamSpeak3-Client-win64-3.6.2.exe",
                                             std::string(settings::teamspeak_sha256)}));
    EXPECT_EQ(config.saltyChat,
              (PackageInfo{"4.1.0", download + "SaltyChat_4.1.0.ts3_plugin", std::string(settings::saltychat_sha256)}));
    EXPECT_EQ(config.serverAddress, std::string(settings::game_host) + ":30120");
    EXPECT_EQ(config.teamSpeakHost, settings::teamspeak_host);
    EXPECT_EQ(config.pureMode, 0);
    const std::string site = "https://" + std::string(settings::site_host);
    const std::string dash = "https://" + std::string(settings::dash_host);
    EXPECT_EQ(config.newsUrl, site + "/launcher/news.json");
    EXPECT_EQ(config.siteUrl, site);
    EXPECT_EQ(config.dashUrl, dash + "/scoreboard");
    EXPECT_EQ(config.statsUrl, dash + "/backend/player/characters.php");
    EXPECT_EQ(config.updateUrl, site + "/launcher/version.json");
    // Each digest must be 64 hexadecimal characters of either case, the length of a SHA-256 in
    // hex.
    for (auto digest : {settings::teamspeak_sha256, settings::saltychat_sha256}) {
        EXPECT_EQ(digest.size(), 64u);
        EXPECT_EQ(digest.find_first_not_of("0123456789abcdefABCDEF"), std::string_view::npos);
    }
}

TEST(ConfigReader, TakesEveryTextAsWritten)
{
    const auto config = read_launcher_config(valid_config);
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(*config, valid_config_value());

    // In the array form the top level is ten values in field order, and each package is a
    // three-element array. 255 is the largest u8 value and is accepted.
    const auto array = read_launcher_config(
        R"([["1","u","s"],["2","v","t"],"host:1","ts",255,"n","s","d","st","up"])");
    ASSERT_TRUE(array) << array.error();
    EXPECT_EQ(*array, (LauncherConfig{{"1", "u", "s"}, {"2", "v", "t"}, "host:1", "ts", 255, "n", "s", "d", "st", "up"}));
}

TEST(ConfigReader, RefusesEveryFaultWithItsPlace)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {edited(R"(,
  "updateUrl": "https://127.0.0.1:8443/version.json")", ""),
         "missing field `updateUrl` at line 11 column 1"},
        {edited(R"("pureMode": 2)", R"("pureMode": 300)"), "invalid value: integer `300`, expected u8 at line 6 column 17"},
        {edited(R"("pureMode": 2)", R"("pureMode": 256)"), "invalid value: integer `256`, expected u8 at line 6 column 17"},
        {edited(R"("pureMode": 2)", R"("pureMode": -1)"), "invalid value: integer `-1`, expected u8 at line 6 column 16"},
        {edited(R"("pureMode": 2)", R"("pureMode": 2.5)"), "invalid type: floating point `2.5`, expected u8 at line 6 column 17"},
        {edited(R"("pureMode": 2)", R"("pureMode": "2")"), "invalid type: string \"2\", expected u8 at line 6 column 17"},
        {edited(R"("pureMode": 2)", R"("pureMode": null)"), "invalid type: null, expected u8 at line 6 column 18"},
        {edited(R"("sha256": "AB01")", R"("sha256": "AB01", "version": "x")"),
         "duplicate field `version` at line 2 column 111"},
        {edited(R"("AB01"})", R"("AB01"}, "teamSpeak": {})"), "duplicate field `teamSpeak` at line 2 column 114"},
        {edited(R"(, "sha256": "AB01")", ""), "missing field `sha256` at line 2 column 83"},
        {edited(R"(, " cd02 ")", ""),
         "invalid length 2, expected struct PackageInfo with 3 elements at line 3 column 67"},
        {edited(R"(" cd02 "])", R"(" cd02 ", 4])"), "trailing characters at line 3 column 79"},
        {edited(R"("dash")", "[]"), "invalid type: sequence, expected a string at line 9 column 13"},
        {edited(R"("teamSpeakHost")", R"("TeamSpeakHost")"), "missing field `teamSpeakHost` at line 12 column 1"},
        {valid_config + "\n" + valid_config, "trailing characters at line 13 column 1"},
        {"\xEF\xBB\xBF" + valid_config, "expected value at line 1 column 1"},
        {R"(["1"])", "invalid type: string \"1\", expected struct PackageInfo at line 1 column 4"},
        {R"([["1","u","s"]])", "invalid length 1, expected struct LauncherConfig with 10 elements at line 1 column 15"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"7", "invalid type: integer `7`, expected struct LauncherConfig at line 1 column 1"},
    };
    // A text that parses yields "ok", which equals no expected message, so wrongly accepting any
    // case fails the check.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto config = read_launcher_config(c.text);
        EXPECT_EQ(config ? "ok" : config.error(), c.expected);
    }
}

TEST(ConfigReader, AcceptsAnyPureModeByteAndExtraKeys)
{
    // The bounds 0 and 255 and a value between them. Each must read back as the same decimal text.
    for (const char* mode : {"0", "7", "255"}) {
        const auto config = read_launcher_config(edited(R"("pureMode": 2)", std::string(R"("pureMode": )") + mode));
        ASSERT_TRUE(config) << config.error();
        EXPECT_EQ(std::to_string(config->pureMode), mode);
    }
    // Keys the reader does not know are ignored at any depth, including nested nulls and a name
    // one character longer than a real field. They are inserted right after the opening brace.
    const auto commented = read_launcher_config(
        edited("{\n", "{\n  \"_comment\": {\"why\": [\"nested\", {\"x\": null}]}, \"teamSpeak2\": 1,\n"));
    ASSERT_TRUE(commented) << commented.error();
    EXPECT_EQ(*commented, valid_config_value());
}

// The log of one test: launcher.log in a fresh app folder.
class LoggedFolder {
public:
    // The log is set up under the app subfolder, which is where messages reads launcher.log from.
    // One LoggedFolder is made per case, so logs never mix.
    LoggedFolder() { init_log(dir_.path() / "app"); }
    const TempDir& dir() const { return dir_; }
    std::vector<std::string> messages() const
    {
        std::vector<std::string> lines;
        std::string text = read_file(dir_.path() / "app" / "logs" / "launcher.log");
        // Only text ended by a newline counts as a line. start jumps past each newline, and
        // anything after the last one is ignored.
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start + 20, end - start - 20));  // after "YYYY-MM-DD hh:mm:ss "
        return lines;
    }

private:
    TempDir dir_;
};

TEST(LoadConfigFile, HasFourOutcomes)
{
    struct Case {
        const char* name;
        std::string bytes;  // of config.json; "<none>" for no file
        std::vector<std::string> log;
        LauncherConfig expected;
        std::optional<testing::HostileKind> hostile = std::nullopt;  // instead of the bytes
    };
    // A missing file gives the defaults with nothing logged. A valid file logs that the external
    // file is used. Every failure logs one line and falls back to the defaults as a whole, never
    // in part.
    const Case cases[] = {
        {"missing", "<none>", {}, default_config()},
        {"valid", valid_config, {"Usando config.json externo."}, valid_config_value()},
        {"nine keys", edited(R"(,
  "updateUrl": "https://127.0.0.1:8443/version.json")", ""),
         {"config.json inválido: missing field `updateUrl` at line 11 column 1. Usando padrões."}, default_config()},
        {"folder", "", {"Falha ao ler config.json: Is a directory (os error 21). Usando padrões."},
         default_config(), testing::HostileKind::folder},
        {"not utf-8", edited("ts.example", "ts\xFF"),
         {"Falha ao ler config.json: o conteúdo não é texto UTF-8 válido. Usando padrões."}, default_config()},
        // Nothing but a regular file is read, never waited on, never past 16 MiB.
        {"fifo", "", {"Falha ao ler config.json: não é um arquivo comum. Usando padrões."}, default_config(),
         testing::HostileKind::fifo},
        {"link to /dev/zero", "", {"Falha ao ler config.json: não é um arquivo comum. Usando padrões."},
         default_config(), testing::HostileKind::link_to_dev_zero},
        {"huge", "", {"Falha ao ler config.json: arquivo maior que o limite de 16 MiB. Usando padrões."},
         default_config(), testing::HostileKind::huge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoggedFolder folder;
        const fs::path file = folder.dir() / "config.json";
        if (c.hostile)
            testing::make_hostile(file, *c.hostile);
        else if (c.bytes != "<none>")
            write_file(file, c.bytes);
        // The path is passed directly, so the folder choice of load_config plays no part here.
        EXPECT_EQ(load_config_file(file), c.expected);
        EXPECT_EQ(folder.messages(), c.log);
    }
}

TEST(ConfigFolder, IsTheExecutablesFolderElseTheCurrentOne)
{
    // The result is the parent of the executable's path. Without a path, or with a bare name that
    // has no parent folder, it falls back to the current folder.
    EXPECT_EQ(config_folder(fs::path("/opt/kestrove/launcher.exe")), fs::path("/opt/kestrove"));
    EXPECT_EQ(config_folder(std::nullopt), fs::current_path());
    EXPECT_EQ(config_folder(fs::path("launcher.exe")), fs::current_path());
}

// Runs the probe from a folder of the test's own: config.json beside it is
// the one that counts, not the one in the current folder.
class ProbeFolder {
public:
    // The probe binary is copied into bin, so its own location is the temporary folder. The valid
    // config.json in cwd would make a probe that reads the current folder report valid_config
    // instead of the defaults.
    ProbeFolder()
    {
        fs::create_directories(dir_ / "bin");
        fs::copy_file(CONFIG_PROBE_PATH, dir_ / "bin" / "config_probe");
        write_file(dir_ / "cwd" / "config.json", valid_config);  // must be ignored
    }
    fs::path beside_exe() const { return dir_ / "bin" / "config.json"; }

    // The configuration the probe loaded, and the lines it logged.
    std::pair<std::string, std::vector<std::string>> run() const
    {
        const std::string exe = (dir_ / "bin" / "config_probe").string();
        const std::string app = (dir_ / "app").string();
        const std::string out = (dir_ / "out.txt").string();
        // The probe's usage is exe, APP_DIR and OUTPUT, and the list ends with a null pointer as
        // posix_spawn requires.
        std::vector<char*> argv{const_cast<char*>(exe.c_str()), const_cast<char*>(app.c_str()),
                                const_cast<char*>(out.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child starts in cwd while this process keeps its own current folder.
        posix_spawn_file_actions_addchdir_np(&actions, (dir_ / "cwd").c_str());
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0);
        if (spawned != 0) return {};
        // Wait at most 60 seconds for the probe to end.
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (pidfd >= 0) {
            pollfd ready{pidfd, POLLIN, 0};
            EXPECT_EQ(::poll(&ready, 1, 60'000), 1) << "the probe did not end";
            ::close(pidfd);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Only a normal exit with status 0 passes.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

        std::vector<std::string> lines;
        std::error_code missing;
        // A probe that logged nothing leaves no log file, and lines stays empty. The error_code
        // form keeps exists from throwing.
        if (fs::exists(dir_ / "app" / "logs" / "launcher.log", missing)) {
            const std::string text = read_file(dir_ / "app" / "logs" / "launcher.log");
            for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
                lines.push_back(text.substr(start + 20, end - start - 20));
        }
        return {read_file(out), lines};
    }

private:
    TempDir dir_;
};

TEST(LoadConfig, ReadsConfigJsonBesideTheRunningExecutable)
{
    ProbeFolder probe;
    // pureMode 7 differs from the 2 in cwd's copy, so the result shows which file was read.
    write_file(probe.beside_exe(), edited(R"("pureMode": 2)", R"("pureMode": 7)"));
    auto expected = valid_config_value();
    expected.pureMode = 7;
    const auto [config, log] = probe.run();
    EXPECT_EQ(config, testing::config_text(expected));
    EXPECT_EQ(log, std::vector<std::string>{"Usando config.json externo."});
}

TEST(LoadConfig, UsesTheDefaultsSilentlyWithoutConfigJson)
{
    ProbeFolder probe;
    const auto [config, log] = probe.run();
    EXPECT_EQ(config, testing::config_text(default_config()));
    EXPECT_TRUE(log.empty());
}

TEST(LoadConfig, ReplacesAnInvalidFileWholeByTheDefaults)
{
    ProbeFolder probe;
    write_file(probe.beside_exe(), valid_config + "\n{}");
    const auto [config, log] = probe.run();
    EXPECT_EQ(config, testing::config_text(default_config()));
    EXPECT_EQ(log, std::vector<std::string>{
                       "config.json inválido: trailing characters at line 13 column 1. Usando padrões."});
}

TEST(LoadConfig, LogsAFolderNamedConfigJsonAsAReadError)
{
    ProbeFolder probe;
    // A folder named config.json is reported as a read error, not as invalid content.
    fs::create_directory(probe.beside_exe());
    const auto [config, log] = probe.run();
    EXPECT_EQ(config, testing::config_text(default_config()));
    EXPECT_EQ(log, std::vector<std::string>{
                       "Falha ao ler config.json: Is a directory (os error 21). Usando padrões."});
}

}  // namespace
}  // namespace kestrove

// The SaltyChat plugin install with plugin packages made by other tools.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include "installer/file_digest.h"
#include "net_environment.h"
#include "test_certificates.h"
#include "test_server.h"
#include "voice_machine.h"
#include "zip_fixture.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;
using testing::WindowRecord;

class SaltyChatInstall : public ::testing::Test {
protected:
    // Each test starts with the client installed, so the step gets past its check for it;
    // NoClientMeansNoDownload removes the install folder to reach that check.
    SaltyChatInstall()
    {
        machine.install_client();
        // The three values are read back later as version, downloadUrl and sha256: the marker must
        // hold "2.3.1", and the fake download's record at the end of the first test echoes the URL
        // and "ab12".
        config.saltyChat = {"2.3.1", "https://downloads.kestrove.example/saltychat.ts3_plugin", "ab12"};
    }

    // Serves the package of `kind` and runs the step.
    std::expected<void, std::string> install(std::string_view kind)
    {
        const auto fixture = testing::make_zip_fixture(kind, machine.root / "fixture");
        // The archive is served under the label "Baixando SaltyChat", the same label that opens
        // the recorded download line. Each entry of expected holds the bytes one plugin entry must
        // end up with: expected[0] is the dll and expected[1] is the icon.
        machine.served_files["Baixando SaltyChat"] = fixture.archive;
        expected = fixture.expected;
        return run();
    }
    std::expected<void, std::string> run()
    {
        // The window's own sink posts each update to the recorder as a task instead of applying it
        // at once, so the result is held back until those tasks have run.
        auto result = install_saltychat(config, machine.recorder->progress(), machine.options);
        // Draining on the test thread turns each posted update into one WindowRecord. Without this
        // call, records would stay empty.
        machine.recorder->run_pending();
        return result;
    }

    testing::VoiceMachine machine;
    LauncherConfig config;
    std::vector<std::string> expected;
};

TEST_F(SaltyChatInstall, WritesOnlyThePluginsEntriesAndLogsTheSuspiciousOnes)
{
    // The "plugin" kind mixes the real plugin entries with entry names that must be refused, so
    // one run covers both.
    ASSERT_TRUE(install("plugin"));

    const fs::path plugins = machine.plugins();
    // files_below gives paths relative to the folder. The expected lists are written in byte
    // order: '.' (0x2E) comes before '/' (0x2F), and '/' comes before '_' (0x5F).
    EXPECT_EQ(testing::VoiceMachine::files_below(plugins),
              (std::vector<std::string>{"saltychat.version", "saltychat/icon.png", "saltychat_win64.dll"}));
    EXPECT_EQ(testing::read_file(plugins / "saltychat_win64.dll"), expected[0]);
    EXPECT_EQ(testing::read_file(plugins / "saltychat/icon.png"), expected[1]);
    // The marker holds exactly the configured version, with no newline added.
    EXPECT_EQ(testing::read_file(plugins / "saltychat.version"), "2.3.1");
    // Nothing landed anywhere else on the machine but the package itself.
    for (const std::string& file : testing::VoiceMachine::files_below(machine.root / "Roaming"))
        EXPECT_TRUE(file.starts_with("TS3Client/plugins/")) << file;
    // The downloaded package stays in the download folder, named like the URL's last segment.
    EXPECT_EQ(testing::VoiceMachine::files_below(machine.download_folder()),
              std::vector<std::string>{"saltychat.ts3_plugin"});

    // Each refused entry is logged once, in archive order, and the install goes on. The refused
    // names step out through "..", hold ".." inside a name, start with "/", start with a drive
    // letter, or carry a ":" suffix.
    EXPECT_EQ(machine.log_lines(), (std::vector<std::string>{
                                       "Instalando SaltyChat...",
                                       "Entrada ZIP suspeita ignorada: plugins/saltychat/../../evil.dll",
                                       "Entrada ZIP suspeita ignorada: plugins/a..b.dll",
                                       "Entrada ZIP suspeita ignorada: /plugins/absolute.dll",
                                       "Entrada ZIP suspeita ignorada: C:/plugins/drive.dll",
                                       "Entrada ZIP suspeita ignorada: plugins/stream.dll:hidden",
                                       "Entrada ZIP suspeita ignorada: plugins/../back.dll",
                                       "SaltyChat instalado com sucesso.",
                                   }));
    // Records are the window state after each delivery, so this is the exact sequence shown:
    // preparation at 0, one download update at 35, extraction at 85 and the finish at 100.
    EXPECT_EQ(machine.recorder->records, (std::vector<WindowRecord>{
                                             {0, "Preparando download do SaltyChat..."},
                                             {35, "Baixando SaltyChat... 1.0 MB de 2.0 MB"},
                                             {85, "Instalando plugin SaltyChat..."},
                                             {100, "SaltyChat instalado!"},
                                         }));
    // The fake download records label, URL and digest on one line, so this proves the configured
    // values reach it unchanged.
    EXPECT_EQ(machine.downloads, std::vector<std::string>{
                                     "Baixando SaltyChat https://downloads.kestrove.example/saltychat.ts3_plugin ab12"});
}

TEST_F(SaltyChatInstall, Deflate64AndZstandardPackagesInstallLikeAnyOther)
{
    for (const char* kind : {"plugin_deflate64", "plugin_zstd"}) {
        SCOPED_TRACE(kind);
        // The fixture and the plugins folder are cleared on each pass, so the second kind cannot
        // pass on files left by the first.
        fs::remove_all(machine.root / "fixture");
        fs::remove_all(machine.plugins());
        ASSERT_TRUE(install(kind));
        EXPECT_EQ(testing::read_file(machine.plugins() / "saltychat_win64.dll"), expected[0]);
    }
}

// The error prefix shows where reading failed: "Erro ao ler entrada ZIP" for a single entry, and
// "Falha ao ler arquivo .ts3_plugin" when the archive itself cannot be read.
TEST_F(SaltyChatInstall, BadPackagesFailWithTheReadersTextAndWriteNoMarker)
{
    struct Case {
        const char* kind;
        std::string error;
    };
    const Case cases[] = {
        {"plugin_encrypted", "Erro ao ler entrada ZIP: unsupported Zip archive: Password required to decrypt file"},
        {"lying_size", "Erro ao ler entrada ZIP: invalid Zip archive: entry holds more data than its declared size"},
        {"overlap", "Falha ao ler arquivo .ts3_plugin: invalid Zip archive: entries overlap or run past the central "
                    "directory"},
        {"crc", "Erro ao ler entrada ZIP: Invalid checksum"},
        {"truncated",
         "Falha ao ler arquivo .ts3_plugin: invalid Zip archive: not a ZIP archive (no end of central directory record)"},
        {"plugin_other_names", "Plugin SaltyChat não encontrado após instalação."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        fs::remove_all(machine.root / "fixture");
        fs::remove_all(machine.plugins());
        // A file of the player's that a damaged entry names keeps its bytes.
        testing::write_file(machine.plugins() / "a.txt", "old");
        auto result = install(c.kind);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(testing::read_file(machine.plugins() / "a.txt"), "old");
        const auto left = testing::VoiceMachine::files_below(machine.plugins());
        // plugin_other_names unpacks without error but holds no entry with the expected plugin
        // name. Its entries and the marker are written, and only the final presence check fails.
        // Every other kind must leave a.txt alone in the folder.
        if (std::string(c.kind) == "plugin_other_names")
            EXPECT_EQ(left, (std::vector<std::string>{"a.txt", "saltychat.version", "voice_win64.dll"}));
        else
            EXPECT_EQ(left, std::vector<std::string>{"a.txt"}) << "no marker, no half-written file";
    }
}

TEST_F(SaltyChatInstall, LinksInThePluginsFolderAreNeverWrittenThrough)
{
    const fs::path outside = machine.root / "outside";
    testing::write_file(outside / "victim.dll", "victim");
    fs::create_directories(machine.plugins());
    // There are two links: a file link at the dll's name pointing at victim.dll, and a folder link
    // at the icon's folder pointing at outside.
    fs::create_symlink(outside / "victim.dll", machine.plugins() / "saltychat_win64.dll");
    fs::create_symlink(outside, machine.plugins() / "saltychat");

    auto result = install("plugin");
    ASSERT_FALSE(result);
    // Creating the icon's folder meets the link at saltychat and fails with OS error 20. The step
    // does not follow the link, so nothing is written into outside.
    EXPECT_EQ(result.error(), "Falha ao criar diretório: Not a directory (os error 20)");
    EXPECT_EQ(testing::VoiceMachine::files_below(outside), std::vector<std::string>{"victim.dll"});
    EXPECT_EQ(testing::read_file(outside / "victim.dll"), "victim");
    // The file entry before the folder replaced the link itself.
    EXPECT_FALSE(fs::is_symlink(machine.plugins() / "saltychat_win64.dll"));
    EXPECT_EQ(testing::read_file(machine.plugins() / "saltychat_win64.dll"), expected[0]);
}

TEST_F(SaltyChatInstall, WhatACrashedInstallLeftInItsFoldersGoes)
{
    // The temporary files of an install killed in the middle of its writes.
    const std::string leftover = ".kestrove-00000000deadbeef.tmp";
    // At 50,000 bytes, the leftover's size alone does not keep it.
    testing::write_file(machine.plugins() / leftover, std::string(50'000, 'x'));
    testing::write_file(machine.plugins() / "saltychat" / leftover, "half an icon");
    // The folder "other" is not one the package writes, so its leftover stays. Only the leftovers
    // in the plugins folder and in saltychat go, and .hidden stays too.
    testing::write_file(machine.plugins() / "other" / leftover, "not a folder the package writes");
    testing::write_file(machine.plugins() / ".hidden", "the player's own");

    ASSERT_TRUE(install("plugin"));
    EXPECT_EQ(testing::VoiceMachine::files_below(machine.plugins()),
              (std::vector<std::string>{".hidden", "other/" + leftover, "saltychat.version", "saltychat/icon.png",
                                        "saltychat_win64.dll"}));
}

TEST_F(SaltyChatInstall, NoClientMeansNoDownload)
{
    // Without the client's install folder, the step stops before any download or window update, so
    // only the opening log line is written.
    fs::remove_all(machine.install_dir());
    auto result = run();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Instale o TeamSpeak antes do SaltyChat.");
    EXPECT_TRUE(machine.downloads.empty());
    // Nothing was posted, so draining produced no records.
    EXPECT_TRUE(machine.recorder->records.empty());
    EXPECT_EQ(machine.log_lines(), std::vector<std::string>{"Instalando SaltyChat..."});
}

TEST_F(SaltyChatInstall, DownloadErrorsBecomeTheResult)
{
    // With download cleared, the step uses download_file. That function refuses the http URL, and
    // its text is returned as the step's result.
    machine.options.download = nullptr;  // the real download_file
    config.saltyChat.downloadUrl = "http://downloads.kestrove.example/saltychat.ts3_plugin";
    auto result = run();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Download bloqueado: apenas HTTPS é permitido.");
    // The refusal comes before the plugins folder is even created.
    EXPECT_FALSE(fs::exists(machine.plugins()));
}

TEST_F(SaltyChatInstall, RealDownloadOverLoopbackHttpsIsVerifiedBeforeExtraction)
{
    testing::TestCertificates certificates;
    testing::NetEnvironment net;
    // The client side trusts the test certificate authority, so the loopback HTTPS server is
    // accepted.
    net.trust(certificates.ca_file());
    auto server = testing::TestServer::https(certificates.loopback());
    const auto fixture = testing::make_zip_fixture("plugin_zstd", machine.root / "fixture");
    testing::Response response;
    response.body = testing::read_file(fixture.archive);
    server.route("/saltychat.ts3_plugin", response);
    machine.options.download = nullptr;  // the real download_file
    config.saltyChat.downloadUrl = server.url("/saltychat.ts3_plugin");

    // A digest of the right length that does not match the served bytes makes the step discard the
    // download and create no plugins folder.
    config.saltyChat.sha256 = std::string(64, '0');
    auto refused = run();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Arquivo baixado falhou na verificação SHA-256 e foi descartado.");
    EXPECT_FALSE(fs::exists(machine.plugins()));

    // With the archive's real digest, the same run installs, which shows the check is made against
    // the downloaded bytes.
    config.saltyChat.sha256 = *sha256_file_hex(fixture.archive);
    ASSERT_TRUE(run());
    EXPECT_EQ(testing::read_file(machine.plugins() / "saltychat_win64.dll"), fixture.expected[0]);
    // The real download logs "Baixando <url>" right after the opening line.
    EXPECT_EQ(machine.log_lines()[1], "Baixando " + config.saltyChat.downloadUrl);
}

TEST_F(SaltyChatInstall, EmptyConfiguredVersionWritesAnEmptyMarker)
{
    config.saltyChat.version = "";
    ASSERT_TRUE(install("plugin_zstd"));
    EXPECT_EQ(testing::read_file(machine.plugins() / "saltychat.version"), "");
}

TEST_F(SaltyChatInstall, UnusablePlacesFailWithTheirTexts)
{
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::string error;
    };
    const Case cases[] = {
        {"a file at the settings folder",
         [&] { testing::write_file(machine.root / "Roaming" / "TS3Client", "a file where the folder should be"); },
         "Falha ao criar diretório de plugins: Not a directory (os error 20)"},
        {"no downloaded file",
         [&] { machine.options.download = [](auto&&...) { return std::expected<void, std::string>(); }; },
         "Falha ao abrir arquivo baixado: No such file or directory (os error 2)"},
        {"a folder at the plugin file's name",
         [&] { fs::create_directories(machine.plugins() / "saltychat_win64.dll" / "kept"); },
         "Falha ao escrever 'plugins/saltychat_win64.dll': Is a directory (os error 21)"},
        {"a folder at the version marker's name",
         [&] { fs::create_directories(machine.plugins() / "saltychat.version"); },
         "Falha ao escrever marcador de versão: Is a directory (os error 21)"},
    };
    // options is saved once and restored for each case, so the replaced download in one case does
    // not carry into the next.
    const VoiceInstallOptions options = machine.options;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Roaming, the fixture and the download folder are cleared, so each case's prepare acts on
        // a clean machine.
        fs::remove_all(machine.root / "Roaming");
        fs::remove_all(machine.root / "fixture");
        fs::remove_all(machine.download_folder());
        machine.options = options;
        c.prepare();
        auto result = install("plugin_zstd");
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
    }
}

// A running client holds the plugin's files: it is ended before the package
// is opened, so before any of them is written.
TEST_F(SaltyChatInstall, TeamSpeakIsClosedBeforeThePackageIsOpened)
{
    // The download succeeds without writing a file, so the run ends at opening the package. By
    // then the client must already have been ended.
    machine.options.download = [](auto&&...) { return std::expected<void, std::string>(); };
    testing::SpawnedProgram client(testing::copy_program(machine.root / "bin", "ts3client_win64.exe"), {"60"});
    auto result = run();
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Falha ao abrir arquivo baixado: ")) << result.error();
    ASSERT_TRUE(client.wait_for_end(std::chrono::seconds(10)));
    // The client is ended with SIGKILL, not asked to close.
    EXPECT_EQ(client.end_signal(), SIGKILL);
    EXPECT_EQ(machine.log.lines(),
              (std::vector<std::string>{
                  "Instalando SaltyChat...",
                  "Fechando 'ts3client_win64'...",
                  "Processo 'ts3client_win64.exe' (PID " + std::to_string(client.pid()) + ") terminado.",
              }));
}

}  // namespace
}  // namespace kestrove

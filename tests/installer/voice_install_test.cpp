// The whole voice-chat install: a fake TeamSpeak 3 installer that really
// runs, plugin packages made by other tools, real SQLite, real processes
// for the Overwolf loops and the shortcut read back with lnkinfo.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <set>
#include <thread>

#include "process_runner.h"
#include "spawned_program.h"
#include "installer/voice_install.h"
#include "platform/process.h"
#include "registry_fixture.h"
#include "voice_machine.h"
#include "zip_fixture.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;
using ChildProcess = testing::SpawnedProgram;
using testing::WindowRecord;

// The success text; it is the last progress record of a full run and the status after any run that
// does not fail.
constexpr const char* installed_text = "Chat de voz instalado e configurado! 🤠";

// The fields lnkinfo prints for a link, by label.
std::map<std::string, std::string> lnkinfo(const fs::path& link)
{
    // Runs lnkinfo and keeps each tab-indented "Label: value" line. The label has its trailing
    // tabs and blanks trimmed, and the value starts two characters after the first colon. For
    // example, "\tLocal path\t\t: C:\x" gives key "Local path" and value "C:\x".
    std::map<std::string, std::string> fields;
    // 2>&1 sends error text into the pipe as well, and lines that do not start with a tab are
    // skipped.
    FILE* pipe = ::popen(("lnkinfo '" + link.string() + "' 2>&1").c_str(), "r");
    // When the pipe cannot start, the map stays empty, so every lookup compares against "".
    if (pipe == nullptr) return fields;
    std::array<char, 4096> line{};
    while (std::fgets(line.data(), line.size(), pipe) != nullptr) {
        std::string text(line.data());
        if (!text.empty() && text.back() == '\n') text.pop_back();
        const std::size_t colon = text.find(':');
        if (text.empty() || text[0] != '\t' || colon == std::string::npos) continue;
        std::string label = text.substr(1, colon - 1);
        while (!label.empty() && (label.back() == '\t' || label.back() == ' ')) label.pop_back();
        // A label followed by nothing after its colon gets an empty value rather than a read past
        // the end.
        fields[label] = colon + 2 <= text.size() ? text.substr(colon + 2) : "";
    }
    ::pclose(pipe);
    return fields;
}

class VoiceInstall : public ::testing::Test {
protected:
    VoiceInstall()
    {
        // Each download is configured as version, address and checksum; the checksum text shows up
        // in the recorded download lines.
        config->teamSpeak = {"3.6.2", "https://downloads.kestrove.example/ts3.exe", "cd34"};
        config->saltyChat = {"2.3.1", "https://downloads.kestrove.example/saltychat.ts3_plugin", "ab12"};
        config->teamSpeakHost = "ts.kestrove.example";
        // Exit code 0 with the client created: by default the installer succeeds.
        serve_installer(0, true);
        const auto plugin = testing::make_zip_fixture("plugin_zstd", machine.root / "fixture");
        // served_files maps a download's progress label to the file it yields.
        machine.served_files["Baixando SaltyChat"] = plugin.archive;
    }

    // An installer that records its arguments, puts the client into the
    // folder after /D= (unless told otherwise) and exits with `code`.
    void serve_installer(int code, bool creates_client, const fs::path& client_folder = {})
    {
        // "${2#/D=}" is shell parameter expansion: it drops the "/D=" prefix from the second
        // argument, so the client lands in the folder the install passed.
        const std::string target = client_folder.empty() ? "${2#/D=}" : client_folder.string();
        // Records each argument on its own line, so a folder with blanks shows up as one argument.
        std::string body = "printf '%s\\n' \"$@\" > '" + (machine.root / "installer-args").string() + "'\n";
        // Writes "MZ" as the client file, which is enough for detection to find it after the
        // install.
        if (creates_client) body += "mkdir -p \"" + target + "\" && printf MZ > \"" + target + "/ts3client_win64.exe\"\n";
        body += "exit " + std::to_string(code) + "\n";
        machine.served_files["Baixando TeamSpeak"] =
            testing::write_script(machine.root / "served" / "teamspeak-setup.exe", body);
    }

    // Runs the install on its own worker thread, as the window's handler does
    // (progress and result to the window), and delivers on this thread until
    // the result arrives.
    void run()
    {
        // Busy and progress are set the way the window's handler sets them, so the result can be
        // seen to clear them.
        machine.recorder->window->set_busy(true);
        machine.recorder->window->set_progress_visible(true);
        // The config is copied into a SharedConfig and the window is captured as a handle, so the
        // worker touches no test member but machine.options.
        std::thread worker([this, config = SharedConfig(config), window = machine.recorder->handle] {
            post_voice_install_result(window, run_voice_chat_install(config, window_progress(window), machine.options));
        });
        // Joining first means every post is already queued; run_pending then delivers them on this
        // thread in order.
        worker.join();
        machine.recorder->run_pending();
        ASSERT_FALSE(machine.recorder->window->busy());
    }

    std::string status() const { return machine.recorder->window->status_text(); }

    testing::VoiceMachine machine;
    // Shared so that cases can change the config between runs, and each run copies it afresh.
    std::shared_ptr<LauncherConfig> config = std::make_shared<LauncherConfig>();
};

TEST_F(VoiceInstall, FullInstallRunsEveryStepInOrder)
{
    run();
    const fs::path install_dir = machine.install_dir();
    const fs::path link = machine.desktop() / "TeamSpeak 3.lnk";

    // Each record is a percent and a text. The client and plugin steps each restart at 0, and the
    // settings step and the result stay at 95.
    EXPECT_EQ(machine.recorder->records, (std::vector<WindowRecord>{
                                             {0, "Preparando download do TeamSpeak..."},
                                             {35, "Baixando TeamSpeak... 1.0 MB de 2.0 MB"},
                                             {80, "Instalando TeamSpeak (modo silencioso)..."},
                                             {82, "Removendo instaladores do Overwolf..."},
                                             {90, "Criando atalho na área de trabalho..."},
                                             {100, "TeamSpeak instalado!"},
                                             {0, "Preparando download do SaltyChat..."},
                                             {35, "Baixando SaltyChat... 1.0 MB de 2.0 MB"},
                                             {85, "Instalando plugin SaltyChat..."},
                                             {100, "SaltyChat instalado!"},
                                             {95, "Pré-configurando o TeamSpeak..."},
                                             {95, installed_text},
                                         }));
    EXPECT_EQ(machine.log_lines(),
              (std::vector<std::string>{
                  "Instalando TeamSpeak...",
                  "Overwolf finalizado após 1 tentativa(s).",
                  "Atalho 'TeamSpeak 3' criado em " + link.string(),
                  "TeamSpeak instalado com sucesso.",
                  "Instalando SaltyChat...",
                  "SaltyChat instalado com sucesso.",
                  "Pré-configuração do TS3 aplicada: apelido 'RANCHO-PC', servidor 'ts.kestrove.example', sons "
                  "desativados, whisper silencioso.",
              }));
    EXPECT_EQ(machine.downloads,
              (std::vector<std::string>{
                  "Baixando TeamSpeak https://downloads.kestrove.example/ts3.exe cd34",
                  "Baixando SaltyChat https://downloads.kestrove.example/saltychat.ts3_plugin ab12",
              }));
    // The folder after /D= arrives whole, blanks and all, without quotes.
    EXPECT_EQ(testing::read_file(machine.root / "installer-args"), "/S\n/D=" + install_dir.string() + "\n");
    // The downloaded installer stays in the download folder after a successful install.
    EXPECT_TRUE(fs::exists(machine.download_folder() / "teamspeak-setup.exe"));

    auto fields = lnkinfo(link);
    // Reading the link back shows its target is the client in the folder passed with /D=.
    EXPECT_EQ(fields["Local path"], (install_dir / "ts3client_win64.exe").string());
    EXPECT_EQ(fields["Description"], "TeamSpeak 3 — Kestrove Launcher");

    EXPECT_EQ(testing::read_file(machine.plugins() / "saltychat.version"), "2.3.1");
    // The marker is written by the settings step; its presence makes a later run skip that step.
    EXPECT_TRUE(fs::exists(machine.marker()));
    const auto& window = *machine.recorder->window;
    EXPECT_FALSE(window.progress_visible());
    EXPECT_TRUE(window.voice_installed());
    EXPECT_EQ(window.voice_status(), "pronto (instalado + SaltyChat 2.3.1)");
}

TEST_F(VoiceInstall, NothingToDoPostsOnlyTheResult)
{
    // Client present, plugin at the configured version and marker written: every step is skipped,
    // so only the result is posted and nothing is downloaded or logged.
    machine.install_client();
    machine.install_plugin("2.3.1");
    testing::write_file(machine.marker(), "aplicado em 1");
    run();
    EXPECT_EQ(machine.recorder->records, (std::vector<WindowRecord>{{0, installed_text}}));
    EXPECT_TRUE(machine.downloads.empty());
    EXPECT_TRUE(machine.log_lines().empty());
}

TEST_F(VoiceInstall, PluginStepRunsUnlessTheVersionsMatchByteForByte)
{
    struct Case {
        std::string configured;
        std::string marker;
        bool runs;
    };
    // An empty configured version never runs the step. The marker's line end is trimmed, but case
    // and suffix differences run it, as does an empty marker.
    const Case cases[] = {
        {"", "anything", false},     {"2.3.1", "2.3.1", false}, {"2.3.1", "2.3.1\r\n", false},
        {"2.3.1", "2.3.1-beta", true}, {"V2.3.1", "v2.3.1", true}, {"2.3.1", "", true},
    };
    machine.install_client();
    testing::write_file(machine.marker(), "aplicado em 1");
    // A plugin download that fails shows that the step ran, and ends the install there.
    machine.served_files.erase("Baixando SaltyChat");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured + " / " + c.marker);
        machine.install_plugin(c.marker);
        // The config is changed before each run, and run copies it into the worker.
        config->saltyChat.version = c.configured;
        machine.downloads.clear();
        run();
        EXPECT_EQ(machine.downloads.size(), c.runs ? 1u : 0u);
        EXPECT_EQ(status(), c.runs ? std::string("Ops: Erro HTTP: 404") : std::string(installed_text));
    }
}

TEST_F(VoiceInstall, InstallerFailuresEndTheInstallWithTheirTexts)
{
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::string error;
    };
    const Case cases[] = {
        {"cannot start",
         [&] {
             // A file that is not a program, so the installer cannot be started.
             testing::write_file(machine.root / "served" / "plain.exe", "not a program");
             machine.served_files["Baixando TeamSpeak"] = machine.root / "served" / "plain.exe";
         },
         "Elevação cancelada ou instalador não pôde ser iniciado."},
        {"exit code 2", [&] { serve_installer(2, true); }, "Instalador do TeamSpeak retornou erro (código 2)."},
        {"ended by a signal",
         [&] {
             // The script kills its own shell with signal 9, so the installer leaves no exit code.
             machine.served_files["Baixando TeamSpeak"] =
                 testing::write_script(machine.root / "served" / "killed.exe", "kill -9 $$\n");
         },
         "Não foi possível ler o código de saída do instalador: encerrado pelo sinal 9"},
        {"no client afterwards", [&] { serve_installer(0, false); }, "TeamSpeak não foi detectado após a instalação."},
        {"download refused", [&] { machine.served_files.erase("Baixando TeamSpeak"); }, "Erro HTTP: 404"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared before each case so its absence afterwards shows that the later steps wrote
        // nothing.
        fs::remove_all(machine.root / "Roaming");
        // Removing the client makes the client step run in every case.
        fs::remove_all(machine.install_dir());
        machine.downloads.clear();
        c.prepare();
        run();
        EXPECT_EQ(status(), "Ops: " + c.error);
        EXPECT_EQ(machine.log_lines().back(), "Falha na instalação de voz: " + c.error);
        // Neither the plugin nor the settings step ran.
        EXPECT_EQ(machine.downloads.size(), 1u);
        EXPECT_FALSE(fs::exists(machine.root / "Roaming"));
        EXPECT_FALSE(machine.recorder->window->voice_installed());
    }
}

TEST_F(VoiceInstall, ClientInstalledElsewhereGetsNoShortcut)
{
    const fs::path elsewhere = machine.root / "Other Place";
    serve_installer(0, true, elsewhere);
    testing::RegistryFixture registry;
    // The registry entry points at the folder the installer used, so detection after the install
    // finds the client there and not in the install folder.
    registry.write_export(
        "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TeamSpeak 3 Client]\n"
        "\"InstallLocation\"=" +
        testing::RegistryFixture::quoted(elsewhere.string()) + "\n\"DisplayVersion\"=\"3.6.2\"\n");
    run();
    EXPECT_EQ(status(), installed_text);
    EXPECT_FALSE(fs::exists(machine.desktop() / "TeamSpeak 3.lnk"));
    for (const std::string& line : machine.log_lines()) EXPECT_FALSE(line.starts_with("Atalho")) << line;
    // The status carries the entry's version "3.6.2" where a client found in the install folder
    // shows "instalado".
    EXPECT_EQ(machine.recorder->window->voice_status(), "pronto (TS 3.6.2 + SaltyChat 2.3.1)");
}

TEST_F(VoiceInstall, FailedShortcutIsLoggedAndTheInstallGoesOn)
{
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::string line_start;
    };
    const Case cases[] = {
        {"no desktop", [&] { fs::remove_all(machine.desktop()); },
         "Falha ao criar atalho: SHGetKnownFolderPath falhou: Error { code: HRESULT(0x"},
        {"link name taken by a folder", [&] { fs::create_directories(machine.desktop() / "TeamSpeak 3.lnk"); },
         "Falha ao criar atalho: IPersistFile::Save falhou: Error { code: HRESULT(0x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the client makes the client step, and with it the shortcut, run again.
        fs::remove_all(machine.install_dir());
        c.prepare();
        // Records are cleared so the 100 percent record found below belongs to this run.
        machine.recorder->records.clear();
        run();
        const auto lines = machine.log_lines();
        // Searched from the end, because lines from earlier cases stay in the log.
        const auto failed = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& line) {
            return line.starts_with("Falha ao criar atalho");
        });
        ASSERT_NE(failed, lines.rend());
        EXPECT_TRUE(failed->starts_with(c.line_start)) << *failed;
        // The failure line comes right before the success line, so the shortcut is tried and
        // logged before the step reports success.
        EXPECT_EQ(*std::prev(failed), "TeamSpeak instalado com sucesso.");
        EXPECT_NE(std::find(machine.recorder->records.begin(), machine.recorder->records.end(),
                            WindowRecord{100, "TeamSpeak instalado!"}),
                  machine.recorder->records.end());
        // Restores the desktop, which the first case removed, for the cases after it.
        fs::create_directories(machine.desktop());
    }
}

// The shortcut's COM steps that Windows can fail and this platform does not,
// failed through the install's options: each is logged with its own text,
// in the order of the calls, and the install goes on.
TEST_F(VoiceInstall, ShortcutComFailuresAreLoggedWithTheirTextsAndTheInstallGoesOn)
{
    // The codes and texts the faults carry; the logged line prints both.
    const platform::ComError not_registered{0x80040154, "Classe não registrada"};
    const platform::ComError no_interface{0x80004002, "Não há suporte para esta interface"};
    struct Case {
        const char* what;
        platform::ComFaults faults;
        bool desktop;
        std::vector<std::string> shortcut_lines;  // between the Overwolf line and the install's own
        bool link_made;
    };
    const fs::path link = machine.desktop() / "TeamSpeak 3.lnk";
    // With both create_link and persist_file failing, only the link failure is logged, so the link
    // object is asked for first. A missing desktop still yields the interface error, so the
    // interface is asked for before the desktop path. An initialize fault is logged, and the link
    // is still made.
    const Case cases[] = {
        {"the link object not created", {.create_link = not_registered}, true,
         {"Falha ao criar atalho: Falha ao criar IShellLink: Error { code: HRESULT(0x80040154), message: \"Classe "
          "não registrada\" }"},
         false},
        {"no persist-file interface", {.persist_file = no_interface}, true,
         {"Falha ao criar atalho: Falha ao obter IPersistFile do atalho."}, false},
        {"no persist-file interface, asked before the desktop", {.persist_file = no_interface}, false,
         {"Falha ao criar atalho: Falha ao obter IPersistFile do atalho."}, false},
        {"the link object asked before its interface", {.create_link = not_registered, .persist_file = no_interface},
         true,
         {"Falha ao criar atalho: Falha ao criar IShellLink: Error { code: HRESULT(0x80040154), message: \"Classe "
          "não registrada\" }"},
         false},
        {"COM not started, the step goes on", {.initialize = 0x80010106}, true,
         {"CoInitializeEx retornou HRESULT(0x80010106), tentando mesmo assim.", "Atalho 'TeamSpeak 3' criado em " +
                                                                                   link.string()},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(machine.install_dir());
        fs::remove_all(machine.desktop());
        if (c.desktop) fs::create_directories(machine.desktop());
        // The faults travel in the options that run passes to the install.
        machine.options.shortcut_faults = c.faults;
        machine.recorder->records.clear();
        // Only lines added by this run are compared, because the log keeps earlier cases' lines.
        const std::size_t lines_before = machine.log_lines().size();
        run();

        const auto all_lines = machine.log_lines();
        const std::vector<std::string> lines(all_lines.begin() + static_cast<std::ptrdiff_t>(lines_before),
                                             all_lines.end());
        const auto overwolf = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.starts_with("Overwolf finalizado após ");
        });
        const auto installed = std::find(lines.begin(), lines.end(), "TeamSpeak instalado com sucesso.");
        ASSERT_NE(overwolf, lines.end());
        ASSERT_NE(installed, lines.end());
        // Exactly the lines strictly between the loop's line and the success line.
        EXPECT_EQ(std::vector<std::string>(std::next(overwolf), installed), c.shortcut_lines);
        EXPECT_EQ(fs::exists(link), c.link_made);
        EXPECT_NE(std::find(machine.recorder->records.begin(), machine.recorder->records.end(),
                            WindowRecord{100, "TeamSpeak instalado!"}),
                  machine.recorder->records.end());
        EXPECT_EQ(status(), installed_text);
    }
}

// Overwolf processes for the loops to end: copies of sleep under their names.
class OverwolfProcesses : public ::testing::Test {
protected:
    ~OverwolfProcesses() override
    {
        // The respawner is ended first so the loop cannot start a new copy after the kill; the
        // other order could leave a copy running.
        respawner.reset();
        kill_processes_with_prefix("OWInstaller");
    }

    // A shell loop that starts the installer copy again each time it is ended, `times` times.
    void start_respawner(int times)
    {
        // A copy of a sleeping program under the installer's name, run with 30 as its argument.
        const fs::path program = testing::copy_program(machine.root / "bin", "OWInstaller_setup.exe");
        const fs::path script = testing::write_script(
            machine.root / "bin" / "respawn",
            "i=0\nwhile [ $i -lt " + std::to_string(times) + " ]; do '" + program.string() + "' 30; i=$((i+1)); done\n");
        respawner = std::make_unique<ChildProcess>(script, std::vector<std::string>{});
        // Waits until the first copy is listed, so the removal loop begins with one running.
        ASSERT_TRUE(testing::eventually([] { return any_process_starts_with("OWInstaller"); }));
        // The loop ends at its first quiet pass: between two passes the shell
        // starts the next copy (or has none left), however long that takes.
        machine.options.between_removal_passes = [this] {
            testing::eventually(
                [this] { return respawner->wait_for_end(std::chrono::milliseconds(0)) || a_copy_not_ended_yet(); });
        };
    }

    // An installer copy runs that no pass has ended: the one a pass just
    // killed may still be listed while it goes.
    bool a_copy_not_ended_yet() const
    {
        // The log line a pass writes for each ended copy; the PID is read from right after this
        // prefix.
        const std::string ended_prefix = "Processo 'owinstaller_setup.exe' (PID ";
        std::set<std::uint32_t> ended;
        for (const std::string& line : machine.log.lines())
            if (line.starts_with(ended_prefix)) ended.insert(std::stoul(line.substr(ended_prefix.size())));
        for (const auto& process : platform::list_processes())
            if (process.exe_name == "OWInstaller_setup.exe" && !ended.contains(process.pid)) return true;
        return false;
    }

    // The pass count from the first "Overwolf finalizado após " line, or 0 when no such line
    // exists.
    unsigned passes_logged() const
    {
        for (const std::string& line : machine.log_lines()) {
            if (line.starts_with("Overwolf finalizado após "))
                return static_cast<unsigned>(std::stoul(line.substr(std::string("Overwolf finalizado após ").size())));
        }
        return 0;
    }

    testing::VoiceMachine machine;
    std::unique_ptr<ChildProcess> respawner;
};

TEST_F(OverwolfProcesses, RemovalLoopEndsAtTheFirstQuietPass)
{
    // With no matching process running, the first pass is quiet: one pass is logged and only the
    // start is posted.
    remove_overwolf_installers(machine.recorder->progress(), machine.options);
    machine.recorder->run_pending();
    EXPECT_EQ(machine.recorder->records, (std::vector<WindowRecord>{{82, "Removendo instaladores do Overwolf..."}}));
    EXPECT_EQ(machine.log_lines(), std::vector<std::string>{"Overwolf finalizado após 1 tentativa(s)."});
}

TEST_F(OverwolfProcesses, InstallerComingBackFor25PassesPostsEveryTenthPass)
{
    // 25 copies need 25 passes that each end one, and the 26th pass is quiet. Progress is posted
    // at passes 10 and 20, at 86 and 89.
    start_respawner(25);
    remove_overwolf_installers(machine.recorder->progress(), machine.options);
    machine.recorder->run_pending();
    EXPECT_EQ(machine.recorder->records, (std::vector<WindowRecord>{{82, "Removendo instaladores do Overwolf..."},
                                                                    {86, "Removendo Overwolf... (tentativa 10)"},
                                                                    {89, "Removendo Overwolf... (tentativa 20)"}}));
    EXPECT_EQ(passes_logged(), 26u);
    const auto lines = machine.log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.starts_with("Processo 'owinstaller_setup.exe' (PID ") &&
                                       line.ends_with(") terminado.");
                            }),
              25);
}

TEST_F(OverwolfProcesses, RemovalLoopStopsAtItsBoundAndSaysSo)
{
    // With a limit of 12 the loop never sees a quiet pass; only pass 10 is posted, and the log
    // says the install goes on.
    machine.options.removal_pass_limit = 12;
    start_respawner(100000);
    remove_overwolf_installers(machine.recorder->progress(), machine.options);
    machine.recorder->run_pending();
    EXPECT_EQ(machine.recorder->records, (std::vector<WindowRecord>{{82, "Removendo instaladores do Overwolf..."},
                                                                    {86, "Removendo Overwolf... (tentativa 10)"}}));
    EXPECT_EQ(machine.log_lines(), std::vector<std::string>{
                                       "Processos do Overwolf ainda em execução após 12 tentativa(s); a instalação continua."});
}

TEST_F(OverwolfProcesses, WatcherEndsOverwolfUntilItsFlagIsSet)
{
    // Shared with the watcher, which stops once the flag is set.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> returned{false};
    std::thread watcher([&] {
        watch_overwolf(stop, std::chrono::milliseconds(20));
        returned = true;
    });
    ChildProcess helper(testing::copy_program(machine.root / "bin", "OverwolfHelper64.exe"), {"30"});
    // The copy ends before its 30 seconds only if the watcher ended it.
    EXPECT_TRUE(helper.wait_for_end());
    ChildProcess installer(testing::copy_program(machine.root / "bin", "OWInstaller_x.exe"), {"30"});
    EXPECT_TRUE(installer.wait_for_end());
    stop->store(true);
    // The watcher returns once it sees the flag, checked within its 20 ms pauses.
    EXPECT_TRUE(testing::eventually([&] { return returned.load(); }, std::chrono::seconds(10)));
    watcher.join();
    // A hundred pauses of the watcher: time enough for one still watching to end the copy.
    ChildProcess later(testing::copy_program(machine.root / "bin", "OverwolfHelper64.exe"), {"30"});
    EXPECT_FALSE(later.wait_for_end(std::chrono::seconds(2))) << "nothing watches once the flag is set";

    const auto lines = machine.log.lines();
    // The line notes that the name contains the prefix, which is how the watcher picked the helper
    // copy.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Processo 'overwolfhelper64.exe' (PID " + std::to_string(helper.pid()) +
                            ") terminado (contém 'overwolf')."),
              lines.end());
}

TEST_F(OverwolfProcesses, FailedInstallStillEndsOverwolfBeforeItsResult)
{
    // An hour-long pause keeps the watcher's own loop from ending the helper within the test.
    machine.options.watcher_pause = std::chrono::hours(1);
    std::unique_ptr<ChildProcess> helper;
    // The download starts the helper, waits until it is listed, then fails with HTTP 500.
    machine.options.download = [&](auto&&...) {
        helper = std::make_unique<ChildProcess>(testing::copy_program(machine.root / "bin", "OverwolfHelper64.exe"),
                                                std::vector<std::string>{"30"});
        testing::eventually([] { return kestrove::any_process_starts_with("overwolfhelper"); });
        return std::expected<void, std::string>(std::unexpect, "Erro HTTP: 500");
    };
    // A default config, so the client step's failing download is the first step that runs.
    auto config = std::make_shared<LauncherConfig>();
    std::thread worker([&] {
        const WeakWindow window = machine.recorder->handle;
        post_voice_install_result(window, run_voice_chat_install(config, window_progress(window), machine.options));
    });
    worker.join();
    machine.recorder->run_pending();
    ASSERT_TRUE(helper);
    EXPECT_TRUE(helper->wait_for_end(std::chrono::seconds(10)));
    const auto lines = machine.log.lines();
    const auto ended = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("Processo 'overwolfhelper64.exe'");
    });
    const auto failed = std::find(lines.begin(), lines.end(), "Falha na instalação de voz: Erro HTTP: 500");
    ASSERT_NE(ended, lines.end());
    ASSERT_NE(failed, lines.end());
    // The helper's end is logged before the failure line, so the failed install ends these
    // processes before posting its result.
    EXPECT_LT(ended, failed);
}

}  // namespace
}  // namespace kestrove

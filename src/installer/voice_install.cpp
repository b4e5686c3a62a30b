// The one-button voice-chat install: the TeamSpeak 3 client when none is
// found, the SaltyChat plugin when it is missing or outdated, the settings
// once; an Overwolf watcher runs beside it the whole time.
#include "installer/voice_install.h"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>

#include "default_settings.h"
#include "installer/download.h"
#include "installer/process_control.h"
#include "installer/ts3_settings.h"
#include "installer/voice_detection.h"
#include "installer/voice_install_steps.h"
#include "log/log.h"
#include "platform/process.h"
#include "platform/shell_link.h"
#include "records/paths.h"
#include "text/ascii.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;

// Eight uppercase hex digits, so 1 becomes "HRESULT(0x00000001)".
std::string hresult_text(std::uint32_t code) { return "HRESULT(0x" + hex_digits(code, 8, HexCase::upper) + ")"; }

// The watcher's passes and the install's last one take turns, so whatever a
// pass ends is logged before the install's result, and no pass runs after it.
std::mutex overwolf_passes;

// One removal pass with the caller's scanner; the watcher reuses one scanner across all its
// passes.
void remove_overwolf_once(platform::ProcessScanner& scanner)
{
    kill_processes_containing_or_prefixed("overwolf", "OWInstaller", scanner);
}

// The installer's own silent mode; NSIS takes the rest after /D= as the
// folder, blanks included, so it is never quoted.
[[nodiscard]] std::expected<void, std::string> run_installer(const fs::path& installer)
{
    const std::string parameters = "/S /D=" + ts3_install_dir().string();
    // A launch failure's message is passed on unchanged; a nonzero exit code gets its own message.
    auto code = platform::run_elevated_and_wait(installer, parameters, true);
    if (!code) return std::unexpected(code.error());
    if (*code != 0)
        return std::unexpected("Instalador do TeamSpeak retornou erro (código " + std::to_string(*code) + ").");
    return {};
}

// The steps run in order: TeamSpeak, plugin, settings. The first two run only when needed, while
// the settings step always runs and lets its own marker decide. The first failure returns at once
// and skips the rest.
[[nodiscard]] std::expected<void, std::string> run_steps(const LauncherConfig& config, const ProgressSink& progress,
                                                         const VoiceInstallOptions& options, bool teamspeak_found,
                                                         bool plugin_up_to_date)
{
    if (!teamspeak_found) {
        if (auto installed = install_teamspeak(config, progress, options); !installed) return installed;
    }
    if (!plugin_up_to_date) {
        if (auto installed = install_saltychat(config, progress, options); !installed) return installed;
    }
    // Only the busy timeout and the close pause are passed on; the settings step keeps its default
    // process scope.
    return preconfigure_teamspeak(config, progress, {.busy_timeout = options.settings_busy_timeout, .close_pause = options.close_pause});
}

}  // namespace

// The stop flag is read under overwolf_passes, so once the install has set it under the same lock,
// no further pass can start. The sleep sits outside the lock, so the install's final pass never
// waits out a whole pause.
void watch_overwolf(std::shared_ptr<const std::atomic<bool>> stop, std::chrono::milliseconds pause)
{
    platform::ProcessScanner scanner;
    while (true) {
        {
            const std::lock_guard turn(overwolf_passes);
            if (stop->load()) return;
            remove_overwolf_once(scanner);
        }
        std::this_thread::sleep_for(pause);
    }
}

void remove_overwolf_installers(const ProgressSink& progress, const VoiceInstallOptions& options)
{
    progress(82, "Removendo instaladores do Overwolf...");
    // The loop finishes on a pass that ends no "overwolf" process while no "OWInstaller" process
    // is left, and the count logged is that pass's number.
    for (unsigned pass = 1;; ++pass) {
        const std::uint32_t terminated = kill_processes_containing("overwolf");
        if (any_process_starts_with("OWInstaller")) {
            kill_processes_with_prefix("OWInstaller");
        } else if (terminated == 0) {
            log_line("Overwolf finalizado após " + std::to_string(pass) + " tentativa(s).");
            return;
        }
        // Every tenth pass moves the bar: pass 10 reports 86, and pass 50 reaches 98, where the
        // cap of 15 holds it.
        if (pass % 10 == 0)
            progress(83 + std::min(0.3 * pass, 15.0),
                          "Removendo Overwolf... (tentativa " + std::to_string(pass) + ")");
        // With a limit of 0 or 1, the loop ends after its first pass.
        if (pass >= options.removal_pass_limit) {
            log_line("Processos do Overwolf ainda em execução após " + std::to_string(pass) +
                     " tentativa(s); a instalação continua.");
            return;
        }
        // The test hook replaces the sleep entirely.
        if (options.between_removal_passes)
            options.between_removal_passes();
        else
            std::this_thread::sleep_for(options.removal_pause);
    }
}

std::expected<void, std::string> create_desktop_shortcut(const fs::path& target, std::string_view name,
                                                         const platform::ComFaults& faults)
{
    const std::uint32_t initialized = platform::com_initialize_apartment(faults);
    // A failing HRESULT, with its high bit set, is only logged, and the shortcut is still
    // attempted.
    if ((initialized & 0x80000000u) != 0)
        log_line("CoInitializeEx retornou " + hresult_text(initialized) + ", tentando mesmo assim.");

    auto link = platform::create_shell_link(faults);
    if (!link) return std::unexpected("Falha ao criar IShellLink: " + platform::com_error_text(link.error()));
    if (auto set = link->set_path(target); !set)
        return std::unexpected("IShellLink::SetPath falhou: " + platform::com_error_text(set.error()));
    // The result of setting the description is not checked, so it never fails the shortcut.
    link->set_description(std::string(name) + " — " + std::string(settings::product_name));
    const auto persist = link->persist_file();
    if (!persist) return std::unexpected(std::string("Falha ao obter IPersistFile do atalho."));
    auto desktop = platform::desktop_folder();
    if (!desktop) return std::unexpected("SHGetKnownFolderPath falhou: " + platform::com_error_text(desktop.error()));
    // The file is named after name, so "TeamSpeak 3" gives "TeamSpeak 3.lnk" on the desktop.
    const fs::path file = *desktop / (std::string(name) + ".lnk");
    if (auto saved = persist->save(file); !saved)
        return std::unexpected("IPersistFile::Save falhou: " + platform::com_error_text(saved.error()));
    log_line("Atalho '" + std::string(name) + "' criado em " + file.string());
    return {};
}

std::expected<void, std::string> VoiceInstallOptions::fetch(const PackageInfo& package, const fs::path& destination,
                                                         std::string_view label, const ProgressSink& progress) const
{
    // A test's download takes the same arguments as download_file, including the package's sha256.
    if (download) return download(package.downloadUrl, destination, package.sha256, label, progress);
    return download_file(package.downloadUrl, destination, package.sha256, label, progress);
}

std::expected<void, std::string> install_teamspeak(const LauncherConfig& config, const ProgressSink& progress,
                                                   const VoiceInstallOptions& options)
{
    log_line("Instalando TeamSpeak...");
    progress(0, "Preparando download do TeamSpeak...");
    const fs::path installer = download_dir() / "teamspeak-setup.exe";
    if (auto downloaded = options.fetch(config.teamSpeak, installer, "Baixando TeamSpeak", progress); !downloaded)
        return downloaded;

    // The client is closed before the installer runs, using the default process scope.
    close_teamspeak(options.close_pause);
    progress(80, "Instalando TeamSpeak (modo silencioso)...");
    if (auto ran = run_installer(installer); !ran) return ran;
    // Overwolf processes are removed after the installer ends and before the install is verified.
    remove_overwolf_installers(progress, options);
    // Detection runs again, so a zero exit code alone does not count as success.
    if (!detect_teamspeak().installed)
        return std::unexpected(std::string("TeamSpeak não foi detectado após a instalação."));

    progress(90, "Criando atalho na área de trabalho...");
    const fs::path client = ts3_install_dir() / "ts3client_win64.exe";
    std::error_code ignored;
    // Only a 64-bit client in the install folder gets a shortcut, and a shortcut failure is logged
    // without failing the install.
    if (fs::exists(client, ignored)) {
        if (auto shortcut = create_desktop_shortcut(client, "TeamSpeak 3", options.shortcut_faults); !shortcut)
            log_line("Falha ao criar atalho: " + shortcut.error());
    }
    progress(100, "TeamSpeak instalado!");
    log_line("TeamSpeak instalado com sucesso.");
    return {};
}

std::expected<void, std::string> run_voice_chat_install(SharedConfig config, const ProgressSink& progress,
                                                        const VoiceInstallOptions& options)
{
    std::expected<void, std::string> result;
    std::shared_ptr<std::atomic<bool>> stop;
    // Nothing may escape the worker: whatever happens, the watcher is
    // stopped and there is one result.
    try {
        // Both detections happen once, before the watcher starts.
        const InstallStatus teamspeak = detect_teamspeak();
        const InstallStatus saltychat = detect_saltychat();
        const std::string& wanted = config->saltyChat.version;
        // An empty wanted version accepts any installed plugin; otherwise the versions must match
        // exactly, so wanted "2.3" against installed "2.3.1" reinstalls.
        const bool plugin_up_to_date = saltychat.installed && (wanted.empty() || wanted == saltychat.version);

        stop = std::make_shared<std::atomic<bool>>(false);
        try {
            // The detached thread holds its own share of the flag, so it may outlive this call; it
            // ends at its next check of the flag.
            std::thread(watch_overwolf, stop, options.watcher_pause).detach();
        } catch (const std::system_error& error) {
            // The install's own removal passes still run.
            log_line(std::string("Vigia do Overwolf não pôde ser iniciado: ") + error.what());
        }
        result = run_steps(*config, progress, options, teamspeak.installed, plugin_up_to_date);
    } catch (const std::exception& error) {
        result = std::unexpected(std::string("Erro inesperado: ") + error.what());
    }
    // The flag is set and the final pass runs under the lock, so a watcher pass already running
    // finishes first and none follows. stop is null only when an exception came before it was
    // made, and then no flag is set.
    try {
        const std::lock_guard turn(overwolf_passes);
        if (stop) stop->store(true);
        platform::ProcessScanner scanner(0);
        remove_overwolf_once(scanner);
    } catch (const std::exception&) {
    }
    return result;
}

std::expected<void, std::string> run_voice_chat_install(SharedConfig config, const ProgressSink& progress)
{
    // Default options: the real download, the default pauses, limit and timeouts.
    return run_voice_chat_install(std::move(config), progress, VoiceInstallOptions{});
}

}  // namespace kestrove

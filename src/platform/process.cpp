#include "platform/process.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include "platform/pidfd.h"
#include <unistd.h>

#include "platform/env.h"
#include "platform/spawn.h"

namespace kestrove::platform {
namespace {

std::string file_name_of(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string proc_path(std::uint32_t pid, std::string_view entry)
{
    return "/proc/" + std::to_string(pid) + "/" + std::string(entry);
}

// The file name of /proc/PID/exe; when that cannot be read (another user's
// process), of argv[0]. Never comm: it is cut at 15 characters.
std::string executable_name(std::uint32_t pid)
{
    char target[4096];
    const ssize_t length = ::readlink(proc_path(pid, "exe").c_str(), target, sizeof target);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof target) {
        std::string_view path(target, static_cast<std::size_t>(length));
        constexpr std::string_view deleted = " (deleted)";
        if (path.ends_with(deleted)) path.remove_suffix(deleted.size());
        return file_name_of(path);
    }
    const int fd = ::open(proc_path(pid, "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string first;
    char buffer[4096];
    while (first.size() < (1u << 16)) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        const std::string_view chunk(buffer, static_cast<std::size_t>(got));
        const std::size_t nul = chunk.find('\0');
        first += chunk.substr(0, nul);
        if (nul != std::string_view::npos) break;
    }
    ::close(fd);
    return file_name_of(first);
}

// Windows hands the installer its whole parameter text. Split it as the
// Microsoft C runtime does, except that "/D=" takes the rest of the line
// verbatim, blanks included, as NSIS installers read it.
void split_into(std::string_view text, std::vector<std::string>& out)
{
    std::size_t i = 0;
    while (true) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i >= text.size()) return;
        if (text.substr(i).starts_with("/D=")) {
            out.emplace_back(text.substr(i));
            return;
        }
        std::string argument;
        bool quoted = false;
        while (i < text.size()) {
            const char c = text[i];
            if (!quoted && (c == ' ' || c == '\t')) break;
            if (c == '\\') {
                std::size_t backslashes = 0;
                while (i < text.size() && text[i] == '\\') {
                    ++backslashes;
                    ++i;
                }
                if (i < text.size() && text[i] == '"') {
                    argument.append(backslashes / 2, '\\');
                    if (backslashes % 2 == 1) {
                        argument += '"';
                        ++i;
                    }
                } else {
                    argument.append(backslashes, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
                    argument += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            argument += c;
            ++i;
        }
        out.push_back(std::move(argument));
    }
}

}  // namespace

std::vector<ProcessInfo> list_processes()
{
    std::vector<ProcessInfo> processes;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return processes;
    while (const dirent* entry = ::readdir(proc)) {
        const std::string_view name = entry->d_name;
        std::uint32_t pid = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (error != std::errc{} || end != name.data() + name.size() || pid == 0) continue;
        // Kernel threads and zombies have no executable: nothing to match.
        std::string exe = executable_name(pid);
        if (!exe.empty()) processes.push_back({pid, std::move(exe)});
    }
    ::closedir(proc);
    return processes;
}

bool terminate_process(std::uint32_t pid, std::string_view exe_name)
{
    if (pid == 0 || exe_name.empty()) return false;
    const int pidfd = open_pidfd(static_cast<int>(pid));
    if (pidfd < 0) return false;
    // The name is read after the pidfd is held: if the id was reused in
    // between, the name no longer matches; if the process ended after the
    // check, the signal goes to the ended process only and fails.
    const bool same_program = executable_name(pid) == exe_name;
    const bool ended = same_program && send_pidfd_signal(pidfd, SIGKILL);
    ::close(pidfd);
    return ended;
}

std::expected<void, std::string> spawn_detached(const std::filesystem::path& program,
                                                const std::vector<std::string>& arguments,
                                                const SpawnOptions& options)
{
    SpawnRequest request;
    request.program = program.string();
    request.arguments = arguments;
    request.quiet = options.without_console;
    request.new_session = true;
    request.working_dir = options.working_dir;
    const auto pid = spawn_process(request);
    if (!pid) return std::unexpected(system_error_text(pid.error()));
    reap_in_background(*pid);
    return {};
}

std::vector<std::string> split_windows_parameters(std::string_view parameters)
{
    std::vector<std::string> arguments;
    split_into(parameters, arguments);
    return arguments;
}

std::expected<std::uint32_t, std::string> run_elevated_and_wait(const std::filesystem::path& program,
                                                                std::string_view parameters, bool hidden)
{
    SpawnRequest request;
    request.program = program.string();
    request.arguments = split_windows_parameters(parameters);
    request.quiet = hidden;
    const auto pid = spawn_process(request);
    if (!pid) return std::unexpected(std::string(elevated_start_failed_text));

    const auto code = wait_for_exit_code(*pid);
    if (!code) return std::unexpected(std::string(exit_code_unreadable_text) + ": " + code.error());
    return static_cast<std::uint32_t>(*code);
}

void shell_open(std::string_view target)
{
    // xdg-open would read a leading "-" as an option of its own.
    if (target.empty() || target.front() == '-') return;
    SpawnRequest request;
    request.program = "xdg-open";
    request.search_path = true;
    request.arguments = {std::string(target)};
    request.quiet = true;
    request.new_session = true;
    if (const auto pid = spawn_process(request)) reap_in_background(*pid);
}

}  // namespace kestrove::platform

// Processes: the list of running ones, ending one, starting programs.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrove::platform {

// Which processes a walk of the process list sees. The launcher's is the
// session: every process the system lists, as Windows' snapshot lists them.
// A scope below one process sees only its descendants (not that process
// itself): a test's own processes, and nothing of the machine's.
class ProcessScope {
public:
    // Every process; but when the environment variable KESTROVE_PROCESS_ROOT
    // is set, only the processes below the process whose id it holds, and
    // none when it holds no id. The tests name themselves there for every
    // launcher they start.
    static ProcessScope session();
    // Only the descendants of `ancestor`; none for 0, which names no process.
    static ProcessScope below(std::uint32_t ancestor);

    // The process whose descendants are seen; none when every process is.
    const std::optional<std::uint32_t>& ancestor() const { return ancestor_; }

private:
    std::optional<std::uint32_t> ancestor_;
};

struct ProcessInfo {
    std::uint32_t pid = 0;
    std::string exe_name;  // the executable's file name with its extension, as the system has it
};

// A snapshot of every process of the scope; empty when it cannot be taken.
// Here the name is the file name of /proc/PID/exe, else of argv[0].
std::vector<ProcessInfo> list_processes(const ProcessScope& scope = ProcessScope::session());

// The same walk without the list: `visit` sees each process's id and name
// (valid during the call only) in the snapshot's order, and ends the walk by
// returning false.
void for_each_process(const std::function<bool(std::uint32_t pid, std::string_view exe_name)>& visit,
                      const ProcessScope& scope = ProcessScope::session());

struct NameBuffer;

// The process list walked again and again, as the Overwolf watcher does every
// 300 ms, with the same names in the same order as for_each_process. Between
// walks it keeps what cannot change while a process lives: a handle on its
// exe link, through which its name is read without looking the process up
// again, and whether it is a kernel thread or a zombie, which never have a
// name. The name itself is read on every walk, so a process that starts
// another program is seen under that program's name at once.
class ProcessScanner {
public:
    // Walks the processes of `scope`, holding at most `handles` links open
    // (each a descriptor); by default half of this process's descriptor
    // limit, so its real work keeps the rest.
    explicit ProcessScanner(ProcessScope scope = ProcessScope::session());
    ProcessScanner(ProcessScope scope, std::size_t handles);
    ProcessScanner(const ProcessScanner&) = delete;
    ProcessScanner& operator=(const ProcessScanner&) = delete;
    ~ProcessScanner();

    void for_each(const std::function<bool(std::uint32_t pid, std::string_view exe_name)>& visit);

private:
    // One process as the last walks saw it. A process is known by its id and
    // the inode of its /proc folder, which another process with the same id
    // never has.
    struct Known {
        std::uint64_t inode = 0;
        int exe = -1;           // its exe link, open; -1 when none is held
        bool nameless = false;  // a kernel thread or a zombie
        std::uint64_t walk = 0; // the last walk that listed it
    };
    std::string_view name_of(int proc, std::uint32_t pid, std::uint64_t inode, NameBuffer& buffer);
    void forget(Known& known);

    ProcessScope scope_;
    std::size_t handle_budget_;
    std::size_t handles_held_ = 0;
    std::uint64_t walk_ = 0;
    std::unordered_map<std::uint32_t, Known> known_;
};

// Ends the process with exit code 0 (here: SIGKILL) after checking through
// its handle that it still runs `exe_name`, so a reused id is never hit.
bool terminate_process(std::uint32_t pid, std::string_view exe_name);

struct SpawnOptions {
    bool without_console = false;
    std::optional<std::filesystem::path> working_dir;
};

// Starts the program with these arguments (never through a shell) and does
// not wait; the error is the system's text. Only the standard descriptors
// are inherited; without_console puts them on /dev/null. The child is reaped
// in the background and outlives the launcher.
[[nodiscard]] std::expected<void, std::string> spawn_detached(const std::filesystem::path& program,
                                                              const std::vector<std::string>& arguments,
                                                              const SpawnOptions& options = {});

// The failures of run_elevated_and_wait, as the installer's caller shows them.
inline constexpr std::string_view elevated_start_failed_text = "Elevação cancelada ou instalador não pôde ser iniciado.";
inline constexpr std::string_view no_process_handle_text = "Não foi possível acompanhar o instalador.";
inline constexpr std::string_view exit_code_unreadable_text = "Não foi possível ler o código de saída do instalador";

// ShellExecuteExW "runas" + wait + exit code. Here: an ordinary process (no
// elevation) whose arguments are `parameters` split as a Windows program
// splits its command line (split_windows_parameters); waits without a limit.
// Errors: elevated_start_failed_text when it cannot start,
// no_process_handle_text when it cannot be followed (Windows only), and
// exit_code_unreadable_text + ": " + the reason when its exit code cannot be
// read (for example it was ended by a signal): that is a failure, never 0.
[[nodiscard]] std::expected<std::uint32_t, std::string> run_elevated_and_wait(const std::filesystem::path& program,
                                                                              std::string_view parameters, bool hidden);

// The Microsoft C runtime's splitting of a command line's parameters
// (blanks, double quotes, backslashes before quotes), except that a
// parameter beginning with "/D=" takes the rest of the text verbatim, as an
// NSIS installer reads its target folder: "/S /D=C:\Program Files\X" gives
// "/S" and "/D=C:\Program Files\X".
std::vector<std::string> split_windows_parameters(std::string_view parameters);

// ShellExecuteW "open" with a normal window; the result is ignored. Here:
// xdg-open with the target as its one argument.
void shell_open(std::string_view target);

}  // namespace kestrove::platform

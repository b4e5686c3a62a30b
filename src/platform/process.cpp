#include "platform/process.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/env.h"
#include "platform/pidfd.h"
#include "platform/spawn.h"

namespace kestrove::platform {

// Room for one name: the link's target, or argv[0] when it is long.
struct NameBuffer {
    std::array<char, 4096> target;
    std::string argv0;
};

namespace {

std::string_view file_name_of(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// An open /proc: every name below is looked up from it, which costs a
// fraction of a lookup from the root (no mount to cross on the way).
class ProcFolder {
public:
    ProcFolder() : fd_(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ProcFolder(const ProcFolder&) = delete;
    ProcFolder& operator=(const ProcFolder&) = delete;
    ~ProcFolder()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

// "PID/<entry>", for reading one entry of a process's folder from /proc.
class EntryPath {
public:
    EntryPath(std::uint32_t pid, std::string_view entry)
    {
        char* end = std::to_chars(text_.data(), text_.data() + 16, pid).ptr;
        *end++ = '/';
        std::copy(entry.begin(), entry.end(), end);
    }
    const char* c_str() const { return text_.data(); }

private:
    std::array<char, 48> text_{};
};

// The file name in an exe link's target, without the kernel's " (deleted)";
// nothing when the link cannot be read.
std::string_view link_file_name(ssize_t length, const NameBuffer& buffer)
{
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.target.size()) return {};
    std::string_view path(buffer.target.data(), static_cast<std::size_t>(length));
    constexpr std::string_view deleted = " (deleted)";
    if (path.ends_with(deleted)) path.remove_suffix(deleted.size());
    return file_name_of(path);
}

// The file name of argv[0] in the process's cmdline.
std::string_view argv0_file_name(int proc, std::uint32_t pid, NameBuffer& buffer)
{
    const int fd = ::openat(proc, EntryPath(pid, "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string& first = buffer.argv0;
    first.clear();
    while (first.size() < (1u << 16)) {
        const ssize_t got = ::read(fd, buffer.target.data(), buffer.target.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        const std::string_view chunk(buffer.target.data(), static_cast<std::size_t>(got));
        const std::size_t nul = chunk.find('\0');
        first += chunk.substr(0, nul);
        if (nul != std::string_view::npos) break;
    }
    ::close(fd);
    return file_name_of(first);
}

// The file name of /proc/PID/exe; when that cannot be read (another user's
// process), of argv[0]. Never comm: it is cut at 15 characters. The name
// lives in `buffer` until its next use.
std::string_view executable_name(int proc, std::uint32_t pid, NameBuffer& buffer)
{
    const ssize_t length = ::readlinkat(proc, EntryPath(pid, "exe").c_str(), buffer.target.data(), buffer.target.size());
    if (const std::string_view name = link_file_name(length, buffer); !name.empty()) return name;
    return argv0_file_name(proc, pid, buffer);
}

std::string executable_name(std::uint32_t pid)
{
    const ProcFolder proc;
    NameBuffer buffer;
    return std::string(executable_name(proc.fd(), pid, buffer));
}

// What /proc/PID/stat says of a process: its state, its parent and its
// flags; nothing when it cannot be read.
struct StatFields {
    char state = 0;
    std::uint32_t parent = 0;
    unsigned long flags = 0;
};

std::optional<StatFields> read_stat(int proc, std::uint32_t pid)
{
    const int fd = ::openat(proc, EntryPath(pid, "stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::array<char, 512> text{};
    const ssize_t got = ::read(fd, text.data(), text.size() - 1);
    ::close(fd);
    if (got <= 0) return std::nullopt;
    // "pid (comm) state ppid pgrp session tty tpgid flags ...": comm may hold
    // blanks and parentheses, so the fields are counted from its last ')'.
    const std::string_view line(text.data(), static_cast<std::size_t>(got));
    const std::size_t close = line.rfind(')');
    if (close == std::string_view::npos || close + 2 >= line.size()) return std::nullopt;
    StatFields fields;
    fields.state = line[close + 2];
    std::string_view rest = line.substr(close + 2);
    const auto next_field = [&rest] { rest.remove_prefix(std::min(rest.size(), rest.find(' ') + 1)); };
    next_field();
    if (std::from_chars(rest.data(), rest.data() + rest.size(), fields.parent).ec != std::errc{}) return std::nullopt;
    for (int field = 0; field < 5; ++field) next_field();
    std::from_chars(rest.data(), rest.data() + rest.size(), fields.flags);
    return fields;
}

// A kernel thread or a zombie: a process folder that never gives a name again.
bool never_named(int proc, std::uint32_t pid)
{
    const std::optional<StatFields> fields = read_stat(proc, pid);
    if (!fields) return false;
    if (fields->state == 'Z' || fields->state == 'X') return true;
    constexpr unsigned long kernel_thread = 0x00200000;  // PF_KTHREAD
    return (fields->flags & kernel_thread) != 0;
}

// The entries of /proc as getdents64 hands them over.
struct LinuxDirent64 {
    std::uint64_t inode;
    std::int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

// Calls `visit(pid, inode)` for every process folder of /proc, in order,
// until it returns false; false when the walk was ended that way.
template <class Visit>
bool for_each_process_folder(int proc, Visit&& visit)
{
    alignas(LinuxDirent64) std::array<std::byte, 32 * 1024> entries;
    for (;;) {
        const long got = ::syscall(SYS_getdents64, proc, entries.data(), entries.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return true;
        for (long at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const LinuxDirent64*>(entries.data() + at);
            at += entry->length;
            const std::string_view digits = entry->name;
            std::uint32_t pid = 0;
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
            if (error != std::errc{} || end != digits.data() + digits.size() || pid == 0) continue;
            if (!visit(pid, entry->inode)) return false;
        }
    }
}

// Which of the processes, given with their parents, are below `ancestor`.
// Each chain of parents is followed once: what it passes gets its verdict.
std::unordered_set<std::uint32_t> processes_below(const std::unordered_map<std::uint32_t, std::uint32_t>& parents,
                                                  std::uint32_t ancestor)
{
    std::unordered_map<std::uint32_t, bool> verdict;
    std::vector<std::uint32_t> chain;
    for (const auto& [pid, parent] : parents) {
        chain.clear();
        bool inside = false;
        for (std::uint32_t at = pid;;) {
            if (const auto known = verdict.find(at); known != verdict.end()) {
                inside = known->second;
                break;
            }
            chain.push_back(at);
            const auto up = parents.find(at);
            // A parent read after its child's end may point anywhere, even
            // round in a circle: a chain longer than the list is outside.
            if (up == parents.end() || up->second == 0 || chain.size() > parents.size()) break;
            if (up->second == ancestor) {
                inside = true;
                break;
            }
            at = up->second;
        }
        for (const std::uint32_t passed : chain) verdict.emplace(passed, inside);
    }
    std::unordered_set<std::uint32_t> below;
    for (const auto& [pid, inside] : verdict)
        if (inside) below.insert(pid);
    return below;
}

// Calls `visit(pid, inode)` for every process folder of the scope, in the
// order of /proc, until it returns false; false when the walk was ended that
// way. A scope below a process reads every process's parent first.
template <class Visit>
bool for_each_folder_in_scope(int proc, const ProcessScope& scope, Visit&& visit)
{
    if (!scope.ancestor()) return for_each_process_folder(proc, visit);
    if (*scope.ancestor() == 0) return true;
    struct Folder {
        std::uint32_t pid;
        std::uint64_t inode;
    };
    std::vector<Folder> folders;
    std::unordered_map<std::uint32_t, std::uint32_t> parents;
    for_each_process_folder(proc, [&](std::uint32_t pid, std::uint64_t inode) {
        if (const std::optional<StatFields> fields = read_stat(proc, pid)) {
            folders.push_back({pid, inode});
            parents.emplace(pid, fields->parent);
        }
        return true;
    });
    const std::unordered_set<std::uint32_t> below = processes_below(parents, *scope.ancestor());
    for (const Folder& folder : folders)
        if (below.contains(folder.pid) && !visit(folder.pid, folder.inode)) return false;
    return true;
}

// A part of this process's descriptors; the rest stays for its real work.
std::size_t default_handle_budget()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 256;
    return static_cast<std::size_t>(limit.rlim_cur / 2);
}

}  // namespace

ProcessScope ProcessScope::session()
{
    ProcessScope scope;
    const std::optional<std::string> root = env_var("KESTROVE_PROCESS_ROOT");
    if (!root) return scope;
    // Set but no process id: nothing, rather than every process of the machine.
    std::uint32_t pid = 0;
    const auto [end, error] = std::from_chars(root->data(), root->data() + root->size(), pid);
    scope.ancestor_ = error == std::errc{} && end == root->data() + root->size() ? pid : 0;
    return scope;
}

ProcessScope ProcessScope::below(std::uint32_t ancestor)
{
    ProcessScope scope;
    scope.ancestor_ = ancestor;
    return scope;
}

void for_each_process(const std::function<bool(std::uint32_t, std::string_view)>& visit, const ProcessScope& scope)
{
    const ProcFolder proc;
    if (proc.fd() < 0) return;
    NameBuffer buffer;
    for_each_folder_in_scope(proc.fd(), scope, [&](std::uint32_t pid, std::uint64_t) {
        // Kernel threads and zombies have no executable: nothing to match.
        const std::string_view name = executable_name(proc.fd(), pid, buffer);
        return name.empty() || visit(pid, name);
    });
}

ProcessScanner::ProcessScanner(ProcessScope scope) : ProcessScanner(std::move(scope), default_handle_budget()) {}

ProcessScanner::ProcessScanner(ProcessScope scope, std::size_t handles)
    : scope_(std::move(scope)), handle_budget_(handles)
{
}

ProcessScanner::~ProcessScanner()
{
    for (const auto& [pid, known] : known_)
        if (known.exe >= 0) ::close(known.exe);
}

void ProcessScanner::forget(Known& known)
{
    if (known.exe >= 0) {
        ::close(known.exe);
        --handles_held_;
    }
    known = Known{};
}

void ProcessScanner::for_each(const std::function<bool(std::uint32_t, std::string_view)>& visit)
{
    const ProcFolder proc;
    if (proc.fd() < 0) return;
    ++walk_;
    NameBuffer buffer;
    const bool whole = for_each_folder_in_scope(proc.fd(), scope_, [&](std::uint32_t pid, std::uint64_t inode) {
        const std::string_view name = name_of(proc.fd(), pid, inode, buffer);
        return name.empty() || visit(pid, name);
    });
    // What the walk no longer listed has ended.
    if (!whole) return;
    for (auto it = known_.begin(); it != known_.end();) {
        if (it->second.walk == walk_) {
            ++it;
            continue;
        }
        forget(it->second);
        it = known_.erase(it);
    }
}

std::string_view ProcessScanner::name_of(int proc, std::uint32_t pid, std::uint64_t inode, NameBuffer& buffer)
{
    Known& known = known_[pid];
    // Another folder inode under the same id is another process (or the
    // same one's folder made anew): nothing known of the old one holds.
    const bool first_sight = known.inode != inode;
    if (first_sight) {
        forget(known);
        known.inode = inode;
    }
    known.walk = walk_;
    if (known.nameless) return {};
    if (known.exe < 0 && handles_held_ < handle_budget_) {
        known.exe = ::openat(proc, EntryPath(pid, "exe").c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (known.exe >= 0) ++handles_held_;
    }
    // The link is read on every walk: a process that starts another
    // program carries that program's name from then on.
    const ssize_t length =
        known.exe >= 0 ? ::readlinkat(known.exe, "", buffer.target.data(), buffer.target.size())
                       : ::readlinkat(proc, EntryPath(pid, "exe").c_str(), buffer.target.data(), buffer.target.size());
    if (const std::string_view name = link_file_name(length, buffer); !name.empty()) return name;
    if (first_sight && never_named(proc, pid)) {
        known.nameless = true;
        return {};
    }
    return argv0_file_name(proc, pid, buffer);
}

namespace {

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

std::vector<ProcessInfo> list_processes(const ProcessScope& scope)
{
    std::vector<ProcessInfo> processes;
    for_each_process(
        [&](std::uint32_t pid, std::string_view exe) {
            processes.push_back({pid, std::string(exe)});
            return true;
        },
        scope);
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

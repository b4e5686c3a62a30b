/*
 * Starts and owns test programs in two ways. SpawnedProgram spawns a direct child with the test's
 * environment and watches it through a pidfd; wait_for_end reaps it, or else the destructor kills
 * and reaps it. MachineProgram has a shell start the program in the background and print its pid,
 * so the program is no child of the test, and it checks and kills the program through a pidfd
 * alone. copy_program and write_script put executables on disk for such tests.
 */
#include "spawned_program.h"

#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "proc_stat.h"
#include "process_runner.h"
#include "temp_dir.h"

extern char** environ;

namespace kestrove::testing {

SpawnedProgram::SpawnedProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv_text{program.string()};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // posix_spawn takes char* entries that point into argv_text, which has to outlive the call,
    // and the list must end with a null.
    for (auto& text : argv_text) argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + program.string());
    pid_ = pid;
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

SpawnedProgram::~SpawnedProgram()
{
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (pidfd_ >= 0) ::close(pidfd_);
}

bool SpawnedProgram::wait_for_end(std::chrono::milliseconds timeout)
{
    if (reaped_) return true;
    pollfd polled{pidfd_, POLLIN, 0};
    // The pidfd turns readable once the process ends; a time-out or a poll error returns false and
    // leaves the process unreaped, so a later call can wait again.
    if (::poll(&polled, 1, static_cast<int>(timeout.count())) != 1) return false;
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return false;
    reaped_ = true;
    end_signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // A death by signal leaves exit_code_ at -1, and a normal exit leaves end_signal_ at 0.
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

MachineProgram::MachineProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments)
{
    // The shell runs the program ($0 is its path, $@ its arguments) in the background with every
    // stream detached, prints its pid and exits, so the orphan is adopted by some process other
    // than the test.
    std::vector<std::string> argv{"/bin/sh", "-c", "\"$0\" \"$@\" </dev/null >/dev/null 2>&1 & echo $!",
                                  program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const ProcessResult started = run_process(argv);
    if (started.exit_status != 0) throw std::runtime_error("cannot start " + program.string() + ": " + started.err);
    pid_ = static_cast<std::uint32_t>(std::stoul(started.out));
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd_ < 0) throw std::runtime_error(program.string() + " ended at once");
    const auto stat = read_proc_stat(static_cast<pid_t>(pid_));
    // A subreaper test process would adopt the orphan itself, and then the program would sit below
    // the test after all.
    if (stat && stat->parent == ::getpid())
        throw std::runtime_error("the test process adopted " + program.string() + ": it is a subreaper");
    // The shell may end before its child has become the program.
    const std::filesystem::path exe = "/proc/" + std::to_string(pid_) + "/exe";
    const bool named = eventually([&] {
        std::error_code error;
        // Just after the fork the pid still runs the shell, and the link names the program only
        // after exec; a failed read gives an empty path, which compares unequal, so the poll goes
        // on.
        return std::filesystem::read_symlink(exe, error).filename() == program.filename();
    });
    if (!named) throw std::runtime_error(program.string() + " never ran");
}

MachineProgram::~MachineProgram()
{
    if (pidfd_ < 0) return;
    ::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
    pollfd polled{pidfd_, POLLIN, 0};
    ::poll(&polled, 1, 10'000);
    ::close(pidfd_);
}

bool MachineProgram::running() const
{
    pollfd polled{pidfd_, POLLIN, 0};
    return ::poll(&polled, 1, 0) == 0;
}

platform::ProcessScope own_processes() { return platform::ProcessScope::below(static_cast<std::uint32_t>(::getpid())); }

std::filesystem::path copy_program(const std::filesystem::path& dir, std::string_view name,
                                   const std::filesystem::path& source)
{
    std::filesystem::create_directories(dir);
    const auto target = dir / name;
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(target, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                             std::filesystem::perms::others_exec | std::filesystem::perms::group_read |
                                             std::filesystem::perms::others_read);
    return target;
}

std::filesystem::path write_script(const std::filesystem::path& path, std::string_view body)
{
    write_file(path, "#!/bin/sh\n" + std::string(body));
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

}  // namespace kestrove::testing

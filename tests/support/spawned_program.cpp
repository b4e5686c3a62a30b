#include "spawned_program.h"

#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "temp_dir.h"

extern char** environ;

namespace kestrove::testing {

SpawnedProgram::SpawnedProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv_text{program.string()};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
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
    if (::poll(&polled, 1, static_cast<int>(timeout.count())) != 1) return false;
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return false;
    reaped_ = true;
    end_signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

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

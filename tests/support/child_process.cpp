/*
 * Runs a program as a child process for tests. The constructor starts it with posix_spawn under
 * the current environment plus overrides, and can pipe its standard output back to the test.
 * read_line pulls that output a line at a time within a deadline. wait polls for the exit status,
 * and stop signals the child and then waits. The destructor kills and reaps any child still known,
 * and eventually is the polling loop wait relies on.
 */
#include "child_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kestrove::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Copies environ into a map sorted by name, then lets each extra pair replace or add a variable;
// entries without '=' are dropped.
std::vector<std::string> merged_environment(const std::vector<std::pair<std::string, std::string>>& extra)
{
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : extra) variables[name] = value;
    std::vector<std::string> out;
    for (const auto& [name, value] : variables) out.push_back(name + "=" + value);
    return out;
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv, ChildOptions options)
{
    // The char pointers point into argv and env, which live until the constructor returns, past
    // the posix_spawn call.
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    std::vector<std::string> env = merged_environment(options.env);
    std::vector<char*> envp;
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    int pipe_ends[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.capture_stdout) {
        // O_CLOEXEC keeps both pipe ends out of the child; the dup2 action gives it a copy on
        // stdout, which does not carry the flag.
        if (::pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    }
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] must be a path to the program.
    const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end so that read returns 0 once the child has closed its stdout,
    // instead of waiting on a copy the parent still holds.
    if (options.capture_stdout) {
        ::close(pipe_ends[1]);
        out_ = pipe_ends[0];
    }
    if (spawned != 0) throw std::runtime_error("cannot start " + argv.at(0));
    pid_ = pid;
}

ChildProcess::~ChildProcess()
{
    // Kills and reaps a child still known here, so none outlives the object.
    stop(SIGKILL);
    if (out_ >= 0) ::close(out_);
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // A complete line already buffered is returned before any new read, so one read holding
        // several lines serves several calls; the newline is removed.
        if (const std::size_t end = buffered_.find('\n'); end != std::string::npos) {
            std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return line;
        }
        // The time left is recomputed on each pass, so the whole call stays within timeout however
        // many partial reads arrive.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd watched{out_, POLLIN, 0};
        if (out_ < 0 || left <= 0 || ::poll(&watched, 1, static_cast<int>(left)) <= 0) return std::nullopt;
        char buffer[256];
        const ssize_t count = ::read(out_, buffer, sizeof buffer);
        // End of output or a read error ends the call; bytes of an unfinished last line stay in
        // buffered_.
        if (count <= 0) return std::nullopt;
        buffered_.append(buffer, static_cast<std::size_t>(count));
    }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout)
{
    if (pid_ <= 0) return std::nullopt;
    int status = 0;
    const bool ended = eventually(
        [&] {
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            // Polled without blocking; an EINTR failure is tried again, while any other failure
            // ends the wait as an exit does.
            return done == pid_ || (done < 0 && errno != EINTR);
        },
        timeout);
    if (!ended) return std::nullopt;
    // Clearing pid_ marks the child reaped, so later wait or stop calls return nullopt and the
    // destructor sends no signal.
    pid_ = -1;
    return status;
}

std::optional<int> ChildProcess::stop(int signal_number, std::chrono::milliseconds timeout)
{
    if (pid_ <= 0) return std::nullopt;
    ::kill(pid_, signal_number);
    return wait(timeout);
}

// The condition is tried before the deadline is checked, so even a zero timeout gets one try;
// between tries it sleeps 10 ms.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace kestrove::testing

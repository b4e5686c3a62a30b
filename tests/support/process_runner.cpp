#include "process_runner.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kestrove::testing {
namespace {

std::vector<std::string> merged_environment(const std::map<std::string, std::optional<std::string>>& changes)
{
    std::map<std::string, std::string> current;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos) current[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : changes) {
        if (value) current[name] = *value;
        else current.erase(name);
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : current) out.push_back(name + "=" + value);
    return out;
}

std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> out;
    for (auto& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

void read_available(int fd, std::string& into)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) into.append(buffer, static_cast<std::size_t>(got));
        if (got <= 0) return;
    }
}

// `status` as waitpid gives it.
void record_end(ProcessResult& result, int status, bool timed_out)
{
    result.timed_out = timed_out;
    if (!timed_out && WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.end_signal = WTERMSIG(status);
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv,
                           const std::map<std::string, std::optional<std::string>>& environment)
{
    int out_pipe[2], err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    auto env = merged_environment(environment);
    auto env_pointers = pointers(env);
    auto arg_pointers = pointers(argv);
    const int error = ::posix_spawnp(&pid_, arg_pointers[0], &actions, nullptr, arg_pointers.data(),
                                     env_pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    out_fd_ = out_pipe[0];
    err_fd_ = err_pipe[0];
    ::fcntl(out_fd_, F_SETFL, O_NONBLOCK);
    ::fcntl(err_fd_, F_SETFL, O_NONBLOCK);
    if (error != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
    }
}

ChildProcess::~ChildProcess()
{
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (out_fd_ >= 0) ::close(out_fd_);
    if (err_fd_ >= 0) ::close(err_fd_);
}

void ChildProcess::drain(bool)
{
    read_available(out_fd_, out_);
    read_available(err_fd_, err_);
}

bool ChildProcess::running()
{
    if (status_) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
        return false;
    }
    return true;
}

const std::string& ChildProcess::output()
{
    drain(false);
    return out_;
}

void ChildProcess::kill()
{
    if (running()) ::kill(pid_, SIGKILL);
}

ProcessResult ChildProcess::wait(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool killed = false;
    while (running()) {
        pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
        ::poll(fds, 2, 20);
        drain(false);
        if (!killed && std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            killed = true;
        }
    }
    drain(true);
    ProcessResult result;
    result.out = out_;
    result.err = err_;
    if (status_) record_end(result, *status_, killed);
    return result;
}

ProcessResult run_process(std::vector<std::string> argv,
                          const std::map<std::string, std::optional<std::string>>& environment,
                          std::chrono::milliseconds timeout)
{
    ChildProcess child(std::move(argv), environment);
    return child.wait(timeout);
}

ProcessResult run_in_child(const std::function<void()>& body)
{
    using namespace std::chrono_literals;
    int err[2];
    if (::pipe(err) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(err[1], STDERR_FILENO);
        ::close(err[0]);
        ::close(err[1]);
        body();
        ::_exit(99);
    }
    ::close(err[1]);
    ProcessResult end;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    for (;;) {
        using std::chrono::duration_cast, std::chrono::milliseconds;
        const auto left = duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable{err[0], POLLIN, 0};
        if (left <= 0ms || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[4096];
        const ssize_t got = ::read(err[0], buffer, sizeof buffer);
        if (got <= 0) {
            ended = true;
            break;
        }
        end.err.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(err[0]);
    if (!ended) ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    record_end(end, status, !ended);
    return end;
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

XvfbServer::XvfbServer(const std::string& screen)
{
    // Each server asks for a display of its own, from a place that follows the
    // test's process id: with -displayfd alone every server that starts tries
    // the displays from :0 up, and a try on a display that a running server
    // holds removes that server's lock and socket file. A display in use makes
    // the server end at once; the next one is tried.
    const int first = 1000 + ::getpid() % 30000;
    for (int display = first; display < first + 20 && display_.empty(); ++display) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        ::fcntl(fds[1], F_SETFD, 0);  // the server's end, which it inherits
        // Xvfb writes the display number to the descriptor once it takes clients.
        // Without -noreset it resets when its last client leaves, and refuses
        // whoever connects meanwhile: a launcher started right after another ended.
        auto server = std::make_unique<ChildProcess>(
            std::vector<std::string>{"Xvfb", ":" + std::to_string(display), "-displayfd", std::to_string(fds[1]),
                                     "-screen", "0", screen, "-nolisten", "tcp", "-noreset"});
        ::close(fds[1]);
        std::string number;
        pollfd wait_fd{fds[0], POLLIN, 0};
        while (::poll(&wait_fd, 1, 20000) > 0) {
            char c;
            if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        ::close(fds[0]);
        if (number.empty()) continue;  // ended: the display is someone else's
        server_ = std::move(server);
        display_ = ":" + number;
    }
    if (display_.empty()) throw std::runtime_error("Xvfb did not start");
}

XvfbServer::~XvfbServer() { end(); }

void XvfbServer::end()
{
    // Ended as a signal it handles, the server removes its lock and socket. A
    // killed one leaves them, and two servers that start at once may both take
    // that display for free: one removes the other's lock, and clients of the
    // survivor may then find no server there.
    if (server_->running()) {
        go_on();
        ::kill(server_->pid(), SIGTERM);
    }
    server_->wait(std::chrono::seconds(10));
}

void XvfbServer::stop() { ::kill(server_->pid(), SIGSTOP); }

void XvfbServer::go_on() { ::kill(server_->pid(), SIGCONT); }

int XvfbServer::waiting_connections() const
{
    // The server listens on a path and on the abstract name of that path;
    // for a listening socket, ss's Recv-Q is the length of its queue.
    const std::string path = "/tmp/.X11-unix/X" + display_.substr(1);
    std::istringstream lines(run_process({"ss", "-xlnH"}).out);
    int waiting = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string kind, state, address;
        int queued = 0, backlog = 0;
        fields >> kind >> state >> queued >> backlog >> address;
        if (address == path || address == "@" + path) waiting += queued;
    }
    return waiting;
}

std::string XvfbServer::report()
{
    if (server_->running()) return "the X server " + display_ + " runs";
    const ProcessResult ended = server_->wait(std::chrono::milliseconds(0));
    return "the X server " + display_ + " ended (status " + std::to_string(ended.exit_status) + "): " + ended.err;
}

}  // namespace kestrove::testing

/*
 * Starts programs with posix_spawn and collects their exits. spawn_process turns a SpawnRequest
 * into file actions (null streams, a duplicated stdout, closing every other descriptor, a working
 * folder) and attributes (a clean signal state, an optional new session). It returns the pid or an
 * errno value. wait_for_exit_code waits for one child. reap_in_background hands a child to a
 * single Reaper thread that collects it through its pidfd, or to a thread of its own when no pidfd
 * or eventfd is available.
 */
#include "platform/spawn.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include "platform/env.h"
#include "platform/pidfd.h"
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Every child receives the launcher's own environment unchanged.
extern char** environ;

namespace kestrove::platform {
namespace {

// Owns a file-actions object; get returns null if initialisation failed, which spawn_process
// reports as ENOMEM.
class SpawnActions {
public:
    SpawnActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
    ~SpawnActions()
    {
        if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return ok_ ? &actions_ : nullptr; }

private:
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
};

// Owns spawn attributes under the same rule as SpawnActions.
class SpawnAttributes {
public:
    SpawnAttributes() { ok_ = ::posix_spawnattr_init(&attributes_) == 0; }
    ~SpawnAttributes()
    {
        if (ok_) ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return ok_ ? &attributes_ : nullptr; }

private:
    posix_spawnattr_t attributes_{};
    bool ok_ = false;
};

// One thread waits for every detached child through its pidfd; it reaps
// only the children handed to it, so nobody else's wait is disturbed.
class Reaper {
public:
    static Reaper& instance()
    {
        // Never destroyed: the thread may outlive static destruction.
        static Reaper* reaper = new Reaper;
        return *reaper;
    }

    // Without a pidfd, or without the reaper's eventfd, the child is waited for by a thread of its
    // own instead.
    void add(int pid)
    {
        const int pidfd = open_pidfd(pid);
        if (pidfd < 0 || wake_ < 0) {
            if (pidfd >= 0) ::close(pidfd);
            fallback(pid);
            return;
        }
        {
            std::lock_guard lock(mutex_);
            // The pidfd is queued under the lock; the eventfd write that follows wakes run, which
            // then adds the queue to its poll set.
            pending_.push_back(pidfd);
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
    }

private:
    Reaper()
    {
        // Non-blocking, so a read never stalls; if either the eventfd or the thread fails, wake_
        // stays -1 and every add takes the fallback.
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0) return;
        try {
            std::thread([this] { run(); }).detach();
        } catch (...) {
            ::close(wake_);
            wake_ = -1;
        }
    }

    static void fallback(int pid)
    {
        try {
            std::thread([pid] {
                while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
            }).detach();
        } catch (...) {
            // No thread to spare: the child stays a zombie until the launcher ends.
        }
    }

    void run()
    {
        std::vector<int> children;
        std::vector<pollfd> polled;
        while (true) {
            // The poll set is rebuilt on each pass: entry 0 is the eventfd and the rest are the
            // children's pidfds, in order.
            polled.assign(1, pollfd{wake_, POLLIN, 0});
            for (int child : children) polled.push_back(pollfd{child, POLLIN, 0});
            // An interrupted or failed poll simply tries again.
            if (::poll(polled.data(), polled.size(), -1) < 0) continue;
            if (polled[0].revents != 0) {
                std::uint64_t count = 0;
                // One read resets the eventfd's counter, however many adds woke it.
                [[maybe_unused]] const auto got = ::read(wake_, &count, sizeof count);
                std::lock_guard lock(mutex_);
                children.insert(children.end(), pending_.begin(), pending_.end());
                pending_.clear();
            }
            // A readable pidfd means that child has exited; waitid reaps it so that it leaves no
            // zombie, and then its descriptor is closed and dropped.
            for (std::size_t i = 1; i < polled.size(); ++i) {
                if (polled[i].revents == 0) continue;
                siginfo_t info{};
                ::waitid(P_PIDFD, static_cast<id_t>(polled[i].fd), &info, WEXITED);
                ::close(polled[i].fd);
                std::erase(children, polled[i].fd);
            }
        }
    }

    int wake_ = -1;
    std::mutex mutex_;
    std::vector<int> pending_;
};

}  // namespace

std::expected<int, int> spawn_process(const SpawnRequest& request)
{
    SpawnActions actions;
    SpawnAttributes attributes;
    if (actions.get() == nullptr || attributes.get() == nullptr) return std::unexpected(ENOMEM);

    // Quiet gives the child /dev/null as stdin, stdout and stderr.
    if (request.quiet) {
        ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0);
    }
    // Added after the /dev/null opens, so a given stdout_fd overrides quiet's stdout.
    if (request.stdout_fd >= 0) ::posix_spawn_file_actions_adddup2(actions.get(), request.stdout_fd, 1);
    // Last, so that it also closes the descriptor just duplicated: the
    // launcher's descriptors without close-on-exec stay behind too.
    ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
    // The folder changes only in the child; the launcher's own working folder is untouched.
    if (request.working_dir)
        ::posix_spawn_file_actions_addchdir_np(actions.get(), request.working_dir->c_str());

    // The child starts with no signal blocked or ignored, whatever the
    // spawning thread had.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    // SETSIGDEF with the full set resets every signal's handling to its default in the child.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (request.new_session) flags |= POSIX_SPAWN_SETSID;
    ::posix_spawnattr_setsigmask(attributes.get(), &none);
    ::posix_spawnattr_setsigdefault(attributes.get(), &all);
    ::posix_spawnattr_setflags(attributes.get(), flags);

    std::vector<char*> argv;
    // argv[0] is the program as given; the pointers point into `request`, which outlives the spawn
    // call.
    argv.push_back(const_cast<char*>(request.program.c_str()));
    for (const auto& argument : request.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    // With search_path the program is looked up in PATH, as posix_spawnp does; otherwise it is
    // used as a path.
    const int error = request.search_path
                          ? ::posix_spawnp(&pid, request.program.c_str(), actions.get(), attributes.get(), argv.data(), environ)
                          : ::posix_spawn(&pid, request.program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
    // The spawn functions return the error number rather than setting errno.
    if (error != 0) return std::unexpected(error);
    return static_cast<int>(pid);
}

std::expected<int, std::string> wait_for_exit_code(int pid)
{
    int status = 0;
    pid_t waited = -1;
    // waitpid is retried after EINTR; any other failure, such as a pid that is no child, gives the
    // system's text.
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited < 0) return std::unexpected(system_error_text(errno));
    // A program ended by a signal has no exit code to report.
    if (WIFSIGNALED(status)) return std::unexpected("encerrado pelo sinal " + std::to_string(WTERMSIG(status)));
    // Any status that is neither an exit nor a signal gives a fixed message instead of a code.
    if (!WIFEXITED(status)) return std::unexpected(std::string("estado de saída desconhecido"));
    return WEXITSTATUS(status);
}

// The child's exit status is discarded; the child is only collected, so that it does not stay a
// zombie.
void reap_in_background(int pid) { Reaper::instance().add(pid); }

}  // namespace kestrove::platform

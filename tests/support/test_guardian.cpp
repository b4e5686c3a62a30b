#include "test_guardian.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <set>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "proc_stat.h"

namespace kestrove::testing {
namespace {

constexpr int passed_on[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

volatile sig_atomic_t test_process = 0;

void pass_on(int signo)
{
    if (test_process > 0) ::kill(test_process, signo);
}

[[noreturn]] void fail(const char* what)
{
    std::perror(what);
    std::exit(2);
}

int thread_count()
{
    int threads = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks)) threads += entry->d_name[0] != '.';
        ::closedir(tasks);
    }
    return threads;
}

// Every descendant left becomes a child of this subreaper as its parent
// ends, so no child left means nothing left. They are first asked to end
// (Xvfb then removes its lock and socket, at_spi.py ends its buses) and
// killed after a while.
void end_descendants()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::set<pid_t> asked;
    for (;;) {
        for (;;) {
            const pid_t reaped = ::waitpid(-1, nullptr, WNOHANG);
            if (reaped > 0) {
                asked.erase(reaped);
                continue;
            }
            if (reaped < 0 && errno == EINTR) continue;
            if (reaped < 0) return;  // ECHILD
            break;
        }
        const bool late = std::chrono::steady_clock::now() > deadline;
        for (const pid_t child : children_of(::getpid()))
            if (late || asked.insert(child).second) ::kill(child, late ? SIGKILL : SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

[[noreturn]] void end_as(int status)
{
    if (WIFSIGNALED(status)) {
        const int signo = WTERMSIG(status);
        // The test process has written its core already, where it writes one.
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        ::signal(signo, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signo);
        ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
        ::kill(::getpid(), signo);
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

}  // namespace

void split_off_guardian()
{
    // A thread would not be copied into the test process, and whatever it held would stay held there.
    if (thread_count() != 1) {
        std::fputs("the test guardian must be split off before any thread starts\n", stderr);
        std::exit(2);
    }
    const pid_t guardian = ::getpid();
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) fail("PR_SET_CHILD_SUBREAPER");
    // Held back until the guardian passes them on: one that came between the
    // fork and the handlers would end the guardian alone.
    sigset_t held, before;
    sigemptyset(&held);
    for (const int signo : passed_on) sigaddset(&held, signo);
    ::sigprocmask(SIG_BLOCK, &held, &before);
    const pid_t child = ::fork();
    if (child < 0) fail("fork");
    if (child == 0) {
        // Without its guardian nobody would end what the tests leave: the
        // tests end with it. The guardian is single-threaded, so the thread
        // that forked lives as long as it does.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail("PR_SET_PDEATHSIG");
        if (::getppid() != guardian) ::_exit(2);
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        return;
    }

    test_process = child;
    struct sigaction passing {};
    passing.sa_handler = pass_on;
    sigemptyset(&passing.sa_mask);
    for (const int signo : passed_on) ::sigaction(signo, &passing, nullptr);
    ::sigprocmask(SIG_UNBLOCK, &held, nullptr);
    // Orphans adopted meanwhile are reaped as they end, as init would.
    int status = 0;
    for (pid_t ended = 0; ended != child;) {
        ended = ::waitpid(-1, &status, 0);
        if (ended < 0 && errno != EINTR) fail("waitpid");
    }
    test_process = 0;
    end_descendants();
    end_as(status);
}

}  // namespace kestrove::testing

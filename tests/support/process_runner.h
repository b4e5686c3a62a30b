// Real child processes for tests: started with an argument vector and an
// environment, their output captured, waited for with a bound.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrove::testing {

// How a child process ended, and what it wrote.
struct ProcessResult {
    int exit_status = -1;    // -1 when it had to be killed or a signal ended it
    int end_signal = 0;      // the signal that ended it, 0 when it exited
    bool timed_out = false;  // it had not ended within the wait, so it was killed
    std::string out;
    std::string err;
};

class ChildProcess {
public:
    // `environment` entries replace or add variables; a value of nullopt removes one.
    ChildProcess(std::vector<std::string> argv,
                 const std::map<std::string, std::optional<std::string>>& environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int pid() const { return pid_; }
    bool running();
    // What it has written to its standard output so far.
    const std::string& output();
    // Waits for the end; past the time-out the child is killed.
    ProcessResult wait(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    void kill();

private:
    void drain(bool block_until_eof);
    int pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    std::optional<int> status_;
    std::string out_;
    std::string err_;
};

// Runs to the end and returns what happened.
ProcessResult run_process(std::vector<std::string> argv,
                          const std::map<std::string, std::optional<std::string>>& environment = {},
                          std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Runs `body` in a forked child (exit status 99 when it returns) whose error
// output is captured; its standard output is the test's own, so `out` stays
// empty. A child that has not closed its error output (ended) within 20 s is
// killed.
ProcessResult run_in_child(const std::function<void()>& body);

// Polls `done` every few milliseconds until it holds or the time-out passes.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20));

// A private X server for tests, on a display of its own, ended with the fixture.
class XvfbServer {
public:
    // `screen` is the size and depth of its one screen, as Xvfb's -screen takes it.
    explicit XvfbServer(const std::string& screen = "1280x900x24");
    ~XvfbServer();
    const std::string& display() const { return display_; }
    // Ends the server now, as the destructor would: its clients lose their
    // connections.
    void end();
    // Whether the server still runs, or how it ended and what it wrote: for a
    // failure where no client could reach it.
    std::string report();
    // Stops the server until it goes on (SIGSTOP, SIGCONT): a client that
    // connects meanwhile waits unanswered in the queue of its listening
    // socket. end() lets it go on first.
    void stop();
    void go_on();
    // The connections in that queue, as `ss` counts them.
    int waiting_connections() const;

private:
    std::unique_ptr<ChildProcess> server_;
    std::string display_;
};

}  // namespace kestrove::testing

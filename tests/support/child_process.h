// A program started by a test (never through a shell), ended when the
// fixture goes. Its standard output can be read line by line.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrove::testing {

struct ChildOptions {
    // Variables set for the child on top of the test's own environment.
    std::vector<std::pair<std::string, std::string>> env;
    bool capture_stdout = false;
};

class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> argv, ChildOptions options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of the captured output (without its line end), or nothing
    // when the output ends or the time-out passes first.
    std::optional<std::string> read_line(std::chrono::milliseconds timeout);

    // Sends the signal and waits (bounded) for the end; gives the wait status.
    std::optional<int> stop(int signal_number, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::optional<int> wait(std::chrono::milliseconds timeout);
    bool running() const { return pid_ > 0; }

private:
    int pid_ = -1;
    int out_ = -1;
    std::string buffered_;
};

// Polls the condition until it holds or the time-out passes; for outcomes
// that only show in files or other processes.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

}  // namespace kestrove::testing

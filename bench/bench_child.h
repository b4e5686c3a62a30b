// Runs a benchmark's own executable again as a child, so that each sample
// gets a fresh process and its own peak memory.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kestrove::bench {

struct ChildLine {
    std::string line;     // the first output line that begins with the prefix asked for
    double milliseconds;  // from the start of the child to that line
};

// Starts `self --child mode extra...`, waits for its end and returns the
// first line of its output that begins with `prefix`, when the child ended
// with status 0.
inline std::optional<ChildLine> child_line(const char* self, const char* mode, const char* prefix,
                                           std::vector<std::string> extra = {})
{
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::string child_flag = "--child";
    std::string mode_text = mode;
    std::vector<char*> argv = {const_cast<char*>(self), child_flag.data(), mode_text.data()};
    for (std::string& argument : extra) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, self, &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::optional<ChildLine> found;
    char line[256] = {};
    FILE* out = fdopen(fds[0], "r");
    while (started && !found && std::fgets(line, sizeof line, out))
        if (std::strncmp(line, prefix, std::strlen(prefix)) == 0)
            found = ChildLine{line, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                                        .count()};
    fclose(out);
    int status = 0;
    if (started) waitpid(pid, &status, 0);
    if (!started || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return found;
}

// A folder of its own for the children's app folder and downloads, removed
// with the object; the children draw offscreen unless there is a display.
class ChildHome {
public:
    ChildHome()
    {
        char path[] = "/tmp/kestrove-bench-XXXXXX";
        if (mkdtemp(path)) path_ = path;
        setenv("LOCALAPPDATA", path_.c_str(), 1);
        setenv("TMPDIR", path_.c_str(), 1);
        setenv("QT_QPA_PLATFORM", std::getenv("DISPLAY") ? "xcb" : "offscreen", 0);
    }
    ~ChildHome()
    {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ChildHome(const ChildHome&) = delete;
    ChildHome& operator=(const ChildHome&) = delete;
    bool made() const { return !path_.empty(); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace kestrove::bench

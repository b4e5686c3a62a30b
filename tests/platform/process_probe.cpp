// Runs platform and process-control calls as the unprivileged user "nobody",
// so tests can see what happens with another user's processes.
// Usage: process_probe OUTPUT MODE ARGS...
//   list                    -> "pid name" lines
//   scan                    -> the same from a scanner's second walk
//   terminate PID NAME      -> "1" or "0"
//   kill-containing NEEDLE LOGDIR -> the count; the log goes to LOGDIR
#include <charconv>
#include <cstdio>
#include <fstream>
#include <grp.h>
#include <string>
#include <unistd.h>

#include "installer/process_control.h"
#include "log/log.h"
#include "platform/process.h"

int main(int argc, char** argv)
{
    if (argc < 3) return 2;
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
        return 3;
    std::ofstream out(argv[1]);
    const std::string mode = argv[2];
    if (mode == "list") {
        for (const auto& process : kestrove::platform::list_processes()) out << process.pid << ' ' << process.exe_name << '\n';
    } else if (mode == "scan") {
        kestrove::platform::ProcessScanner scanner;
        scanner.for_each([](std::uint32_t, std::string_view) { return true; });
        scanner.for_each([&](std::uint32_t pid, std::string_view name) {
            out << pid << ' ' << name << '\n';
            return true;
        });
    } else if (mode == "terminate" && argc == 5) {
        std::uint32_t pid = 0;
        std::from_chars(argv[3], argv[3] + std::char_traits<char>::length(argv[3]), pid);
        out << (kestrove::platform::terminate_process(pid, argv[4]) ? 1 : 0) << '\n';
    } else if (mode == "kill-containing" && argc == 5) {
        kestrove::init_log(argv[4]);
        out << kestrove::kill_processes_containing(argv[3]) << '\n';
    } else {
        return 2;
    }
    return out ? 0 : 4;
}

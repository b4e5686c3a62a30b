#include "proc_stat.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace kestrove::testing {

std::optional<ProcStat> read_proc_stat(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(file, text)) return std::nullopt;
    // "PID (NAME) STATE PPID ...": the name may hold anything, even ") ".
    const auto name_end = text.rfind(')');
    if (name_end == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(name_end + 1));
    const std::vector<std::string> after_name{std::istream_iterator<std::string>(fields), {}};
    if (after_name.size() < 20) return std::nullopt;
    return ProcStat{after_name[0][0], static_cast<pid_t>(std::stol(after_name[1])), after_name[19]};
}

}  // namespace kestrove::testing

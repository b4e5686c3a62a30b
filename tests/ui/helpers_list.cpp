/*
 * Walks the process tree below `top` breadth-first and writes one line per descendant.
 * `write_helpers_list` puts the launcher's id first, writes to a ".tmp" file, then renames it over
 * `list` so a reader never sees half a list.
 */
#include "helpers_list.h"

#include <algorithm>
#include <deque>
#include <fstream>
#include <iterator>

#include "proc_stat.h"
#include "temp_dir.h"

namespace kestrove::testing {

std::string processes_below(pid_t top)
{
    std::string text;
    std::deque<pid_t> parents{top};
    while (!parents.empty()) {
        const pid_t parent = parents.front();
        parents.pop_front();
        for (const pid_t pid : children_of(parent)) {
            // Queued before the stat check, so the children of a process that has just ended are
            // still searched.
            parents.push_back(pid);
            const auto stat = read_proc_stat(pid);
            if (!stat) continue;  // ended meanwhile
            std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
            std::string command{std::istreambuf_iterator<char>(cmdline), {}};
            // /proc cmdline separates arguments with NUL bytes, and its trailing NUL becomes a
            // trailing space.
            std::ranges::replace(command, '\0', ' ');
            text += std::to_string(pid) + " " + stat->start_time + " " + std::to_string(stat->parent) + " " + command + "\n";
        }
    }
    return text;
}

void write_helpers_list(const std::filesystem::path& list, pid_t launcher, pid_t top)
{
    write_file(list.string() + ".tmp", std::to_string(launcher) + "\n" + processes_below(top));
    std::filesystem::rename(list.string() + ".tmp", list);
}

}  // namespace kestrove::testing

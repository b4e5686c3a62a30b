#include "platform/update.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "platform/env.h"
#include "platform/process.h"
#include "platform/whole_file.h"

namespace kestrove::platform {
namespace {

namespace fs = std::filesystem;

// $1 process id, $2 new executable, $3 running executable, $4 the batch
// script it stands in for. The wait compares the process's executable with
// ours, so a process id reused by another program, or a finished launcher
// still waiting to be reaped, ends it too. The old file can stay busy a
// moment longer (the process's last threads), and cp -f would then make a
// new file with the download's mode, which cannot be run: the new build is
// written into a copy that keeps the old file's mode and renamed over it, so
// a failed write also leaves the old launcher whole.
constexpr std::string_view posix_script = R"(#!/bin/sh
exec </dev/null >/dev/null 2>&1
while [ /proc/"$1"/exe -ef "$3" ]; do
  sleep 1
done
cp -p -- "$3" "$3.new" && cat -- "$2" > "$3.new" && mv -f -- "$3.new" "$3"
"$3" &
rm -f -- "$4" "$0"
)";

}  // namespace

std::expected<fs::path, std::string> running_executable()
{
    std::error_code error;
    fs::path path = fs::read_symlink("/proc/self/exe", error);
    if (error) return std::unexpected(system_error_text(error.value()));
    return path;
}

std::expected<void, std::string> probe_writable_dir(const fs::path& dir)
{
    const fs::path probe = dir / (".kestrove-probe-" + std::to_string(::getpid()));
    ::unlink(probe.c_str());  // left over by a launcher that died in between
    const int descriptor = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) return std::unexpected(system_error_text(errno));
    ::close(descriptor);
    if (::unlink(probe.c_str()) != 0) return std::unexpected(system_error_text(errno));
    return {};
}

std::string posix_update_script_text() { return std::string(posix_script); }

std::expected<void, std::string> start_update_script(const UpdateScript& update)
{
    fs::path shell_script = update.script;
    shell_script.replace_extension(".sh");
    if (auto written = write_whole_file(shell_script, posix_script, {.mode = 0700, .fresh = true}); !written)
        return written;

    // The interpreter by its full path, never looked up in PATH.
    SpawnOptions options;
    options.without_console = true;
    return spawn_detached("/bin/sh",
                          {shell_script.string(), std::to_string(update.process_id), update.new_exe.string(),
                           update.current_exe.string(), update.script.string()},
                          options);
}

}  // namespace kestrove::platform

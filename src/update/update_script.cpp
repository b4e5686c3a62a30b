/*
 * Builds apply-update.cmd as one string: wait until the given process id leaves tasklist, copy the
 * new executable over the current one, start it, then let the script delete itself.
 */
#include "update/update_script.h"

namespace kestrove {
namespace {

std::string batch_path(const std::filesystem::path& path)
{
    const std::u8string utf8 = path.u8string();
    std::string escaped;
    escaped.reserve(utf8.size());
    for (const char8_t c : utf8) {
        // Doubling each '%' keeps cmd from expanding it even inside quotes; every other UTF-8 byte
        // passes through as it is.
        if (c == u8'%') escaped.push_back('%');
        escaped.push_back(static_cast<char>(c));
    }
    return escaped;
}

}  // namespace

std::string update_script_text(unsigned process_id, const std::filesystem::path& new_exe,
                               const std::filesystem::path& current_exe)
{
    const std::string pid = std::to_string(process_id);
    const std::string fresh = batch_path(new_exe);
    const std::string current = batch_path(current_exe);
    std::string script = "@echo off\r\n:wait\r\n";
    script += "tasklist /FI \"PID eq " + pid + "\" 2>nul | find \"" + pid + "\" >nul\r\n";
    // find leaves errorlevel below 1 when the pid shows up in tasklist's output, so the loop
    // sleeps a second and checks again while the process lives.
    script += "if not errorlevel 1 (\r\n";
    script += "timeout /t 1 /nobreak >nul\r\n";
    script += "goto wait\r\n";
    script += ")\r\n";
    script += "copy /Y \"" + fresh + "\" \"" + current + "\" >nul\r\n";
    script += "start \"\" \"" + current + "\"\r\n";
    script += "del \"%~f0\"\r\n";
    return script;
}

}  // namespace kestrove

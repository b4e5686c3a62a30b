/*
 * Reads and fills environment variables, names the temporary folder and the running executable,
 * formats errno values as text, and creates and checks the private downloads folder.
 * fill_windows_environment only adds variables: one already present is left as it is, and an empty
 * value is never set.
 */
#include "platform/env.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "text/unicode.h"

namespace kestrove::platform {
namespace {

void fill_if_unset(const char* name, const std::string& value)
{
    // An empty value, for example from an unset HOME, leaves the variable unset rather than set to
    // nothing.
    if (std::getenv(name) == nullptr && !value.empty()) ::setenv(name, value.c_str(), 0);
}

std::string env_or_empty(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

std::optional<std::string> env_var(std::string_view name)
{
    const char* value = std::getenv(std::string(name).c_str());
    // Invalid UTF-8 is reported as absent, the same as an unset variable.
    if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

void fill_windows_environment()
{
    const std::string home = env_or_empty("HOME");
    // Without a home, the folders below it stay unset (the launcher's own
    // fallbacks apply); the rest is still filled in.
    const auto below_home = [&](const char* folder) { return home.empty() ? std::string() : home + folder; };
    const std::string data_home = env_or_empty("XDG_DATA_HOME");
    const std::string config_home = env_or_empty("XDG_CONFIG_HOME");
    fill_if_unset("USERPROFILE", home);
    // With HOME=/home/u and no XDG_DATA_HOME this gives /home/u/.local/share; if HOME is empty
    // too, the variable stays unset.
    fill_if_unset("LOCALAPPDATA", data_home.empty() ? below_home("/.local/share") : data_home);
    fill_if_unset("APPDATA", config_home.empty() ? below_home("/.config") : config_home);
    fill_if_unset("PROGRAMFILES", below_home("/.local/share/Programs"));
    fill_if_unset("PROGRAMFILES(X86)", below_home("/.local/share/Programs"));
    fill_if_unset("USERNAME", env_or_empty("USER"));
    char host[256] = {};
    // The buffer is zeroed and one byte is kept back, so a truncated host name still ends in a
    // NUL.
    if (::gethostname(host, sizeof host - 1) == 0) fill_if_unset("COMPUTERNAME", host);
}

std::filesystem::path temp_dir()
{
    const std::string tmpdir = env_or_empty("TMPDIR");
    return tmpdir.empty() ? std::filesystem::path("/tmp") : std::filesystem::path(tmpdir);
}

std::optional<std::filesystem::path> current_exe()
{
    std::error_code error;
    // The /proc link names the executable's path, and reading it fails where /proc is not mounted.
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    return path;
}

unsigned current_process_id() { return static_cast<unsigned>(::getpid()); }

std::string system_error_text(int error_number)
{
    return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

void create_private_dir(const std::filesystem::path& dir)
{
    std::error_code ignored;
    // Errors of both calls are ignored. Parents get the default mode, and only the last folder
    // gets 0700, further narrowed by the umask.
    if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ignored);
    ::mkdir(dir.c_str(), 0700);
}

std::expected<void, std::string> check_private_dir(const std::filesystem::path& dir)
{
    struct stat info {};
    // lstat is used rather than stat, so a link at the path reports as a link and fails the folder
    // test below.
    if (::lstat(dir.c_str(), &info) != 0)
        return std::unexpected("Pasta de downloads indisponível: " + system_error_text(errno));
    if (!S_ISDIR(info.st_mode))
        return std::unexpected("Pasta de downloads inválida: " + dir.string() + " não é uma pasta");
    if (info.st_uid != ::geteuid())
        return std::unexpected("Pasta de downloads insegura: " + dir.string() + " pertence a outro usuário");
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return std::unexpected("Pasta de downloads insegura: " + dir.string() + " pode ser alterada por outros usuários");
    return {};
}

}  // namespace kestrove::platform

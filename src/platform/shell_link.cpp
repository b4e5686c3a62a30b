/*
 * Builds .lnk files in the MS-SHLLINK binary layout and imitates the COM calls around them. A
 * ShellLink collects the target, description and working folder, and serialize lays out the
 * header, a LinkInfo block with the local path, optional string data and a terminal block.
 * PersistFile::save writes those bytes and maps any errno to an HRESULT. ComFaults values are
 * returned in place of the real steps; the persist-file fault is carried inside the link until
 * persist_file is called. desktop_folder asks xdg-user-dir through a pipe and falls back to
 * $HOME/Desktop.
 */
#include "platform/shell_link.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/env.h"
#include "platform/spawn.h"
#include "platform/whole_file.h"
#include "text/ascii.h"
#include "text/unicode.h"

namespace kestrove::platform {
namespace {

// Link-flag bits, file-attribute bits and field values as MS-SHLLINK and Windows number them.
constexpr std::uint32_t has_link_info = 0x02;
constexpr std::uint32_t has_name = 0x04;
constexpr std::uint32_t has_working_dir = 0x10;
constexpr std::uint32_t is_unicode = 0x80;
constexpr std::uint32_t file_attribute_directory = 0x10;
constexpr std::uint32_t file_attribute_archive = 0x20;
constexpr std::uint32_t drive_fixed = 3;
constexpr std::uint32_t sw_shownormal = 1;
constexpr std::uint32_t e_invalidarg = 0x80070057;

// Wraps a Win32 error code in an HRESULT of the Win32 facility, e.g. 5 becomes 0x80070005.
std::uint32_t hresult_from_win32(std::uint32_t code) { return 0x80070000u | code; }

// An errno without a Win32 counterpart below becomes E_FAIL (0x80004005); the message is always
// strerror's text for the errno.
ComError error_from_errno(int error_number)
{
    std::uint32_t win32 = 0;
    switch (error_number) {
    case ENOENT:
    case ENOTDIR: win32 = 3; break;  // ERROR_PATH_NOT_FOUND
    case EACCES:
    case EPERM:
    case EISDIR: win32 = 5; break;  // ERROR_ACCESS_DENIED
    case EROFS: win32 = 19; break;   // ERROR_WRITE_PROTECT
    case ENOSPC: win32 = 112; break; // ERROR_DISK_FULL
    case ENAMETOOLONG: win32 = 206; break;  // ERROR_FILENAME_EXCED_RANGE
    default: break;
    }
    return ComError{win32 == 0 ? 0x80004005u : hresult_from_win32(win32), std::strerror(error_number)};
}

// Little-endian writers, the byte order of every integer in the format; put_u16 keeps only the low
// 16 bits of its argument.
void put_u16(std::string& out, std::uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put_u32(std::string& out, std::uint32_t value)
{
    put_u16(out, value & 0xFFFF);
    put_u16(out, value >> 16);
}

void put_u64(std::string& out, std::uint64_t value)
{
    put_u32(out, static_cast<std::uint32_t>(value));
    put_u32(out, static_cast<std::uint32_t>(value >> 32));
}

// Overwrites four bytes already written at `at`, for size fields known only once their block is
// complete; `at + 4` must not pass the end.
void patch_u32(std::string& out, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The ANSI form of a path: characters outside ASCII become '?', as a code
// page without them would show them.
std::string ansi(std::u16string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A surrogate pair is one character, so it yields a single '?'; a high surrogate at the
        // very end yields one '?' too.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) ++i;
        out += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    return out;
}

// NUL-terminated UTF-16LE: two bytes per unit, plus two for the terminator.
void put_utf16z(std::string& out, std::u16string_view text)
{
    for (char16_t unit : text) put_u16(out, unit);
    put_u16(out, 0);
}

// StringData: a count of UTF-16 units, then the units, no NUL.
void put_string_data(std::string& out, std::u16string_view text)
{
    // The count field is 16 bits wide, so longer text is cut to its first 65535 units.
    const std::size_t count = std::min<std::size_t>(text.size(), 0xFFFF);
    put_u16(out, static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < count; ++i) put_u16(out, text[i]);
}

// FILETIME counts 100-nanosecond ticks since 1601. For tv_sec 0 this gives 11644473600 × 10^7 =
// 116444736000000000; times before 1601 give 0.
std::uint64_t filetime(const timespec& time)
{
    constexpr std::int64_t seconds_1601_to_1970 = 11644473600;
    const std::int64_t seconds = time.tv_sec + seconds_1601_to_1970;
    if (seconds < 0) return 0;
    return static_cast<std::uint64_t>(seconds) * 10'000'000u + static_cast<std::uint64_t>(time.tv_nsec / 100);
}

// Builds a LinkInfo with only a VolumeID (fixed drive, no serial, empty label) and the local base
// path in ANSI and UTF-16. For the path "C:\a": the volume is 17 bytes at 36, the ANSI path is 5
// bytes at 53, the empty suffix is at 58, the Unicode path is 10 bytes at 59 and the Unicode
// suffix is at 69, for a total size of 71.
std::string link_info(std::u16string_view path)
{
    constexpr std::uint32_t header_size = 0x24;  // with the Unicode offsets
    std::string volume;
    put_u32(volume, 0);  // size, patched below
    put_u32(volume, drive_fixed);
    put_u32(volume, 0);     // serial number
    put_u32(volume, 0x10);  // the label follows the four fields
    volume += '\0';         // empty label
    // The VolumeID's size is four fields of four bytes plus the one-byte label, 17.
    patch_u32(volume, 0, static_cast<std::uint32_t>(volume.size()));

    const std::string local_ansi = ansi(path) + '\0';
    const std::uint32_t volume_at = header_size;
    const auto local_at = static_cast<std::uint32_t>(volume_at + volume.size());
    const auto suffix_at = static_cast<std::uint32_t>(local_at + local_ansi.size());
    // The one-byte empty ANSI suffix sits between the ANSI path and the Unicode path.
    const std::uint32_t local_unicode_at = suffix_at + 1;
    const auto suffix_unicode_at = static_cast<std::uint32_t>(local_unicode_at + 2 * (path.size() + 1));

    std::string info;
    put_u32(info, 0);  // size, patched below
    put_u32(info, header_size);
    put_u32(info, 0x1);  // VolumeIDAndLocalBasePath
    put_u32(info, volume_at);
    put_u32(info, local_at);
    put_u32(info, 0);  // no network location
    put_u32(info, suffix_at);
    put_u32(info, local_unicode_at);
    put_u32(info, suffix_unicode_at);
    info += volume;
    info += local_ansi;
    info += '\0';  // empty common path suffix
    put_utf16z(info, path);
    put_u16(info, 0);  // empty Unicode suffix
    patch_u32(info, 0, static_cast<std::uint32_t>(info.size()));
    return info;
}

}  // namespace

// The code is printed as eight uppercase hex digits; code 0x80070005 with message "x" gives Error
// { code: HRESULT(0x80070005), message: "x" }.
std::string com_error_text(const ComError& error)
{
    return "Error { code: HRESULT(0x" + hex_digits(error.code, 8, HexCase::upper) + "), message: \"" + error.message +
           "\" }";
}

// Returns 0, which is S_OK, unless a fault is configured, whose code is returned instead.
std::uint32_t com_initialize_apartment(const ComFaults& faults) { return faults.initialize.value_or(0); }

// A create fault ends the call here; a persist-file fault is stored in the link and surfaces only
// when persist_file is called.
std::expected<ShellLink, ComError> create_shell_link(const ComFaults& faults)
{
    if (faults.create_link) return std::unexpected(*faults.create_link);
    return ShellLink(faults.persist_file);
}

// The returned PersistFile holds a pointer to this link, so the link must stay alive and in place
// until save has run.
std::expected<PersistFile, ComError> ShellLink::persist_file() const
{
    if (persist_file_fault_) return std::unexpected(*persist_file_fault_);
    return PersistFile(*this);
}

std::expected<void, ComError> ShellLink::set_path(const std::filesystem::path& target)
{
    // The target is kept as given and need not exist; serialize then records zero attributes,
    // times and size.
    if (target.empty()) return std::unexpected(ComError{e_invalidarg, std::strerror(EINVAL)});
    target_ = target;
    return {};
}

void ShellLink::set_description(std::string_view description) { description_ = description; }

void ShellLink::set_working_directory(const std::filesystem::path& folder) { working_dir_ = folder; }

std::string ShellLink::serialize() const
{
    const std::u16string path = utf8_to_utf16(target_.string());
    // LinkInfo is always written; the name and working-folder bits must match the string data
    // appended below, in that order.
    std::uint32_t flags = has_link_info | is_unicode;
    if (!description_.empty()) flags |= has_name;
    if (working_dir_) flags |= has_working_dir;

    // The target's attributes, times and size, as the shell records them.
    struct stat info {};
    // stat follows symlinks, so a link to a directory is recorded as a directory; a missing target
    // leaves every stat-based field zero.
    const bool found = !target_.empty() && ::stat(target_.c_str(), &info) == 0;

    std::string out;
    put_u32(out, 0x4C);
    out += std::string("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);  // CLSID_ShellLink
    put_u32(out, flags);
    put_u32(out, found ? (S_ISDIR(info.st_mode) ? file_attribute_directory : file_attribute_archive) : 0);
    put_u64(out, found ? filetime(info.st_mtim) : 0);  // no creation time here: the last change stands in
    put_u64(out, found ? filetime(info.st_atim) : 0);
    put_u64(out, found ? filetime(info.st_mtim) : 0);
    // Only the low 32 bits of the size fit into this field.
    put_u32(out, found ? static_cast<std::uint32_t>(info.st_size) : 0);
    put_u32(out, 0);  // icon index
    put_u32(out, sw_shownormal);
    put_u16(out, 0);  // no hot key
    // The header's three reserved fields, all zero.
    put_u16(out, 0);
    put_u32(out, 0);
    put_u32(out, 0);

    out += link_info(path);
    // The description precedes the working folder, the order the format requires for string data.
    if (!description_.empty()) put_string_data(out, utf8_to_utf16(description_));
    if (working_dir_) put_string_data(out, utf8_to_utf16(working_dir_->string()));
    put_u32(out, 0);  // terminal block
    return out;
}

std::expected<void, ComError> PersistFile::save(const std::filesystem::path& file) const
{
    // The writer's errno is mapped to an HRESULT, e.g. EACCES becomes 0x80070005.
    if (auto written = write_whole_file_errno(file, link_->serialize()); !written)
        return std::unexpected(error_from_errno(written.error()));
    return {};
}

std::expected<std::filesystem::path, ComError> desktop_folder()
{
    std::string answer;
    int pipe_ends[2];
    // O_CLOEXEC keeps both pipe ends out of other children; dup2 in the spawned child gives its
    // stdout a copy without that flag.
    if (::pipe2(pipe_ends, O_CLOEXEC) == 0) {
        SpawnRequest request;
        request.program = "xdg-user-dir";
        request.search_path = true;
        request.arguments = {"DESKTOP"};
        request.stdout_fd = pipe_ends[1];
        const auto pid = spawn_process(request);
        ::close(pipe_ends[1]);
        if (pid) {
            char buffer[4096];
            // Reading stops once about 64 KiB have arrived, at end of file, or on any error other
            // than EINTR.
            while (answer.size() < 65536) {
                const ssize_t got = ::read(pipe_ends[0], buffer, sizeof buffer);
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) break;
                answer.append(buffer, static_cast<std::size_t>(got));
            }
            const auto code = wait_for_exit_code(*pid);
            // Output from a run that failed, was killed or exited non-zero is discarded, which
            // leads to the $HOME fallback.
            if (!code || *code != 0) answer.clear();
        }
        ::close(pipe_ends[0]);
    }
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();

    std::filesystem::path folder(answer);
    // An empty or relative answer falls back to $HOME/Desktop; an unset or empty HOME fails with
    // E_FAIL.
    if (answer.empty() || !folder.is_absolute()) {
        const auto home = env_var("HOME");
        if (!home || home->empty()) return std::unexpected(ComError{0x80004005, "HOME não está definido"});
        folder = std::filesystem::path(*home) / "Desktop";
    }
    struct stat info {};
    // The folder must exist and be a directory (stat follows symlinks); otherwise the error is
    // ERROR_FILE_NOT_FOUND as an HRESULT, 0x80070002.
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::unexpected(ComError{hresult_from_win32(2), std::strerror(ENOENT)});  // ERROR_FILE_NOT_FOUND
    return folder;
}

}  // namespace kestrove::platform

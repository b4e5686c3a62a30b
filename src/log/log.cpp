#include "log/log.h"

#include <array>
#include <chrono>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/file.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::milliseconds rotation_lock_patience{2000};

struct LogSink {
    std::mutex mutex;
    std::optional<platform::AppendFile> file;
    bool closed = false;  // the run's closing line is written
};

LogSink& sink()
{
    // Never destroyed: workers may still log while the process ends.
    static LogSink* instance = new LogSink;
    return *instance;
}

bool is_leap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

void put_two_digits(std::string& out, std::int64_t value)
{
    out += static_cast<char>('0' + value / 10);
    out += static_cast<char>('0' + value % 10);
}

// Only a regular file has a size here: a FIFO or a device at the name is
// never moved (and is not opened either).
void rotate(const fs::path& logs)
{
    std::error_code ignored;
    if (fs::file_size(logs / "launcher.log", ignored) <= log_rotation_threshold || ignored) return;
    fs::rename(logs / "launcher.2.log", logs / "launcher.3.log", ignored);
    fs::rename(logs / "launcher.1.log", logs / "launcher.2.log", ignored);
    fs::rename(logs / "launcher.log", logs / "launcher.1.log", ignored);
}

}  // namespace

std::string format_log_timestamp(std::int64_t seconds)
{
    if (seconds < 0) seconds = 0;
    std::int64_t days = seconds / 86400;
    const std::int64_t hour = (seconds / 3600) % 24;
    const std::int64_t minute = (seconds / 60) % 60;
    const std::int64_t second = seconds % 60;

    std::int64_t year = 1970;
    while (days >= (is_leap(year) ? 366 : 365)) {
        days -= is_leap(year) ? 366 : 365;
        ++year;
    }
    const std::array<int, 12> month_lengths{31, is_leap(year) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 0;
    while (days >= month_lengths[month]) {
        days -= month_lengths[month];
        ++month;
    }

    std::string out = std::to_string(year);
    if (out.size() < 4) out.insert(0, 4 - out.size(), '0');
    out += '-';
    put_two_digits(out, month + 1);
    out += '-';
    put_two_digits(out, days + 1);
    out += ' ';
    put_two_digits(out, hour);
    out += ':';
    put_two_digits(out, minute);
    out += ':';
    put_two_digits(out, second);
    return out;
}

void init_log(const fs::path& app_dir)
{
    const fs::path logs = app_dir / "logs";
    std::error_code ignored;
    fs::create_directories(logs, ignored);
    std::optional<platform::AppendFile> file;
    {
        // Two launchers starting together would both rotate and lose a
        // generation: the second must see the file the first one left. A
        // lock that cannot be had (a broken lock file, a holder that never
        // lets go) leaves the rotation as it would be without one.
        const auto lock = platform::FileLock::acquire(logs / "rotation.lock", rotation_lock_patience);
        rotate(logs);
        file = platform::AppendFile::open(logs / "launcher.log");
    }
    std::lock_guard lock(sink().mutex);
    sink().closed = false;
    if (file) sink().file = std::move(*file);
}

namespace {

void write_line(std::string_view message, bool closing)
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::string line = format_log_timestamp(std::chrono::floor<std::chrono::seconds>(now).count());
    line += ' ';
    line += message;
    line += '\n';

    std::lock_guard lock(sink().mutex);
    if (sink().closed) return;
    if (sink().file) sink().file->write_all(line);
    sink().closed = closing;
}

}  // namespace

void log_line(std::string_view message) { write_line(message, false); }

void log_closing_line(std::string_view message) { write_line(message, true); }

}  // namespace kestrove

/*
 * Tests the launcher log: how timestamps are formatted, how init_log opens logs/launcher.log under
 * an app folder, and how that file is rotated through launcher.1.log to launcher.3.log once it is
 * past log_rotation_threshold. Every written line is a 19-character stamp, a space, the message
 * and one line feed, so each line adds 20 bytes to its message. Most size checks below are built
 * from that count. Failures must stay silent and must not touch anything that is not a regular
 * file. Probe processes check that launchers starting together rotate only once, and threads check
 * that lines never mix.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <unistd.h>
#include <vector>

#include "env_override.h"
#include "hostile_file.h"
#include "log/log.h"
#include "process_runner.h"
#include "spawned_program.h"
#include "temp_dir.h"

namespace kestrove {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;

// One case pairs a count of seconds since the epoch with the exact text format_log_timestamp must
// return for it.
struct Instant {
    std::int64_t seconds;
    const char* expected;
};

TEST(LogTimestamp, FollowsTheCalendar)
{
    // Times before the epoch come out as the epoch itself, as the -5 case shows, and a year past
    // 9999 is printed with all five of its digits.
    const Instant cases[] = {
        {0, "1970-01-01 00:00:00"},
        {-5, "1970-01-01 00:00:00"},
        {951782400, "2000-02-29 00:00:00"},            // divisible by 400: a leap year
        {951868800, "2000-03-01 00:00:00"},
        {4107542400 - 1, "2100-02-28 23:59:59"},       // 2100 is no leap year
        {4107542400, "2100-03-01 00:00:00"},
        {1798761599, "2026-12-31 23:59:59"},
        {1798761600, "2027-01-01 00:00:00"},
        {1772874300, "2026-03-07 09:05:00"},
        {1709210096, "2024-02-29 12:34:56"},
        {253402300799, "9999-12-31 23:59:59"},
        {253402300800, "10000-01-01 00:00:00"},
    };
    // Streaming the seconds names the failing case, since all cases share one assertion.
    for (const auto& instant : cases)
        EXPECT_EQ(format_log_timestamp(instant.seconds), instant.expected) << instant.seconds;
}

// init_log keeps one file per process; each case runs in its own process.
class LogFolder : public ::testing::Test {
protected:
    // Every path is under the fixture's TempDir, so each test starts with an empty app folder.
    fs::path logs() const { return dir.path() / "logs"; }
    std::string log_text() const { return read_file(logs() / "launcher.log"); }
    TempDir dir;
};

TEST_F(LogFolder, WritesStampedLinesWithOneLineFeed)
{
    init_log(dir.path());
    log_line("primeira");
    log_line("duas\nlinhas");
    const std::string text = log_text();
    const std::vector<std::string> expected_tails = {" primeira\n", " duas\nlinhas\n"};
    // The first line is 19 + 10 = 29 bytes and the second is 19 + 13 = 32, for 61 in all. The line
    // feed inside the message is kept, and only one more is added after it.
    ASSERT_EQ(text.size(), 2 * 20 + std::string(" primeira\n").size() + std::string(" duas\nlinhas\n").size() - 2);
    // The stamp takes bytes 0 to 18, so the first message starts at 19 and the second line starts
    // at 29.
    EXPECT_EQ(text.substr(19, 10), " primeira\n");
    EXPECT_EQ(text.substr(29 + 19), " duas\nlinhas\n");
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST_F(LogFolder, AppendsToEarlierRuns)
{
    write_file(logs() / "launcher.log", "antes\n");
    init_log(dir.path());
    log_line("depois");
    const std::string text = log_text();
    EXPECT_EQ(text.substr(0, 6), "antes\n");
    // The new line " depois\n" takes the last 8 bytes, after the earlier content.
    EXPECT_EQ(text.substr(text.size() - 8), " depois\n");
}

TEST_F(LogFolder, KeepsAFileOfExactlyTheThreshold)
{
    // A file of exactly the threshold is not rotated, so rotation needs the size to be strictly
    // greater than the threshold.
    write_file(logs() / "launcher.log", std::string(log_rotation_threshold, 'x'));
    init_log(dir.path());
    EXPECT_FALSE(fs::exists(logs() / "launcher.1.log"));
    // The old content is still there in full, so the file was neither moved nor truncated.
    EXPECT_GT(fs::file_size(logs() / "launcher.log"), log_rotation_threshold - 1);
}

TEST_F(LogFolder, RotatesAllThreeCopiesDown)
{
    // One byte past the threshold is enough to trigger rotation.
    write_file(logs() / "launcher.log", std::string(log_rotation_threshold + 1, 'a'));
    write_file(logs() / "launcher.1.log", "one");
    write_file(logs() / "launcher.2.log", "two");
    write_file(logs() / "launcher.3.log", "three");
    init_log(dir.path());
    log_line("novo");
    // Each copy moves down one place, and the old launcher.3.log ("three") is dropped.
    EXPECT_EQ(fs::file_size(logs() / "launcher.1.log"), log_rotation_threshold + 1);
    EXPECT_EQ(read_file(logs() / "launcher.2.log"), "one");
    EXPECT_EQ(read_file(logs() / "launcher.3.log"), "two");
    // The new launcher.log holds only the "novo" line: 20 + 5 bytes.
    EXPECT_EQ(log_text().size(), 20 + 5u);
    EXPECT_FALSE(fs::exists(logs() / "launcher.4.log"));
}

TEST_F(LogFolder, RotatesALoneLargeFileDespiteFailedRenames)
{
    // No numbered copies exist, so the renames of .1 and .2 have nothing to move, yet the main
    // file must still move to .1.
    write_file(logs() / "launcher.log", std::string(log_rotation_threshold + 1, 'a'));
    init_log(dir.path());
    EXPECT_TRUE(fs::exists(logs() / "launcher.1.log"));
    EXPECT_FALSE(fs::exists(logs() / "launcher.2.log"));
    // init_log writes no line of its own, so the new file is empty.
    EXPECT_EQ(fs::file_size(logs() / "launcher.log"), 0u);
}

TEST_F(LogFolder, StaysSilentWhenTheFolderCannotBeMade)
{
    // A regular file stands where the app folder should be, so the logs folder cannot be created
    // inside it.
    const std::string blocker = "a file where the app folder should be";
    write_file(dir.path() / "blocked", blocker);
    init_log(dir.path() / "blocked");
    log_line("perdida");  // must neither crash nor create anything
    // The file stays the file it was, and no log went anywhere beside it.
    EXPECT_EQ(read_file(dir.path() / "blocked"), blocker);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"blocked"});
}

TEST_F(LogFolder, AFullDiskLosesLinesSilently)
{
    // The kernel refuses to grow the file past its size, as a full disk would.
    write_file(logs() / "launcher.log", "antes\n");
    init_log(dir.path());
    // Without this, going past RLIMIT_FSIZE sends SIGXFSZ, which would kill the test process
    // instead of making the write fail.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit full = old;
    // Six bytes is exactly the size of "antes\n", so not one more byte can be written to the log.
    full.rlim_cur = 6;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // The limit is set only after init_log, so opening the log is not affected.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
    EXPECT_NO_THROW(log_line("sem espaço"));
    EXPECT_NO_THROW(log_line("ainda sem espaço"));
    ::setrlimit(RLIMIT_FSIZE, &old);
    const std::string printed = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "") << "not a word about it";
    // The lost lines stay lost (nothing kept to write later, no piece of
    // them in the file) and the next line lands whole.
    log_line("de volta");
    const std::string text = log_text();
    // After the limit is lifted, only the earlier 6 bytes and the "de volta" line (20 + 9) are in
    // the file.
    EXPECT_EQ(text.size(), 6 + 20 + std::string("de volta\n").size()) << text;
    EXPECT_EQ(text.substr(0, 6), "antes\n");
    EXPECT_EQ(text.substr(6 + 19), " de volta\n");
}

// Anything but a regular file at launcher.log leaves the log off: the start-up
// neither waits for a reader nor writes into a device, and never moves it.
TEST_F(LogFolder, AnythingButARegularFileLeavesLoggingOff)
{
    // Each case puts something other than a regular file at launcher.log: a folder, a FIFO, or a
    // symlink to a device.
    const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> cases = {
        {"folder", [](const fs::path& log) { testing::make_hostile(log, testing::HostileKind::folder); }},
        {"fifo", [](const fs::path& log) { testing::make_hostile(log, testing::HostileKind::fifo); }},
        {"link to /dev/zero", [](const fs::path& log) { testing::make_hostile(log, testing::HostileKind::link_to_dev_zero); }},
        {"link to /dev/full", [](const fs::path& log) { fs::create_symlink("/dev/full", log); }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        // The logs folder is rebuilt for each case, so one case's entry cannot affect the next.
        fs::remove_all(logs());
        fs::create_directories(logs());
        make(logs() / "launcher.log");
        // The type is recorded without following links, so a link that was replaced by a file
        // would be caught.
        const auto kind = fs::symlink_status(logs() / "launcher.log").type();
        init_log(dir.path());
        log_line("perdida");
        EXPECT_EQ(fs::symlink_status(logs() / "launcher.log").type(), kind);
        EXPECT_FALSE(fs::exists(logs() / "launcher.1.log"));
        // Not held open either.
        for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
            // The error_code stops read_symlink from throwing when a descriptor, such as the
            // directory iterator's own, closes before it is read.
            std::error_code gone;
            const fs::path target = fs::read_symlink(fd.path(), gone);
            EXPECT_TRUE(gone || (target != "/dev/zero" && target != "/dev/full" &&
                                 target != logs() / "launcher.log"))
                << target;
        }
    }
}

TEST_F(LogFolder, AHugeLogIsRotatedUnreadLikeAnyLargeOne)
{
    testing::make_hostile(logs() / "launcher.log", testing::HostileKind::huge);
    init_log(dir.path());
    log_line("novo");
    // The huge file keeps its full 4 GiB size after the move, and the new log holds only its one
    // line.
    EXPECT_EQ(fs::file_size(logs() / "launcher.1.log"), std::uint64_t{4} << 30);
    EXPECT_EQ(log_text().size(), 20 + 5u);
}

// Two launchers that start together with a log past the threshold: the
// rotation happens once, and every generation moves down by exactly one.
TEST_F(LogFolder, LaunchersStartingTogetherRotateOnceAndKeepEveryGeneration)
{
    // "G0" plus a threshold's worth of zeros is two bytes over the threshold, so the first probe
    // to open the log must rotate it.
    const std::string big = "G0" + std::string(log_rotation_threshold, '0');
    // The race is repeated 40 times, because one round may not bring the three probes' rotations
    // together.
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        fs::remove_all(dir.path());
        fs::create_directories(logs());
        write_file(logs() / "launcher.log", big);
        write_file(logs() / "launcher.1.log", "G1");
        write_file(logs() / "launcher.2.log", "G2");
        write_file(logs() / "launcher.3.log", "G3");
        const fs::path go = dir.path() / "go";
        // Each probe opens this FIFO and blocks reading one byte from it.
        ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
        // Held open for writing, so the probes' opens never wait.
        const int writer = ::open(go.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        std::vector<std::unique_ptr<testing::SpawnedProgram>> probes;
        for (int i = 0; i < 3; ++i)
            probes.push_back(std::make_unique<testing::SpawnedProgram>(
                LOG_PROBE_PATH, std::vector<std::string>{dir.path().string(), go.string()}));
        // All three ready files mean each probe already holds the FIFO open and is waiting on its
        // read.
        ASSERT_TRUE(testing::eventually([&] {
            return std::ranges::count_if(fs::directory_iterator(dir.path()), [](const fs::directory_entry& entry) {
                       return entry.path().filename().string().starts_with("ready-");
                   }) == 3;
        }));
        // One write wakes them all at once.
        ASSERT_EQ(::write(writer, "xxx", 3), 3);
        for (auto& probe : probes) {
            ASSERT_TRUE(probe->wait_for_end());
            EXPECT_EQ(probe->exit_code(), 0);
        }
        ::close(writer);

        // If a second rotation had happened, launcher.1.log would hold a probe's new log instead
        // of the big file, and G2 would have moved to .3 twice.
        EXPECT_EQ(read_file(logs() / "launcher.1.log"), big);
        EXPECT_EQ(read_file(logs() / "launcher.2.log"), "G1");
        EXPECT_EQ(read_file(logs() / "launcher.3.log"), "G2");
        const std::string text = log_text();
        // Each probe adds exactly one line, and no text from any G-generation stays in the current
        // log.
        EXPECT_EQ(std::ranges::count(text, '\n'), 3) << text;
        EXPECT_EQ(text.find("G"), std::string::npos);
    }
}

TEST(Log, DropsLinesBeforeItIsOpened)
{
    TempDir dir;
    // A line written before init_log is not buffered; the file later holds only the one line
    // written after it.
    log_line("ninguém escuta");  // nothing is kept for the file that comes later
    init_log(dir.path());
    log_line("primeira");
    const std::string text = read_file(dir / "logs" / "launcher.log");
    EXPECT_EQ(text.size(), 20 + std::string("primeira\n").size()) << text;
    EXPECT_EQ(text.substr(19), " primeira\n");
}

// A thread still running as the process ends cannot write after its closing
// line; the next run's init_log opens the log for lines again.
TEST_F(LogFolder, NothingFollowsTheClosingLineUntilTheLogIsOpenedAgain)
{
    init_log(dir.path());
    log_line("antes");
    // After the first closing line, later log_line calls and even a second closing line are
    // dropped, until init_log runs again.
    log_closing_line("Launcher encerrado.");
    log_line("tarde demais");
    log_closing_line("Launcher encerrado.");
    init_log(dir.path());
    log_line("outra execução");
    std::vector<std::string> messages;
    const std::string text = log_text();
    // Each message is taken from the text after its 20-byte prefix, up to its line feed.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        messages.push_back(text.substr(start + 20, end - start - 20));
    EXPECT_EQ(messages, (std::vector<std::string>{"antes", "Launcher encerrado.", "outra execução"})) << text;
}

TEST_F(LogFolder, LinesFromManyThreadsNeverInterleave)
{
    init_log(dir.path());
    const std::string message(200, 'm');
    std::vector<std::thread> writers;
    // 8 threads each write 200 lines of 200 bytes, so 1600 lines of 220 bytes are expected.
    for (int t = 0; t < 8; ++t)
        writers.emplace_back([&] {
            for (int i = 0; i < 200; ++i) log_line(message);
        });
    for (auto& writer : writers) writer.join();
    const std::string text = log_text();
    std::size_t lines = 0;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        // Every line must have exactly the length of one whole line, so any mixing between threads
        // would show up as a wrong length.
        ASSERT_EQ(end - start, 20 + message.size());
        ++lines;
        start = end + 1;
    }
    EXPECT_EQ(lines, 1600u);
}

}  // namespace
}  // namespace kestrove

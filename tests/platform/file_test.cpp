// Whole-file reads of what may not be a file at all, and the lock between
// processes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "hostile_file.h"
#include "platform/file.h"
#include "process_runner.h"
#include "temp_dir.h"

namespace kestrove::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HostileKind;
using testing::TempDir;

struct RefusedCase {
    HostileKind kind;
    const char* error;
};

TEST(ReadRegularFile, RefusesAnythingButARegularFileWithoutWaiting)
{
    const RefusedCase cases[] = {
        {HostileKind::folder, "Is a directory (os error 21)"},
        {HostileKind::fifo, "não é um arquivo comum"},
        {HostileKind::link_to_dev_zero, "não é um arquivo comum"},
        {HostileKind::huge, "arquivo maior que o limite de 16 MiB"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(testing::hostile_kind_name(c.kind));
        TempDir dir;
        make_hostile(dir / "file", c.kind);
        const auto read = read_regular_file(dir / "file");
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), c.error);
        EXPECT_EQ(read_file_or_error(dir / "file").error(), c.error);
        EXPECT_FALSE(read_whole_file(dir / "file"));
    }
    TempDir dir;
    EXPECT_EQ(read_file_or_error(dir / "missing").error(), "No such file or directory (os error 2)");
}

TEST(ReadRegularFile, ReadsUpToItsLimitAndNotOneByteMore)
{
    TempDir dir;
    const std::string whole(largest_read_file, 'x');
    testing::write_file(dir / "limit", whole);
    testing::write_file(dir / "past", whole + "y");
    fs::create_symlink(dir / "limit", dir / "link");
    EXPECT_EQ(read_file_or_error(dir / "limit").value(), whole);
    EXPECT_EQ(read_file_or_error(dir / "link").value(), whole);  // a link to a regular file is followed
    EXPECT_EQ(read_file_or_error(dir / "past").error(), "arquivo maior que o limite de 16 MiB");
    EXPECT_EQ(read_file_or_error(dir / "past", std::size_t{32} << 20).value().size(), whole.size() + 1);
    // A file that reports no size, as /proc does, is read all the same.
    EXPECT_NE(read_file_or_error("/proc/self/status").value().find("Pid:"), std::string::npos);
}

TEST(FileStamps, DifferForAFileRewrittenWithTheSameSize)
{
    TempDir dir;
    testing::write_file(dir / "f", "one");
    // Once the file system's clock has moved past its last change, a file is settled.
    std::optional<FileContent> read;
    ASSERT_TRUE(testing::eventually([&] {
        read = read_regular_file(dir / "f").value();
        return read->settled;
    }));
    EXPECT_EQ(file_stamp(dir / "f"), read->stamp);
    testing::write_file(dir / "f", "two");
    EXPECT_NE(file_stamp(dir / "f"), read->stamp);
    EXPECT_FALSE(file_stamp(dir / "missing"));
}

TEST(FileLock, IsExclusiveBetweenOpenFilesAndGivesUpAfterItsPatience)
{
    TempDir dir;
    const fs::path path = dir / "rotation.lock";
    auto first = FileLock::acquire(path, 0ms);
    ASSERT_TRUE(first);
    // flock belongs to the open file, so a second open in this process stands
    // for another process. Seconds of patience: no load makes an acquire that
    // gave up at once last that long.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(FileLock::acquire(path, 2s));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 2s);
    first.reset();
    EXPECT_TRUE(FileLock::acquire(path, 0ms));

    for (HostileKind kind : {HostileKind::folder, HostileKind::fifo, HostileKind::link_to_dev_zero}) {
        make_hostile(path, kind);
        EXPECT_FALSE(FileLock::acquire(path, 0ms)) << testing::hostile_kind_name(kind);
    }
}

}  // namespace
}  // namespace kestrove::platform

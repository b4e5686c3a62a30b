#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "launcher_copy.h"
#include "log_messages.h"
#include "process_runner.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::eventually;

class LauncherProcess : public ::testing::Test {
protected:
    fs::path launcher() const { return copy.launcher(); }
    auto environment(const std::string& platform) const { return copy.environment(platform); }
    std::string log() const { return copy.log(); }

    testing::LauncherCopy copy;
};

TEST_F(LauncherProcess, WithoutADisplayEndsWithStatusOneAndTheError)
{
    auto env = environment("xcb");
    env["DISPLAY"] = std::nullopt;
    env["WAYLAND_DISPLAY"] = std::nullopt;
    const auto result = testing::run_process({launcher().string()}, env);
    EXPECT_EQ(result.exit_status, 1) << result.err;
    EXPECT_NE(result.err.find("Error: "), std::string::npos) << result.err;
    const std::string text = log();
    // The log ends with the banner and the configuration line.
    const std::string started = testing::started_message();
    ASSERT_EQ(text.size(), 20 + started.size() + 1 + 20 + 28u) << text;
    EXPECT_EQ(text.substr(19, started.size() + 2), " " + started + "\n");
    EXPECT_EQ(text.substr(20 + started.size() + 1 + 19), " Usando config.json externo.\n");
}

TEST_F(LauncherProcess, RunsOffscreenUntilItIsEnded)
{
    ChildProcess child({launcher().string()}, environment("offscreen"));
    ASSERT_TRUE(eventually([&] { return log().find("iniciado.") != std::string::npos; }));
    EXPECT_TRUE(child.running());
    child.kill();
    EXPECT_EQ(child.wait().err.find("Error"), std::string::npos);
}

TEST_F(LauncherProcess, ClosingTheWindowEndsWithStatusZeroAfterTheClosingLine)
{
    testing::XvfbServer x;
    testing::ProcessResult result;
    const auto closed = copy.run_and_close(x, result);
    ASSERT_EQ(closed.exit_status, 0) << closed.err;
    EXPECT_EQ(result.exit_status, 0) << result.err;
    const std::string text = log();
    ASSERT_GE(text.size(), 21u);
    EXPECT_EQ(text.substr(text.size() - 21), " Launcher encerrado.\n");
}

}  // namespace
}  // namespace kestrove

/*
 * Checks the batch script text that update_script_text builds from a process id, the downloaded
 * file and the file it replaces. It pins the exact ten CRLF-terminated lines, and how percent
 * signs and non-ASCII paths land in them.
 */
#include <gtest/gtest.h>

#include <string>

#include "update/update_script.h"

namespace kestrove {
namespace {

TEST(UpdateScript, TenLinesWithCrLfExactlyAsCmdReadsThem)
{
    // The loop asks tasklist for the PID, and find sets errorlevel 0 while it is still listed.
    // Only once it is gone does the script copy over the old file, start it and delete itself.
    const std::string expected =
        "@echo off\r\n"
        ":wait\r\n"
        "tasklist /FI \"PID eq 4242\" 2>nul | find \"4242\" >nul\r\n"
        "if not errorlevel 1 (\r\n"
        "timeout /t 1 /nobreak >nul\r\n"
        "goto wait\r\n"
        ")\r\n"
        "copy /Y \"/tmp/KestroveLauncher/KestroveLauncher-1.2.0.exe\" \"/opt/Kestrove Launcher/kestrove.exe\" >nul\r\n"
        "start \"\" \"/opt/Kestrove Launcher/kestrove.exe\"\r\n"
        "del \"%~f0\"\r\n";
    EXPECT_EQ(update_script_text(4242, "/tmp/KestroveLauncher/KestroveLauncher-1.2.0.exe",
                                 "/opt/Kestrove Launcher/kestrove.exe"),
              expected);
}

TEST(UpdateScript, PercentInAPathIsDoubledAndUtf8IsKept)
{
    // cmd expands %NAME% inside a batch file, so every literal percent in either path must come
    // out doubled.
    const std::string script = update_script_text(7, "/tmp/a%TEMP%b/new.exe", "/home/joão/100% western/old.exe");
    EXPECT_NE(script.find("copy /Y \"/tmp/a%%TEMP%%b/new.exe\" \"/home/joão/100%% western/old.exe\" >nul\r\n"),
              std::string::npos)
        << script;
    EXPECT_NE(script.find("start \"\" \"/home/joão/100%% western/old.exe\"\r\n"), std::string::npos) << script;
    // The script's own reference to itself is cmd syntax and stays single.
    EXPECT_TRUE(script.ends_with("del \"%~f0\"\r\n"));
}

}  // namespace
}  // namespace kestrove

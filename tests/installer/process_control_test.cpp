/*
 * Exercises the process helpers against child processes that the test spawns under Windows
 * executable names. The fixture copies a program into a numbered folder for each child and starts
 * it with the argument 60. Each helper is called with own, a scope limited to the test's
 * processes, and the children are then waited on to see which ended by SIGKILL. LogCapture reads
 * back the Portuguese log lines so the tests can check their order and the PID each one names. The
 * last tests show that processes outside the scope, or that refuse the signal, are left alone and
 * unlogged.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <csignal>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "env_override.h"
#include "installer/process_control.h"
#include "log_capture.h"
#include "process_runner.h"
#include "spawned_program.h"
#include "temp_dir.h"

namespace kestrove {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using testing::MachineProgram;
using testing::SpawnedProgram;
using testing::copy_program;
using testing::LogCapture;
using testing::TempDir;
namespace fs = std::filesystem;

// Copies of sleep running under Windows executable names. Every walk is
// confined to the test's own processes.
class RunningPrograms : public ::testing::Test {
protected:
    // Each child gets a folder named by the count so far, so the same executable name can run
    // twice; the returned reference stays valid because the vector holds unique_ptrs.
    SpawnedProgram& start(std::string_view name)
    {
        const fs::path folder = dir / std::to_string(children.size());
        children.push_back(std::make_unique<SpawnedProgram>(copy_program(folder, name), std::vector<std::string>{"60"}));
        return *children.back();
    }
    // Builds the log line for an ended process; callers pass the lowercased name the helpers log
    // and append the suffix themselves.
    static std::string ended(std::string_view name, const SpawnedProgram& child)
    {
        return "Processo '" + std::string(name) + "' (PID " + std::to_string(child.pid()) + ") terminado";
    }
    static void expect_killed(SpawnedProgram& child)
    {
        // The child must end, and it must have been ended by SIGKILL rather than by exiting.
        ASSERT_TRUE(child.wait_for_end());
        EXPECT_EQ(child.end_signal(), SIGKILL);
    }
    // A zero-length wait that finds no end means the process is alive.
    static bool still_running(SpawnedProgram& child) { return !child.wait_for_end(std::chrono::milliseconds(0)); }

    TempDir dir;
    LogCapture log;
    std::vector<std::unique_ptr<SpawnedProgram>> children;
    // Every scoped call below passes this value, which confines the walk to the test's own
    // processes.
    const platform::ProcessScope own = testing::own_processes();
};

TEST_F(RunningPrograms, NamesMatchWholeAndWithoutLetterCase)
{
    start("RedM.exe");
    start("RedM_GameProcess.exe");
    start("owinstaller_setup.exe");
    // Names are compared whole and without regard to case after .exe is added: redm matches
    // RedM.exe but not RedM_GameProcess.exe, and red matches nothing.
    EXPECT_TRUE(is_process_running("redm", own));
    EXPECT_TRUE(is_process_running("REDM", own));
    EXPECT_FALSE(is_process_running("redm_gameprocess.exe", own));  // ".exe" is added to the name
    EXPECT_FALSE(is_process_running("red", own));
    EXPECT_TRUE(any_process_starts_with("redm_", own));
    EXPECT_TRUE(any_process_starts_with("OWInstaller", own));
    // Prefix checks take the text as it stands: setup occurs only inside owinstaller_setup.exe,
    // not at its start.
    EXPECT_FALSE(any_process_starts_with("setup", own));
    // Only looking for processes writes nothing to the log.
    EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(RunningPrograms, OnlyRedmGameProcessIsNotRedm)
{
    start("RedM_GameProcess.exe");
    // redm plus .exe is compared with the whole name redm_gameprocess.exe, so the game process
    // alone does not count as RedM running.
    EXPECT_FALSE(is_process_running("redm", own));
    EXPECT_TRUE(any_process_starts_with("redm_", own));
}

TEST_F(RunningPrograms, KillingByContainedNameLogsTheNeedleAsGiven)
{
    auto& helper = start("OverwolfHelper64.exe");
    auto& first = start("ÜberOverwolf.EXE");
    auto& second = start("ÜberOverwolf.EXE");
    auto& bystander = start("OverWolves.exe");

    // OverWolf occurs, ignoring case, in three names but not in OverWolves.exe, so the count is 3.
    EXPECT_EQ(kill_processes_containing("OverWolf", own), 3u);
    expect_killed(helper);
    expect_killed(first);
    expect_killed(second);
    EXPECT_TRUE(still_running(bystander));
    // The order across processes is not checked here; each line has the lowercased name and the
    // needle exactly as passed.
    EXPECT_THAT(log.lines(), UnorderedElementsAre(ended("overwolfhelper64.exe", helper) + " (contém 'OverWolf').",
                                         ended("überoverwolf.exe", first) + " (contém 'OverWolf').",
                                         ended("überoverwolf.exe", second) + " (contém 'OverWolf')."));
}

// The Overwolf watcher's pass: one walk of the list for both tests, the
// scanner kept from pass to pass, and a process that matches both ended once.
TEST_F(RunningPrograms, OneWalkEndsTheContainedNameThenThePrefixedOnes)
{
    platform::ProcessScanner scanner(own);
    auto& helper = start("OverwolfHelper64.exe");
    auto& both = start("OWInstaller_Overwolf.exe");
    auto& setup = start("OWInstaller_setup.exe");
    auto& bystander = start("MyOWInstaller.exe");
    // One call ends contained matches first and prefixed ones after. OWInstaller_Overwolf.exe
    // matches both, so it is ended and logged once, under the contained text.
    kill_processes_containing_or_prefixed("overwolf", "OWInstaller", scanner);
    expect_killed(helper);
    expect_killed(both);
    expect_killed(setup);
    EXPECT_TRUE(still_running(bystander));
    EXPECT_THAT(log.lines(), ElementsAre(ended("overwolfhelper64.exe", helper) + " (contém 'overwolf').",
                                         ended("owinstaller_overwolf.exe", both) + " (contém 'overwolf').",
                                         ended("owinstaller_setup.exe", setup) + "."));

    // The next pass, with the handles of the first, finds what came since.
    auto& later = start("OWInstaller_later.exe");
    kill_processes_containing_or_prefixed("overwolf", "OWInstaller", scanner);
    expect_killed(later);
    // Only the new process is logged, and the bystander is still spared.
    EXPECT_EQ(log.lines().back(), ended("owinstaller_later.exe", later) + ".");
    EXPECT_TRUE(still_running(bystander));
}

TEST_F(RunningPrograms, KillingByPrefixLogsEachProcess)
{
    auto& setup = start("owinstaller_setup.exe");
    auto& exact = start("OWInstaller.exe");
    auto& inside = start("MyOWInstaller.exe");
    // MyOWInstaller.exe contains the prefix but does not start with it, so it keeps running.
    kill_processes_with_prefix("OWInstaller", own);
    expect_killed(setup);
    expect_killed(exact);
    EXPECT_TRUE(still_running(inside));
    EXPECT_THAT(log.lines(), ElementsAre(ended("owinstaller_setup.exe", setup) + ".", ended("owinstaller.exe", exact) + "."));
}

TEST_F(RunningPrograms, NothingMatchingEndsNothing)
{
    auto& other = start("notepad.exe");
    EXPECT_EQ(kill_processes_containing("overwolf", own), 0u);
    kill_processes_with_prefix("OWInstaller", own);
    // An empty text would match everything: it ends nothing.
    EXPECT_EQ(kill_processes_containing("", own), 0u);
    kill_processes_with_prefix("", own);
    EXPECT_TRUE(still_running(other));
    EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(RunningPrograms, TerminatePidChecksTheExecutableName)
{
    auto& client = start("ts3client_win64.exe");
    // The pid alone is not enough: a different expected name returns false and leaves the process
    // running.
    EXPECT_FALSE(terminate_pid(client.pid(), "ts3client_win32.exe"));
    EXPECT_TRUE(still_running(client));
    EXPECT_TRUE(terminate_pid(client.pid(), "ts3client_win64.exe"));
    expect_killed(client);
    // Once the process is gone, the same call returns false.
    EXPECT_FALSE(terminate_pid(client.pid(), "ts3client_win64.exe"));
}

TEST_F(RunningPrograms, CloseTeamspeakEndsTheClientAndPauses)
{
    // The one case with the real pause.
    auto& client = start("TS3Client_Win64.EXE");
    const auto started = std::chrono::steady_clock::now();
    // The real pause constant is passed, and the call must last at least that long after ending
    // the client.
    close_teamspeak(close_teamspeak_pause, own);
    const auto took = std::chrono::steady_clock::now() - started;
    expect_killed(client);
    // One Fechando line is written per name found, followed by the line for the ended process.
    EXPECT_THAT(log.lines(), ElementsAre("Fechando 'ts3client_win64'...", ended("ts3client_win64.exe", client) + "."));
    EXPECT_GE(took, close_teamspeak_pause);
}

// With a pause of 3 s: one after the name found, none after the other, so
// the call ends seconds before a second pause would.
TEST_F(RunningPrograms, CloseTeamspeakPausesOnlyAfterTheNameFound)
{
    // Pausing after both names would take 6 s, so staying under 5 s shows that only one pause was
    // taken.
    const auto pause = std::chrono::seconds(3);
    auto& client = start("ts3client_win64.exe");
    const auto started = std::chrono::steady_clock::now();
    close_teamspeak(pause, own);
    const auto took = std::chrono::steady_clock::now() - started;
    expect_killed(client);
    EXPECT_GE(took, pause);
    EXPECT_LT(took, pause + std::chrono::seconds(2));  // win32 is not running
}

TEST_F(RunningPrograms, CloseTeamspeakEndsBothClients)
{
    auto& win64 = start("ts3client_win64.exe");
    auto& win32 = start("ts3client_win32.exe");
    auto& win32_again = start("TS3CLIENT_WIN32.exe");
    // 1 ms keeps the two pauses short; both win32 copies are ended under a single Fechando line.
    close_teamspeak(std::chrono::milliseconds(1), own);
    expect_killed(win64);
    expect_killed(win32);
    expect_killed(win32_again);
    EXPECT_THAT(log.lines(), ElementsAre("Fechando 'ts3client_win64'...", ended("ts3client_win64.exe", win64) + ".",
                                         "Fechando 'ts3client_win32'...", ended("ts3client_win32.exe", win32) + ".",
                                         ended("ts3client_win32.exe", win32_again) + "."));
}

TEST_F(RunningPrograms, CloseTeamspeakWithoutAClientReturnsAtOnce)
{
    // The .bak suffix defeats the whole-name match, so no client is found, nothing is logged, and
    // no pause is taken.
    start("ts3client_win64.exe.bak");
    const auto started = std::chrono::steady_clock::now();
    // A pause taken anyway would last far past the bound.
    close_teamspeak(std::chrono::seconds(30), own);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_THAT(log.lines(), IsEmpty());
}

// A player's own TeamSpeak and Overwolf beside the test's copies of the same
// names: confined to the test's processes, every operation ends only those.
// So does the session's scope once KESTROVE_PROCESS_ROOT names the test
// process, as it names a test's guardian for every launcher it starts.
TEST_F(RunningPrograms, TheMachinesProgramsOfTheSameNamesLiveOn)
{
    // These processes are started outside own, so calls without a scope see them but scoped calls
    // do not.
    std::vector<std::unique_ptr<MachineProgram>> machine;
    for (const char* name :
         {"ts3client_win64.exe", "ts3client_win32.exe", "Overwolf.exe", "OverwolfHelper.exe", "OWInstaller.exe"})
        machine.push_back(std::make_unique<MachineProgram>(copy_program(dir / "machine", name),
                                                           std::vector<std::string>{"60"}));
    // The case's session sees them; the test's own processes do not hold them.
    EXPECT_TRUE(is_process_running("ts3client_win64"));
    EXPECT_TRUE(any_process_starts_with("OWInstaller"));
    EXPECT_FALSE(is_process_running("ts3client_win64", own));
    EXPECT_FALSE(any_process_starts_with("OWInstaller", own));

    struct Case {
        const char* what;
        std::vector<std::string> own_names;
        std::function<void()> run;
    };
    // Each row starts fresh copies inside the scope and runs one operation. It then checks that
    // those copies got SIGKILL while every machine program still runs.
    const Case cases[] = {
        {"close_teamspeak", {"ts3client_win64.exe", "ts3client_win32.exe"},
         [&] { close_teamspeak(std::chrono::milliseconds(0), own); }},
        {"kill_processes_containing", {"Overwolf.exe", "OverwolfHelper.exe"},
         [&] { EXPECT_EQ(kill_processes_containing("overwolf", own), 2u); }},
        {"kill_processes_with_prefix", {"OWInstaller.exe"}, [&] { kill_processes_with_prefix("OWInstaller", own); }},
        {"the watcher's pass", {"Overwolf.exe", "OWInstaller.exe"},
         [&] {
             platform::ProcessScanner scanner(own);
             kill_processes_containing_or_prefixed("overwolf", "OWInstaller", scanner);
         }},
        {"the session named by KESTROVE_PROCESS_ROOT", {"OverwolfHelper.exe", "ts3client_win64.exe"},
         [&] {
             testing::EnvOverride root;
             // With the root set to this test's pid, the session's scope holds only the test's
             // processes, so the one overwolf match is this row's OverwolfHelper.exe.
             root.set("KESTROVE_PROCESS_ROOT", std::to_string(::getpid()));
             EXPECT_EQ(kill_processes_containing("overwolf"), 1u);
             close_teamspeak(std::chrono::milliseconds(0));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SpawnedProgram*> mine;
        for (const std::string& name : c.own_names) mine.push_back(&start(name));
        c.run();
        for (SpawnedProgram* program : mine) expect_killed(*program);
        for (const auto& program : machine) EXPECT_TRUE(program->running()) << program->pid();
    }
    // No log line from any row may name the PID of a machine program.
    for (const std::string& line : log.lines())
        for (const auto& program : machine)
            EXPECT_EQ(line.find("(PID " + std::to_string(program->pid()) + ")"), std::string::npos) << line;
}

TEST_F(RunningPrograms, AProcessThatRefusesTerminationIsNeitherCountedNorLogged)
{
    // Running the probe as another user needs root.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a probe as another user";
    auto& protected_helper = start("OverwolfProtected.exe");
    // The probe runs as "nobody": the root-owned process refuses it.
    const testing::NobodysDir shared;
    // The probe runs kill-containing for overwolf, writes its count to out.txt, and keeps its log
    // under the shared folder.
    SpawnedProgram probe(KESTROVE_PROCESS_PROBE,
                       {(shared / "out.txt").string(), "kill-containing", "overwolf", shared.path().string()});
    ASSERT_TRUE(probe.wait_for_end());
    EXPECT_EQ(probe.exit_code(), 0);
    // A count of 0 shows the refused kill was not counted, and an absent or empty log shows it was
    // not logged.
    EXPECT_EQ(testing::read_file(shared / "out.txt"), "0\n");
    EXPECT_FALSE(fs::exists(shared / "logs" / "launcher.log") && fs::file_size(shared / "logs" / "launcher.log") > 0);
    EXPECT_TRUE(still_running(protected_helper));
}

}  // namespace
}  // namespace kestrove

/*
 * Starts real programs, copied under chosen file names into temporary folders, and checks how the
 * process layer lists, names, scopes, ends and starts them. Names come from two sources:
 * list_processes, which takes a one-time snapshot, and ProcessScanner, whose repeated walks keep
 * handles between calls and must always agree with that snapshot. Helpers read /proc directly to
 * see what the test process itself holds, namely open exe links and child processes. The spawn,
 * installer and shell-open tests run small shell scripts that record their arguments or
 * surroundings into files. Because those children run detached, the tests poll the files with
 * eventually.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <memory>
#include <thread>
#include <filesystem>
#include <string>
#include <vector>

#include "env_override.h"
#include "platform/process.h"
#include "process_runner.h"
#include "spawned_program.h"
#include "temp_dir.h"

namespace kestrove::platform {
namespace {

using testing::SpawnedProgram;
using testing::copy_program;
using testing::read_file;
using testing::TempDir;
using testing::eventually;
using testing::write_script;
namespace fs = std::filesystem;

// Looks the pid up in a fresh list_processes snapshot. A nullopt result means the process was not
// listed, and it compares unequal to any expected name.
std::optional<std::string> listed_name(std::uint32_t pid)
{
    for (const auto& process : list_processes())
        if (process.pid == pid) return process.exe_name;
    return std::nullopt;
}

// With an error_code, std::filesystem::file_size returns static_cast<uintmax_t>(-1) on failure,
// which is greater than zero. The error must therefore be checked as well, and a missing file
// counts as having no content.
bool file_has_content(const fs::path& path)
{
    std::error_code error;
    return fs::file_size(path, error) > 0 && !error;
}

// Runs process_probe as "nobody" and returns what it wrote.
std::string run_probe(const std::vector<std::string>& arguments)
{
    // The output file sits in a folder from NobodysDir. Its path is passed first, followed by the
    // caller's arguments, such as a mode or a pid and a name.
    const testing::NobodysDir shared;
    std::vector<std::string> full{(shared / "out.txt").string()};
    full.insert(full.end(), arguments.begin(), arguments.end());
    SpawnedProgram probe(KESTROVE_PROCESS_PROBE, full);
    // EXPECT is used rather than ASSERT because ASSERT macros return from the enclosing function,
    // which gtest allows only in functions returning void.
    EXPECT_TRUE(probe.wait_for_end());
    EXPECT_EQ(probe.exit_code(), 0);
    return read_file(shared / "out.txt");
}

TEST(ProcessList, NamesProcessesByTheirWholeExecutableFileName)
{
    TempDir dir;
    // Each program is a copy under a chosen file name, so the expected name is exactly that file
    // name, including letter case and extension.
    SpawnedProgram client(copy_program(dir.path(), "Kestrove_Probe64.EXE"), {"60"});
    // comm would cut this name at 15 characters.
    SpawnedProgram helper(copy_program(dir.path(), "SomeHelper64-with-a-long-name.exe"), {"60"});
    EXPECT_EQ(listed_name(client.pid()), "Kestrove_Probe64.EXE");
    EXPECT_EQ(listed_name(helper.pid()), "SomeHelper64-with-a-long-name.exe");
}

// The names of one walk of the scanner, by process id.
std::map<std::uint32_t, std::string> walk(ProcessScanner& scanner)
{
    std::map<std::uint32_t, std::string> names;
    // The callback returns true for each process. If a pid were reported twice in one walk,
    // emplace would keep the first name.
    scanner.for_each([&](std::uint32_t pid, std::string_view name) {
        names.emplace(pid, name);
        return true;
    });
    return names;
}

// This process's descriptors held on process folders' exe links, by pid.
std::vector<std::uint32_t> held_exe_links()
{
    std::vector<std::uint32_t> pids;
    // Each entry of /proc/self/fd is a link to what that descriptor holds. A descriptor held on a
    // process's exe link reads back as a path such as /proc/1234/exe.
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        // A descriptor can close between listing and reading, including the one the iterator
        // itself uses, so a read error just skips the entry.
        std::error_code gone;
        const std::string target = fs::read_symlink(fd.path(), gone).string();
        if (gone || !target.starts_with("/proc/") || !target.ends_with("/exe")) continue;
        // Removes the six characters of "/proc/" and the four of "/exe". For example,
        // "/proc/1234/exe" has 14 characters, so substr(6, 4) gives "1234". "/proc/self/exe" gives
        // "self", which fails the digit test below.
        const std::string digits = target.substr(6, target.size() - 10);
        if (!digits.empty() && std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
            pids.push_back(static_cast<std::uint32_t>(std::stoul(digits)));
    }
    return pids;
}

TEST(ProcessScanner, EveryWalkNamesProcessesAsTheSnapshotDoes)
{
    TempDir dir;
    SpawnedProgram client(copy_program(dir.path(), "Kestrove_Probe64.EXE"), {"60"});
    SpawnedProgram helper(copy_program(dir.path(), "SomeHelper64-with-a-long-name.exe"), {"60"});
    const fs::path program = copy_program(dir.path(), "Deleted_Setup.exe");
    SpawnedProgram deleted(program, {"60"});
    // Removing the file after the start leaves the process running from a deleted executable. The
    // kernel's exe link then ends in " (deleted)", which the expected name does not carry.
    fs::remove(program);
    const auto own = static_cast<std::uint32_t>(::getpid());
    ProcessScanner scanner;
    // The first walk takes the handles, the later ones read through them.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const auto names = walk(scanner);
        // at throws std::out_of_range when the walk lacks the pid, and gtest reports that as a
        // failure of the test.
        EXPECT_EQ(names.at(client.pid()), "Kestrove_Probe64.EXE");
        EXPECT_EQ(names.at(helper.pid()), "SomeHelper64-with-a-long-name.exe");
        EXPECT_EQ(names.at(deleted.pid()), "Deleted_Setup.exe");
        // The test process's own entry must match the snapshot's name for it, whatever the
        // runner's executable is called.
        EXPECT_EQ(names.at(own), listed_name(own));
    }
}

TEST(ProcessScanner, AProcessThatStartsAnotherProgramIsSeenUnderItsNameAtOnce)
{
    TempDir dir;
    const fs::path next = copy_program(dir.path(), "Kestrove_Next64.exe");
    // The wrapper is a shell script that waits for this file and then replaces itself by exec. The
    // same pid therefore goes from the shell's name to the copied program's name.
    const fs::path go = dir / "go";
    SpawnedProgram wrapper(write_script(dir / "wrapper", "while [ ! -e '" + go.string() + "' ]; do sleep 0.01; done\n"
                                                         "exec '" + next.string() + "' 60\n"),
                           {});
    ProcessScanner scanner;
    // This walk meets the pid while it still runs the shell, so any handle the scanner takes for
    // it belongs to the old image.
    ASSERT_TRUE(eventually([&] { return walk(scanner).contains(wrapper.pid()); }));
    const std::string shell = walk(scanner).at(wrapper.pid());
    // Whatever the shell is called, it must differ from the program name that the exec brings in
    // later.
    EXPECT_NE(shell, "Kestrove_Next64.exe");
    testing::write_file(go, "");
    // The snapshot is polled until the exec has happened. After that, the scanner's very next walk
    // must already give the new name with no polling, even though it met this pid before.
    ASSERT_TRUE(eventually([&] { return listed_name(wrapper.pid()) == "Kestrove_Next64.exe"; }));
    EXPECT_EQ(walk(scanner).at(wrapper.pid()), "Kestrove_Next64.exe");
}

TEST(ProcessScanner, HandlesStayWithinTheirBoundAndGoWithTheirProcess)
{
    TempDir dir;
    auto child = std::make_unique<SpawnedProgram>(copy_program(dir.path(), "Kestrove_Short64.exe"),
                                                  std::vector<std::string>{"60"});
    // The pid is kept separately because child is reset below, and the pid is still needed after
    // that.
    const std::uint32_t pid = child->pid();
    // More processes in the case's scope than the scanner may hold links of.
    const fs::path other = copy_program(dir.path(), "Kestrove_Other64.exe");
    std::vector<std::unique_ptr<SpawnedProgram>> others;
    for (int i = 0; i < 4; ++i)
        others.push_back(std::make_unique<SpawnedProgram>(other, std::vector<std::string>{"60"}));
    {
        // This scanner may hold at most 3 links, while at least five started copies plus this
        // process are in scope. Some processes are therefore walked without a held link.
        ProcessScanner few(ProcessScope::session(), 3);
        const auto names = walk(few);
        EXPECT_EQ(names.at(pid), "Kestrove_Short64.exe");  // a process without a handle is named all the same
        EXPECT_LE(held_exe_links().size(), 3u);
    }
    // Leaving the block destroyed the scanner, and no exe link may stay open after that.
    EXPECT_TRUE(held_exe_links().empty());

    ProcessScanner scanner;
    walk(scanner);
    // After one walk, a default scanner holds exactly one link for the child.
    EXPECT_EQ(std::ranges::count(held_exe_links(), pid), 1);
    ASSERT_TRUE(terminate_process(pid, "Kestrove_Short64.exe"));
    // The child is waited for and destroyed before the next walk. That walk must no longer list
    // the pid and must release its link.
    ASSERT_TRUE(child->wait_for_end());
    child.reset();
    EXPECT_FALSE(walk(scanner).contains(pid));
    EXPECT_EQ(std::ranges::count(held_exe_links(), pid), 0);
}

// The names a walk of the scope lists.
std::set<std::string> names_in(const ProcessScope& scope)
{
    std::set<std::string> names;
    // With a scope argument, list_processes lists only the processes that scope takes in.
    for (const auto& process : list_processes(scope)) names.insert(process.exe_name);
    return names;
}

// Below a process are its children, theirs and so on, never itself; what a
// subreaper adopted is below the subreaper only.
TEST(ProcessScope, BelowAProcessAreItsDescendantsAtEveryDepth)
{
    TempDir dir;
    const fs::path grandchild = copy_program(dir.path(), "Kestrove_Grandchild64.exe");
    // This is a copy of /bin/sh under a chosen name, so the middle process of the chain has a
    // known name too.
    const fs::path parent = copy_program(dir.path(), "Kestrove_Parent64.exe", "/bin/sh");
    // The shell starts the grandchild in the background and waits, which makes the chain: test
    // process, then parent copy, then grandchild.
    SpawnedProgram parent_of_grandchild(parent, {"-c", "'" + grandchild.string() + "' 60 & wait"});
    SpawnedProgram sibling(copy_program(dir.path(), "Kestrove_Sibling64.exe"), {"60"});
    // Adopted by the guardian, this test process's parent.
    testing::MachineProgram adopted(copy_program(dir.path(), "Kestrove_Adopted64.exe"), {"60"});
    // The parameter is auto so the lambda accepts both the pid_t from getpid and getppid and the
    // ids of spawned programs, casting each to the 32-bit id the scope takes.
    const auto below = [](auto pid) { return ProcessScope::below(static_cast<std::uint32_t>(pid)); };
    // The shell starts the grandchild only after it has started itself, so the test waits until
    // the grandchild shows.
    ASSERT_TRUE(eventually(
        [&] { return names_in(below(parent_of_grandchild.pid())).contains("Kestrove_Grandchild64.exe"); }));

    EXPECT_EQ(names_in(below(parent_of_grandchild.pid())), std::set<std::string>{"Kestrove_Grandchild64.exe"});
    const auto of_this_process = names_in(below(::getpid()));
    for (const char* name : {"Kestrove_Grandchild64.exe", "Kestrove_Parent64.exe", "Kestrove_Sibling64.exe"})
        EXPECT_TRUE(of_this_process.contains(name)) << name;
    EXPECT_FALSE(of_this_process.contains("Kestrove_Adopted64.exe"));
    // below(pid) never includes pid itself, so the test process's own name, as the snapshot gives
    // it, must be absent.
    EXPECT_FALSE(of_this_process.contains(*listed_name(static_cast<std::uint32_t>(::getpid()))));
    const auto of_the_guardian = names_in(below(::getppid()));
    for (const char* name : {"Kestrove_Grandchild64.exe", "Kestrove_Sibling64.exe", "Kestrove_Adopted64.exe"})
        EXPECT_TRUE(of_the_guardian.contains(name)) << name;
    // Pid 0 names no process, so nothing is below it.
    EXPECT_TRUE(names_in(below(0)).empty());

    ProcessScanner scanner(below(parent_of_grandchild.pid()));
    // The second walk runs with whatever the first walk left in the scanner and must still give
    // the same single name.
    for (int round = 0; round < 2; ++round) {
        std::set<std::string> walked;
        for (const auto& [pid, name] : walk(scanner)) walked.insert(name);
        EXPECT_EQ(walked, std::set<std::string>{"Kestrove_Grandchild64.exe"});
    }
}

// The session is every process, unless KESTROVE_PROCESS_ROOT names the
// process whose descendants it is; set to anything but an id it is nothing.
TEST(ProcessScope, TheSessionIsEveryProcessUnlessARootIsNamed)
{
    TempDir dir;
    SpawnedProgram child(copy_program(dir.path(), "Kestrove_Child64.exe"), {"60"});
    const auto self = static_cast<std::uint32_t>(::getpid());
    const auto guardian = static_cast<std::uint32_t>(::getppid());
    // Each case is a value for KESTROVE_PROCESS_ROOT, or nullopt to unset it. It also records
    // which of the child, this process and the guardian the session must then include.
    struct Case {
        std::optional<std::string> root;
        bool child_seen;
        bool self_seen;
        bool guardian_seen;
    };
    // A root shows its descendants but not itself. With the guardian as root, only the guardian is
    // hidden; with this process as root, it and its parent are hidden. Values are read strictly:
    // empty, zero, letters, a trailing blank or a leading minus each leave the session empty.
    const Case cases[] = {
        {std::nullopt, true, true, true},
        {std::to_string(guardian), true, true, false},
        {std::to_string(self), true, false, false},
        {"", false, false, false},
        {"0", false, false, false},
        {"x", false, false, false},
        {std::to_string(self) + " ", false, false, false},
        {"-" + std::to_string(self), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root.value_or("unset"));
        testing::EnvOverride env;
        if (c.root) env.set("KESTROVE_PROCESS_ROOT", *c.root);
        else env.unset("KESTROVE_PROCESS_ROOT");
        std::set<std::uint32_t> listed;
        for (const auto& process : list_processes()) listed.insert(process.pid);
        EXPECT_EQ(listed.contains(child.pid()), c.child_seen);
        EXPECT_EQ(listed.contains(self), c.self_seen);
        EXPECT_EQ(listed.contains(guardian), c.guardian_seen);
        // The scanner is built after the variable is set in this round, and its walk must agree
        // with the list about the child.
        ProcessScanner scanner;
        EXPECT_EQ(walk(scanner).contains(child.pid()), c.child_seen);
    }
}

TEST(ProcessList, KeepsTheNameOfAnExecutableDeletedWhileRunning)
{
    TempDir dir;
    const fs::path program = copy_program(dir.path(), "Deleted_Setup.exe");
    SpawnedProgram installer(program, {"60"});
    fs::remove(program);
    EXPECT_EQ(listed_name(installer.pid()), "Deleted_Setup.exe");
}

TEST(ProcessList, FallsBackToArgvZeroForAnotherUsersProcess)
{
    // The probe runs as nobody and so cannot read the exe link of this root-owned process. Both
    // probe modes must still list the process by its file name.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a probe as another user";
    TempDir dir;
    SpawnedProgram root_owned(copy_program(dir.path(), "Other_GameProcess.exe"), {"60"});
    // Each mode must write a line made of the pid, a blank and the name for the root-owned
    // process.
    for (const char* mode : {"list", "scan"}) {
        const std::string listing = run_probe({mode});
        EXPECT_NE(listing.find(std::to_string(root_owned.pid()) + " Other_GameProcess.exe\n"), std::string::npos)
            << mode << "\n" << listing;
    }
}

TEST(ProcessTerminate, EndsTheProcessAfterCheckingItsName)
{
    TempDir dir;
    SpawnedProgram first(copy_program(dir.path(), "kestrove_client64.exe"), {"60"});
    SpawnedProgram second(copy_program(dir.path(), "other.exe"), {"60"});

    // A name other than the one the pid runs is refused, and so is the right name in other letter
    // case. The zero-length wait then shows the process still running.
    EXPECT_FALSE(terminate_process(first.pid(), "other.exe"));  // the id no longer runs that program
    EXPECT_FALSE(terminate_process(first.pid(), "KESTROVE_CLIENT64.EXE"));
    EXPECT_FALSE(first.wait_for_end(std::chrono::milliseconds(0)));

    EXPECT_TRUE(terminate_process(first.pid(), "kestrove_client64.exe"));
    ASSERT_TRUE(first.wait_for_end());
    // The end comes by SIGKILL, and only the named process ends.
    EXPECT_EQ(first.end_signal(), SIGKILL);
    EXPECT_FALSE(second.wait_for_end(std::chrono::milliseconds(0)));
}

TEST(ProcessTerminate, RefusesWhatIsGoneOrNotNamed)
{
    TempDir dir;
    // This copy ends on its own and is waited for, so its pid no longer names a running process.
    SpawnedProgram gone(copy_program(dir.path(), "gone.exe"), {"0"});
    ASSERT_TRUE(gone.wait_for_end());
    EXPECT_FALSE(terminate_process(gone.pid(), "gone.exe"));
    // Pid 0 must be refused; given to kill(2), it would mean every process in the caller's process
    // group.
    EXPECT_FALSE(terminate_process(0, "gone.exe"));
    SpawnedProgram running(copy_program(dir.path(), "running.exe"), {"60"});
    // An empty name matches nothing, even for a live process.
    EXPECT_FALSE(terminate_process(running.pid(), ""));
}

TEST(ProcessTerminate, FailsForAProcessOfHigherRights)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a probe as another user";
    TempDir dir;
    SpawnedProgram root_owned(copy_program(dir.path(), "protected.exe"), {"60"});
    // The probe runs as nobody and writes terminate's result. It must report failure as "0"
    // followed by a line feed, and the root-owned process must stay alive.
    EXPECT_EQ(run_probe({"terminate", std::to_string(root_owned.pid()), "protected.exe"}), "0\n");
    EXPECT_FALSE(root_owned.wait_for_end(std::chrono::milliseconds(0)));
}

TEST(ProcessSpawn, PassesEveryArgumentVerbatimWithoutAShell)
{
    TempDir dir;
    // The script writes each argument in brackets, one per line, to its own path plus .out.
    // Blanks, empty arguments and shell characters therefore show exactly as received.
    const fs::path program = write_script(dir / "Game.exe", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$0.out\"\n");
    ASSERT_TRUE(spawn_detached(program, {"-pure_1", "+connect", "a b", "$(touch pwned)", "*", ";", ""}));
    // The redirect keeps the file open while the loop writes, so a read may see only part of it.
    // The first wait is for any content, and the second is for the full text.
    ASSERT_TRUE(eventually([&] { return file_has_content(dir / "Game.exe.out"); }));
    EXPECT_TRUE(eventually([&] {
        return read_file(dir / "Game.exe.out") == "[-pure_1]\n[+connect]\n[a b]\n[$(touch pwned)]\n[*]\n[;]\n[]\n";
    })) << read_file(dir / "Game.exe.out");
    // If a shell had read the arguments, the command substitution would have created this file.
    EXPECT_FALSE(fs::exists(dir / "pwned"));
}

TEST(ProcessSpawn, InheritsOnlyTheStandardDescriptors)
{
    TempDir dir;
    // The descriptor is opened without O_CLOEXEC and duplicated to 42. dup2's new descriptor lacks
    // close-on-exec too, so only the spawn itself can keep it from the child.
    const int open_without_cloexec = ::open(dir.path().c_str(), O_RDONLY);
    ASSERT_GE(open_without_cloexec, 0);
    ASSERT_EQ(::dup2(open_without_cloexec, 42), 42);
    // The script records whether fd 42 is open, its working folder and where its standard output
    // points. It writes a temporary file and renames it, so the result appears whole.
    const fs::path program = write_script(
        dir / "probe.sh", "if [ -e /proc/$$/fd/42 ]; then r=inherited; else r=closed; fi\n"
                          "printf '%s %s %s' \"$r\" \"$(pwd)\" \"$(readlink /proc/$$/fd/1)\" > \"$1.tmp\"\nmv \"$1.tmp\" \"$1\"\n");
    // A working folder that does not exist fails the start.
    EXPECT_FALSE(spawn_detached(program, {(dir / "result").string()}, SpawnOptions{.working_dir = dir / "work"}));
    fs::create_directories(dir / "work");
    ASSERT_TRUE(spawn_detached(program, {(dir / "result").string()},
                               SpawnOptions{.without_console = true, .working_dir = dir / "work"}));
    ASSERT_TRUE(eventually([&] { return fs::exists(dir / "result"); }));
    // The expected result is no inherited descriptor, the given working folder, and standard
    // output on /dev/null when without_console is set.
    EXPECT_EQ(read_file(dir / "result"), "closed " + (dir / "work").string() + " /dev/null");
    ::close(42);
    ::close(open_without_cloexec);
}

TEST(ProcessSpawn, ReapsDetachedChildrenSoNoZombieStays)
{
    TempDir dir;
    // The script writes its own pid to a temporary file and renames it, so the pid file appears
    // complete.
    const fs::path program = write_script(dir / "quick.sh", "echo $$ > \"$1.tmp\"; mv \"$1.tmp\" \"$1\"\n");
    ASSERT_TRUE(spawn_detached(program, {(dir / "pid").string()}));
    ASSERT_TRUE(eventually([&] { return fs::exists(dir / "pid"); }));
    std::string pid = read_file(dir / "pid");
    // Drops the line feed that echo wrote after the pid.
    pid.pop_back();
    // A zombie keeps its /proc entry until it is reaped, so the entry vanishing shows the detached
    // child was waited for.
    EXPECT_TRUE(eventually([&] { return !fs::exists("/proc/" + pid); })) << "process " << pid << " was left a zombie";
}

TEST(ProcessSpawn, ReportsTheSystemErrorWhenTheProgramCannotStart)
{
    TempDir dir;
    const auto missing = spawn_detached(dir / "missing.exe", {});
    ASSERT_FALSE(missing);
    // The error text is the system message followed by the errno number: 2 is ENOENT and 13 is
    // EACCES.
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    testing::write_file(dir / "not-executable.exe", "data");
    const auto denied = spawn_detached(dir / "not-executable.exe", {});
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error(), "Permission denied (os error 13)");
}

// One input string for split_windows_parameters and the arguments it must produce.
struct SplitCase {
    const char* parameters;
    std::vector<std::string> expected;
};

TEST(WindowsParameters, SplitAsTheInstallerReadsThem)
{
    // Quotes group words and vanish. Backslashes are literal unless they come before a quote: 2n
    // of them give n and the quote still acts, while 2n+1 give n and a literal quote. For example,
    // the input \\"x y" gives one backslash, then the quote opens, giving \x y. A doubled quote
    // inside quotes gives one quote. An argument starting with upper-case /D= keeps the rest of
    // the line verbatim, blanks included; lower-case /d=, or /D= mid-argument, splits as usual.
    const SplitCase cases[] = {
        {"/S /D=C:\\Program Files\\TeamSpeak 3 Client", {"/S", "/D=C:\\Program Files\\TeamSpeak 3 Client"}},
        {"/S /D=/home/jogador/Programs/TeamSpeak 3 Client", {"/S", "/D=/home/jogador/Programs/TeamSpeak 3 Client"}},
        {"  /S\t/D=  two  blanks  ", {"/S", "/D=  two  blanks  "}},
        {"", {}},
        {"   ", {}},
        {"a b  c", {"a", "b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\"", {""}},
        {"C:\\dir\\ x", {"C:\\dir\\", "x"}},
        {"\\\"x", {"\"x"}},
        {"\\\\\"x y\"", {"\\x y"}},
        {"\\\\\\\"x", {"\\\"x"}},
        {"\"a\"\"b\"", {"a\"b"}},
        {"/d=lower stays split", {"/d=lower", "stays", "split"}},
        {"x/D=inside", {"x/D=inside"}},
        {"\"unterminated quote", {"unterminated quote"}},
    };
    for (const auto& test_case : cases)
        EXPECT_EQ(split_windows_parameters(test_case.parameters), test_case.expected) << test_case.parameters;
}

// Each test gets a script in its own folder that writes each argument in brackets to its own path
// plus .args, then runs the given last line, such as an exit with a code.
class FakeInstaller : public ::testing::Test {
protected:
    fs::path installer(std::string_view end)
    {
        return write_script(dir / "teamspeak-setup.exe",
                            "for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$0.args\"\n" + std::string(end) + "\n");
    }
    // gtest builds a fresh fixture for each test, so each test gets its own temporary folder.
    TempDir dir;
};

TEST_F(FakeInstaller, RunsWithTheSplitParametersAndGivesItsExitCode)
{
    const std::string folder = (dir / "Program Files" / "TeamSpeak 3 Client").string();
    // The folder path contains blanks, yet it must reach the installer as a single argument after
    // /D=.
    const auto code = run_elevated_and_wait(installer("exit 0"), "/S /D=" + folder, true);
    ASSERT_TRUE(code) << code.error();
    EXPECT_EQ(*code, 0u);
    EXPECT_EQ(read_file(dir / "teamspeak-setup.exe.args"), "[/S][/D=" + folder + "]");

    // A nonzero exit is still a result rather than an error, and the code is passed on.
    const auto failed = run_elevated_and_wait(installer("exit 2"), "/S", false);
    ASSERT_TRUE(failed);
    EXPECT_EQ(*failed, 2u);
}

TEST_F(FakeInstaller, AnInstallerThatCannotStartIsAnError)
{
    const auto result = run_elevated_and_wait(dir / "missing-setup.exe", "/S", true);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), elevated_start_failed_text);
}

TEST_F(FakeInstaller, AnExitCodeThatCannotBeReadIsAFailureNotSuccess)
{
    // $$ is the script's own shell, so the installer itself dies by signal 9 and has no exit code.
    // The error must then name the signal after exit_code_unreadable_text.
    const auto result = run_elevated_and_wait(installer("kill -9 $$"), "/S", true);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), std::string(exit_code_unreadable_text) + ": encerrado pelo sinal 9");
}

TEST(ShellOpen, HandsTheAddressToXdgOpen)
{
    TempDir dir;
    // A fake xdg-open, found first on PATH, appends each argument it receives, followed by a bar,
    // to the file named opened.
    write_script(dir / "bin" / "xdg-open", "printf '%s|' \"$@\" >> \"" + (dir / "opened").string() + "\"\n");
    testing::EnvOverride env;
    env.set("PATH", (dir / "bin").string() + ":" + std::getenv("PATH"));
    // The address starting with a dash must not reach xdg-open at all; the file must end up
    // holding only the second address.
    shell_open("-not-an-address");
    shell_open("ts3server://voz.kestrove.example?nickname=JOGADOR 1&x=$(y)");
    ASSERT_TRUE(eventually([&] { return file_has_content(dir / "opened"); }));
    // The address arrives as a single argument, with its blank and $(y) untouched.
    EXPECT_EQ(read_file(dir / "opened"), "ts3server://voz.kestrove.example?nickname=JOGADOR 1&x=$(y)|");
}

// The processes whose parent is this one, zombies included.
std::vector<std::uint32_t> own_children()
{
    std::vector<std::uint32_t> children;
    // Every numeric folder in /proc is a process. A zombie keeps its stat file, so zombies are
    // counted too.
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::error_code gone;
        if (!entry.is_directory(gone) || !std::isdigit(static_cast<unsigned char>(entry.path().filename().string()[0])))
            continue;
        std::string stat;
        try {
            stat = read_file(entry.path() / "stat");
        } catch (const std::exception&) {
            continue;  // ended meanwhile
        }
        // "pid (comm) state ppid ...": comm may hold blanks and parentheses.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        unsigned parent = 0;
        // Skips the state letter and reads the parent pid. For "12 (a) b) S 34 ...", the last ')'
        // is the one after b, so the scan gives 34.
        if (std::sscanf(stat.c_str() + close + 1, " %*c %u", &parent) != 1) continue;
        if (parent == static_cast<unsigned>(::getpid()))
            children.push_back(static_cast<std::uint32_t>(std::stoul(entry.path().filename().string())));
    }
    return children;
}

TEST(ShellOpen, WithoutXdgOpenNothingHappens)
{
    TempDir dir;
    testing::EnvOverride env;
    env.set("PATH", dir.path().string());
    // Must neither crash nor block, nor leave a child behind.
    auto returned = std::make_shared<std::atomic<bool>>(false);
    // The thread shares ownership of the flag, so a detached thread that returns late still writes
    // to live memory.
    std::thread caller([returned] {
        shell_open("https://kestrove.example/");
        returned->store(true);
    });
    const bool in_time = eventually([&] { return returned->load(); }, std::chrono::seconds(10));
    // A thread still blocked inside shell_open cannot be joined without hanging the test, so it is
    // detached instead.
    if (in_time) caller.join();
    else caller.detach();
    ASSERT_TRUE(in_time) << "shell_open blocked";
    // No child of this process may remain, not even a zombie.
    EXPECT_EQ(own_children(), std::vector<std::uint32_t>{});
}

}  // namespace
}  // namespace kestrove::platform

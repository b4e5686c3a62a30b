/*
 * Tests on_play and on_save_redm_path against a shell script put at the data-folder path where
 * find_redm_exe finds the executable. The script records its working folder first and then its
 * arguments one per line, writing the arguments through a temporary file and a rename, so once
 * that record exists both are complete. Play rows check the argument list built from serverAddress
 * and pureMode, the status and log lines, and how start failures are shown; save rows check which
 * typed paths are accepted, what redm_path.txt then holds, and that a refused or failed save
 * changes nothing.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/redm.h"
#include "game_fixture.h"
#include "handlers/handlers.h"
#include "proc_stat.h"
#include "process_runner.h"
#include "records/config.h"
#include "spawned_program.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;
using testing::eventually;
using testing::read_file;
using testing::TestWindow;
using testing::touch;
using testing::write_file;
using testing::write_script;

// Shown and logged when no executable is found; compared verbatim.
constexpr const char* not_found_text = "RedM não encontrado. Instale pelo site oficial ou informe o caminho manualmente.";

// RedM stand-in: records the folder it runs in, then each argument on a
// line of its own; the arguments' file appears whole, and last.
class RedmPlay : public testing::RedmMachine {
protected:
    fs::path record() const { return root() / "arguments.txt"; }
    fs::path folder_record() const { return root() / "folder.txt"; }

    fs::path install_fake_redm(const fs::path& exe)
    {
        // pwd -P resolves symlinks, which is why the folder is compared with fs::canonical.
        write_script(exe, "pwd -P > '" + folder_record().string() + "'\n" +
                              "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record().string() +
                              ".tmp'\nmv '" + record().string() + ".tmp' '" + record().string() + "'\n");
        return exe;
    }

    // The folder RedM ran in, once it has recorded its arguments.
    fs::path recorded_folder()
    {
        // Keeps the text up to the first newline, dropping the line end pwd writes.
        const std::string text = read_file(folder_record());
        return text.substr(0, text.find('\n'));
    }

    std::vector<std::string> recorded_arguments()
    {
        // EXPECT rather than ASSERT: if the program never ran, an empty list comes back and the
        // caller's comparison also reports it.
        EXPECT_TRUE(eventually([&] { return fs::exists(record()); })) << "RedM was not started";
        std::vector<std::string> lines;
        if (!fs::exists(record())) return lines;
        const std::string text = read_file(record());
        // Every argument ends in a newline, so splitting on each newline gives the arguments with
        // no empty trailing item.
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        // Removed so the next row waits for a new run instead of reading this one.
        fs::remove(record());
        return lines;
    }

    // Only the address and pureMode are set; every other setting keeps its default.
    static SharedConfig config(std::uint8_t pure_mode, std::string server = "127.0.0.1:30120")
    {
        LauncherConfig settings;
        settings.serverAddress = std::move(server);
        settings.pureMode = pure_mode;
        return std::make_shared<const LauncherConfig>(settings);
    }
};

struct PlayCase {
    std::uint8_t pure_mode;
    std::vector<std::string> arguments;
    const char* logged_after_path;
};

TEST_F(RedmPlay, StartsRedmConnectedWithThePureArgumentOnlyForOneToFour)
{
    open_log();
    const fs::path exe = install_fake_redm(redm_data() / "RedM.exe");
    // Only 1 and 4 add -pure_N before +connect; 0, 5 and 255 add nothing, and the log shows the
    // path followed by the arguments joined by spaces.
    const PlayCase cases[] = {
        {0, {"+connect", "127.0.0.1:30120"}, " +connect 127.0.0.1:30120"},
        {1, {"-pure_1", "+connect", "127.0.0.1:30120"}, " -pure_1 +connect 127.0.0.1:30120"},
        {4, {"-pure_4", "+connect", "127.0.0.1:30120"}, " -pure_4 +connect 127.0.0.1:30120"},
        {5, {"+connect", "127.0.0.1:30120"}, " +connect 127.0.0.1:30120"},
        {255, {"+connect", "127.0.0.1:30120"}, " +connect 127.0.0.1:30120"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.pure_mode));
        TestWindow window;
        // Set beforehand so the check below shows that a successful start leaves the flag as it
        // was.
        window->set_redm_missing(true);
        on_play(window.weak, config(c.pure_mode));
        EXPECT_EQ(recorded_arguments(), c.arguments);
        EXPECT_EQ(window->status_text(), "Conectando em 127.0.0.1:30120... Bom jogo!");
        EXPECT_TRUE(window->redm_missing()) << "a successful PLAY leaves redm_missing alone";
        EXPECT_NE(log_text().find(" RedM iniciado: " + exe.string() + c.logged_after_path + "\n"), std::string::npos);
    }
}

// No working folder is set: RedM starts where the launcher itself runs, not
// in its own folder.
TEST_F(RedmPlay, StartsRedmInTheLaunchersOwnCurrentFolder)
{
    const fs::path exe = install_fake_redm(redm_data() / "RedM.exe");
    const fs::path launcher_folder = root() / "launcher's folder";
    fs::create_directories(launcher_folder);
    const fs::path before = fs::current_path();
    // The process's own folder is changed and then restored only after recorded_arguments has
    // waited for the program, which by then has already recorded where it ran.
    fs::current_path(launcher_folder);
    TestWindow window;
    on_play(window.weak, config(0));
    const std::vector<std::string> arguments = recorded_arguments();
    fs::current_path(before);
    EXPECT_EQ(arguments, (std::vector<std::string>{"+connect", "127.0.0.1:30120"}));
    EXPECT_EQ(recorded_folder(), fs::canonical(launcher_folder));
    EXPECT_NE(recorded_folder(), fs::canonical(exe.parent_path()));
}

TEST_F(RedmPlay, PassesTheServerAddressAsOneArgumentWithoutAShell)
{
    install_fake_redm(redm_data() / "RedM.exe");
    TestWindow window;
    // The address holds a space, a semicolon, a command substitution and quotes; it must arrive as
    // one unchanged argument, so no shell split or interpreted it.
    on_play(window.weak, config(0, "my host;$(touch x) 'q':30120"));
    EXPECT_EQ(recorded_arguments(), (std::vector<std::string>{"+connect", "my host;$(touch x) 'q':30120"}));
}

TEST_F(RedmPlay, WithoutRedmShowsTheNotFoundSentenceAndShowsTheDialog)
{
    open_log();
    TestWindow window;
    on_play(window.weak, config(0));
    EXPECT_EQ(window->status_text(), not_found_text);
    EXPECT_TRUE(window->redm_missing());
    EXPECT_NE(log_text().find(std::string(" Falha ao conectar: ") + not_found_text + "\n"), std::string::npos);
}

TEST_F(RedmPlay, ARedmThatCannotStartShowsTheSystemErrorAndLooksRedmUpAgain)
{
    open_log();
    struct Case {
        const char* behaviour;
        std::function<void(const fs::path&)> make;
        const char* error;
        bool missing_after;
    };
    // Both rows leave a file at the executable path and both expect redm_missing to end false,
    // although it is set true before the call.
    const Case cases[] = {
        {"not executable",
         [](const fs::path& exe) { touch(exe); },
         "Falha ao iniciar o RedM: Permission denied (os error 13)", false},
        {"its program is gone (as when RedM vanished)",
         [](const fs::path& exe) {
             // The file is executable, but its interpreter line names a path that does not exist,
             // so starting it fails with os error 2 although the file is there.
             write_file(exe, "#!/nonexistent/interpreter\n");
             fs::permissions(exe, fs::perms::owner_all);
         },
         "Falha ao iniciar o RedM: No such file or directory (os error 2)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // Cleared so each row starts with only the file it makes itself.
        fs::remove_all(redm_data());
        c.make(redm_data() / "RedM.exe");
        TestWindow window;
        window->set_redm_missing(true);
        on_play(window.weak, config(0));
        EXPECT_EQ(window->status_text(), c.error);
        EXPECT_EQ(window->redm_missing(), c.missing_after);
        EXPECT_NE(log_text().find(std::string(" Falha ao conectar: ") + c.error + "\n"), std::string::npos);
    }
}

TEST_F(RedmPlay, DoesNothingWhenTheWindowIsGone)
{
    install_fake_redm(redm_data() / "RedM.exe");
    TestWindow window;
    const WeakWindow weak = window.weak;
    window.window.reset();
    on_play(weak, config(0));
    // A start would be a child of this process from before on_play returned,
    // and once it has ended its record would be there.
    ASSERT_TRUE(eventually([] { return testing::children_ended(::getpid()); }));
    EXPECT_FALSE(fs::exists(record()));
}

struct SaveCase {
    const char* behaviour;
    std::function<void(const fs::path& root)> make;
    const char* typed;  // "{}" is the root
    const char* status;
    std::optional<const char*> saved;  // content of redm_path.txt afterwards, "{}" is the root
};

TEST_F(RedmPlay, SavingAPathAcceptsOnlyAnExistingExe)
{
    open_log();
    const char* invalid = "Caminho inválido: aponte para o RedM.exe.";
    // Surrounding blanks and quotes are stripped, any letter case of the .exe ending is accepted
    // and the saved text keeps the typed case; a non-exe, a missing file, a folder and an empty
    // text all get the same refusal.
    const SaveCase cases[] = {
        {"quotes and blanks are removed", [](const fs::path& r) { touch(r / "Games/RedM/REDM.EXE"); },
         "  \"\"{}/Games/RedM/REDM.EXE\"  \n", "Caminho do RedM salvo!", "{}/Games/RedM/REDM.EXE"},
        {"any exe name will do", [](const fs::path& r) { touch(r / "Games/Launcher.Exe"); }, "{}/Games/Launcher.Exe",
         "Caminho do RedM salvo!", "{}/Games/Launcher.Exe"},
        {"a text file is refused", [](const fs::path& r) { touch(r / "notes.txt"); }, "{}/notes.txt", invalid,
         std::nullopt},
        {"a missing exe is refused", [](const fs::path&) {}, "{}/Games/RedM.exe", invalid, std::nullopt},
        {"a folder named like an exe is refused",
         [](const fs::path& r) { fs::create_directories(r / "Games/RedM.exe"); }, "{}/Games/RedM.exe", invalid,
         std::nullopt},
        {"an empty text is refused", [](const fs::path&) {}, "  \"\" ", invalid, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        fs::remove_all(root() / "Games");
        // Removes the file an earlier accepted row saved, so the check for no file holds for
        // refused rows.
        fs::remove_all(app() / "redm_path.txt");
        c.make(root());
        TestWindow window;
        window->set_redm_missing(true);
        on_save_redm_path(window.weak, testing::expand_root(c.typed, root()));
        EXPECT_EQ(window->status_text(), c.status);
        if (c.saved) {
            const std::string saved = testing::expand_root(*c.saved, root());
            EXPECT_EQ(read_file(app() / "redm_path.txt"), saved);
            EXPECT_FALSE(window->redm_missing());
            EXPECT_NE(log_text().find(" Caminho manual do RedM salvo: " + saved + "\n"), std::string::npos);
            // The saved path is what find_redm_exe now returns, because a saved path is tried
            // first.
            EXPECT_EQ(find_redm_exe(), fs::path(saved));
        } else {
            EXPECT_FALSE(fs::exists(app() / "redm_path.txt"));
            EXPECT_TRUE(window->redm_missing());
        }
    }
}

TEST_F(RedmPlay, ARefusedPathLeavesTheSavedOneUntouched)
{
    touch(root() / "notes.txt");
    // The saved text names a file that does not exist; a refused path must still leave it as it
    // is.
    write_file(app() / "redm_path.txt", "/games/RedM.exe");
    TestWindow window;
    on_save_redm_path(window.weak, (root() / "notes.txt").string());
    EXPECT_EQ(read_file(app() / "redm_path.txt"), "/games/RedM.exe");
}

TEST_F(RedmPlay, AFailedWriteShowsTheSystemErrorAndKeepsTheDialog)
{
    open_log();
    touch(root() / "RedM.exe");
    // A folder at the save path makes the write fail with os error 21.
    fs::create_directories(app() / "redm_path.txt");
    TestWindow window;
    window->set_redm_missing(true);
    on_save_redm_path(window.weak, (root() / "RedM.exe").string());
    EXPECT_EQ(window->status_text(), "Falha ao salvar caminho: Is a directory (os error 21)");
    EXPECT_TRUE(window->redm_missing());
    // No success line is logged when the write fails.
    EXPECT_EQ(log_text().find("Caminho manual"), std::string::npos);
}

TEST_F(RedmPlay, SavingCreatesTheAppFolder)
{
    touch(root() / "RedM.exe");
    // The app folder does not exist yet; the save creates it and writes the path with no line end.
    ASSERT_FALSE(fs::exists(app()));
    TestWindow window;
    on_save_redm_path(window.weak, (root() / "RedM.exe").string());
    EXPECT_EQ(read_file(app() / "redm_path.txt"), (root() / "RedM.exe").string());
}

}  // namespace
}  // namespace kestrove

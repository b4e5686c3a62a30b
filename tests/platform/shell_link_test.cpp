/*
 * Checks that a shell link built with ShellLink and saved through its persist-file interface can
 * be read back by the external lnkinfo reader with the path, description and working folder that
 * were set, and with no field that was not set. Saving overwrites an existing file, and a failed
 * save carries an HRESULT code and a non-empty system message. ComFaults makes one COM step at a
 * time fail, leaving the others untouched. The Desktop fixture points HOME and XDG_CONFIG_HOME at
 * a temporary folder, so desktop_folder can be checked against user-dirs settings, the fallback to
 * HOME/Desktop, and a missing folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "env_override.h"
#include "platform/shell_link.h"
#include "process_runner.h"
#include "temp_dir.h"

namespace kestrove::platform {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;

// The fields lnkinfo prints for a link, by their label.
std::map<std::string, std::string> lnkinfo(const fs::path& link)
{
    // Keyed by label; if a label appears twice, the later line wins.
    std::map<std::string, std::string> fields;
    // A nonzero exit is reported but parsing goes on, so a missing field surfaces as at() throwing
    // in the caller.
    const auto result = testing::run_process({"lnkinfo", link.string()});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    std::size_t start = 0;
    while (start < result.out.size()) {
        std::size_t end = result.out.find('\n', start);
        if (end == std::string::npos) end = result.out.size();
        const std::string text = result.out.substr(start, end - start);
        // Skips the newline; after a last line with no newline, start becomes size() + 1 and the
        // loop ends.
        start = end + 1;
        const std::size_t colon = text.find(':');
        // Only tab-indented lines that contain a colon are fields, so section headings and blank
        // lines are dropped.
        if (colon == std::string::npos || text.empty() || text[0] != '\t') continue;
        // The label runs from after the tab up to the colon, with its padding trimmed: "\tLocal
        // path\t\t: /x" gives "Local path" and the value "/x".
        std::string label = text.substr(1, colon - 1);
        while (!label.empty() && (label.back() == '\t' || label.back() == ' ')) label.pop_back();
        // The value starts two characters past the colon, skipping ": "; a line that ends at its
        // colon maps to an empty value.
        fields[label] = colon + 2 <= text.size() ? text.substr(colon + 2) : "";
    }
    return fields;
}

// IPersistFile::Save of the link, reached as the shell reaches it.
std::expected<void, ComError> saved_through_persist_file(const ShellLink& link, const fs::path& file)
{
    // value() throws if the persist-file step fails, so every caller assumes that step succeeds.
    return link.persist_file().value().save(file);
}

// The target holds exactly 7 bytes so the size recorded in the link reads "7 bytes"; the other
// expected strings are lnkinfo's own rendering for a file on a fixed drive.
TEST(ShellLinkFile, IsReadBackByLnkinfoWithPathDescriptionAndWorkingFolder)
{
    TempDir dir;
    const fs::path folder = dir / "Program Files" / "TeamSpeak 3 Client";
    const fs::path target = folder / "ts3client_win64.exe";
    write_file(target, "1234567");
    ShellLink link = create_shell_link().value();
    ASSERT_TRUE(link.set_path(target));
    // The non-ASCII dash checks that the description survives the round trip intact.
    link.set_description("TeamSpeak 3 — Kestrove Launcher");
    link.set_working_directory(folder);
    ASSERT_TRUE(saved_through_persist_file(link, dir / "TeamSpeak 3.lnk"));

    const auto fields = lnkinfo(dir / "TeamSpeak 3.lnk");
    EXPECT_EQ(fields.at("Local path"), target.string());
    EXPECT_EQ(fields.at("Description"), "TeamSpeak 3 — Kestrove Launcher");
    EXPECT_EQ(fields.at("Working directory"), folder.string());
    EXPECT_EQ(fields.at("Drive type"), "Fixed (3)");
    EXPECT_EQ(fields.at("File size"), "7 bytes");
    EXPECT_EQ(fields.at("File attribute flags"), "0x00000020");
}

TEST(ShellLinkFile, HoldsOnlyWhatWasSet)
{
    TempDir dir;
    ShellLink link = create_shell_link().value();
    // A non-ASCII path to a file that does not exist is still accepted and stored as given.
    ASSERT_TRUE(link.set_path(dir / "Área de Trabalho" / "Zé.exe"));  // need not exist
    ASSERT_TRUE(saved_through_persist_file(link, dir / "plain.lnk"));
    const auto fields = lnkinfo(dir / "plain.lnk");
    EXPECT_EQ(fields.at("Local path"), (dir / "Área de Trabalho" / "Zé.exe").string());
    // Fields that were never set are absent from the output, not present and empty.
    EXPECT_FALSE(fields.contains("Description"));
    EXPECT_FALSE(fields.contains("Working directory"));

    const std::string bytes = link.serialize();
    // The length check comes first so the substr calls below stay within the serialized bytes.
    ASSERT_GE(bytes.size(), 76u);
    EXPECT_EQ(bytes.substr(0, 20), std::string("\x4C\0\0\0\x01\x14\x02\0\0\0\0\0\xC0\0\0\0\0\0\0\x46", 20));
    EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string(4, '\0'));  // terminal block
}

TEST(ShellLinkFile, SavingReplacesAnOlderLink)
{
    TempDir dir;
    // The old file is far longer than the new link, so comparing whole contents shows the old file
    // was cut down rather than partly overwritten.
    write_file(dir / "old.lnk", std::string(5000, 'x'));
    ShellLink link = create_shell_link().value();
    ASSERT_TRUE(link.set_path("/opt/new.exe"));
    ASSERT_TRUE(saved_through_persist_file(link, dir / "old.lnk"));
    // This also shows that the saved file is byte for byte what serialize() returns.
    EXPECT_EQ(read_file(dir / "old.lnk"), link.serialize());
}

// One row of the failure table: a label for the assertion messages, a path relative to the
// temporary folder, and the expected HRESULT.
struct SaveFailure {
    const char* what;
    std::string file;  // under the temporary folder
    std::uint32_t code;
};

TEST(ShellLinkFile, FailuresCarryAnHresultAndTheSystemMessage)
{
    TempDir dir;
    // A folder that has the link's file name, so the save meets a directory where a file should
    // go.
    fs::create_directories(dir / "a folder.lnk");
    // A regular file that the third row then uses as though it were a parent folder.
    write_file(dir / "file", "");
    const SaveFailure failures[] = {
        {"missing folder", "missing/TeamSpeak 3.lnk", 0x80070003},
        {"a folder in the way", "a folder.lnk", 0x80070005},
        {"a file as the folder", "file/TeamSpeak 3.lnk", 0x80070003},
    };
    ShellLink link = create_shell_link().value();
    ASSERT_TRUE(link.set_path("/opt/x.exe"));
    // The same link is reused for every row, so each failure must leave it able to try again.
    for (const auto& failure : failures) {
        const auto saved = saved_through_persist_file(link, dir / failure.file);
        ASSERT_FALSE(saved) << failure.what;
        EXPECT_EQ(saved.error().code, failure.code) << failure.what;
        EXPECT_FALSE(saved.error().message.empty()) << failure.what;
    }
    // An empty path is refused by set_path itself, before any save is attempted.
    const auto empty = create_shell_link().value().set_path("");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().code, 0x80070057u);
}

TEST(ComErrorText, HasTheRecordForm)
{
    // The code is printed as eight zero-padded hex digits and the message is quoted verbatim, even
    // when it is empty.
    EXPECT_EQ(com_error_text({0x80070005, "Acesso negado."}), "Error { code: HRESULT(0x80070005), message: \"Acesso negado.\" }");
    EXPECT_EQ(com_error_text({0x1, ""}), "Error { code: HRESULT(0x00000001), message: \"\" }");
}

TEST(ComSteps, SucceedUnlessTheirFaultsAreGiven)
{
    // With no faults given, apartment setup reports status 0.
    EXPECT_EQ(com_initialize_apartment(), 0u);
    EXPECT_TRUE(create_shell_link());
    EXPECT_TRUE(create_shell_link().value().persist_file());

    // Members left out of the designated initializer stay empty, so those steps run normally.
    const ComFaults faults{
        .initialize = 0x80010106,  // RPC_E_CHANGED_MODE
        .create_link = ComError{0x80040154, "Classe não registrada"},
        .persist_file = ComError{0x80004002, "Não há suporte para esta interface"},
    };
    // An initialize fault is returned unchanged as the status.
    EXPECT_EQ(com_initialize_apartment(faults), 0x80010106u);
    const auto refused = create_shell_link(faults);
    ASSERT_FALSE(refused);
    EXPECT_EQ(com_error_text(refused.error()), "Error { code: HRESULT(0x80040154), message: \"Classe não registrada\" }");

    // Each step fails only where its own fault is given.
    const auto link = create_shell_link({.persist_file = faults.persist_file});
    ASSERT_TRUE(link);
    const auto persist = link->persist_file();
    ASSERT_FALSE(persist);
    EXPECT_EQ(persist.error().code, 0x80004002u);
    // A fault meant for another step does not change what initialize returns.
    EXPECT_EQ(com_initialize_apartment({.create_link = faults.create_link}), 0u);
    EXPECT_TRUE(create_shell_link({.initialize = faults.initialize}).value().persist_file());
}

class Desktop : public ::testing::Test {
protected:
    Desktop()
    {
        // Both variables point into the temporary folder, so desktop_folder never looks at the
        // real home.
        env.set("HOME", dir.path().string());
        env.set("XDG_CONFIG_HOME", (dir / ".config").string());
    }
    // dir is declared before env, so env is destroyed first and restores the variables before the
    // folder is removed.
    TempDir dir;
    testing::EnvOverride env;
};

TEST_F(Desktop, IsTheFolderXdgUserDirNames)
{
    fs::create_directories(dir / "Área de Trabalho");
    // The $HOME in the setting refers to the temporary home set up by the fixture.
    write_file(dir / ".config" / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Área de Trabalho\"\n");
    const auto desktop = desktop_folder();
    ASSERT_TRUE(desktop) << com_error_text(desktop.error());
    EXPECT_EQ(*desktop, dir / "Área de Trabalho");
}

TEST_F(Desktop, IsHomeDesktopWithoutSettingsOrWithoutXdgUserDir)
{
    fs::create_directories(dir / "Desktop");
    auto desktop = desktop_folder();
    ASSERT_TRUE(desktop);
    EXPECT_EQ(*desktop, dir / "Desktop");

    write_file(dir / ".config" / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Elsewhere\"\n");
    // With no tools left on PATH, the settings file naming Elsewhere is ignored and the result
    // falls back to HOME/Desktop.
    env.set("PATH", (dir / "no-tools").string());
    desktop = desktop_folder();
    ASSERT_TRUE(desktop);
    EXPECT_EQ(*desktop, dir / "Desktop");
}

TEST_F(Desktop, ThatDoesNotExistIsAnError)
{
    // With no Desktop folder and no settings file, the lookup fails with a code instead of
    // returning a path that does not exist.
    const auto desktop = desktop_folder();
    ASSERT_FALSE(desktop);
    EXPECT_EQ(desktop.error().code, 0x80070002u);
}

}  // namespace
}  // namespace kestrove::platform

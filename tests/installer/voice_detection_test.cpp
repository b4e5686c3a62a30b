/*
 * Tests client and plugin detection on a fake machine. The fixture points the program-folder and
 * app-data variables at a temporary tree and starts with an empty registry export. Each test
 * writes registry entries and places executable fixtures, then compares the InstallStatus that
 * detection returns. Client detection is checked to try uninstall entries in a fixed hive order
 * and to pass over stale or malformed ones. It then falls back to the program folders, where the
 * version comes from the file's version resource. Plugin detection is checked for the order of
 * library names and for the trimmed version marker.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "env_override.h"
#include "installer/voice_detection.h"
#include "registry_fixture.h"
#include "temp_dir.h"

namespace kestrove {
namespace {

using testing::RegistryFixture;
using testing::write_file;
namespace fs = std::filesystem;

// Folder of the executable fixtures that place copies from, given to the build as a macro.
const fs::path fixtures = KESTROVE_PE_FIXTURES;

// The native and the 32-bit-view uninstall keys; the cases put them under both hives to check the
// order in which the four places are tried.
constexpr const char* uninstall_key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TeamSpeak 3 Client";
constexpr const char* wow_uninstall_key =
    "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TeamSpeak 3 Client";

// A machine of temporary folders standing in for the Windows ones, with a
// registry file of its own.
class VoiceMachine : public ::testing::Test {
protected:
    // Every test starts with all four variables inside root and with no uninstall entry, so
    // nothing outside the temporary tree can be found.
    VoiceMachine()
    {
        env.set("PROGRAMFILES", (root / "Program Files").string());
        env.set("PROGRAMFILES(X86)", (root / "Program Files (x86)").string());
        env.set("APPDATA", (root / "AppData" / "Roaming").string());
        env.set("LOCALAPPDATA", (root / "AppData" / "Local").string());
        // An empty export leaves the registry without any entry; tests overwrite it whole with
        // write_export.
        registry.write_export("");
    }

    fs::path pf() const { return root / "Program Files" / "TeamSpeak 3 Client"; }
    fs::path pf86() const { return root / "Program Files (x86)" / "TeamSpeak 3 Client"; }
    // Follows APPDATA as set in the constructor, so it is where plugin detection looks.
    fs::path plugins() const { return root / "AppData" / "Roaming" / "TS3Client" / "plugins"; }

    // Puts a copy of a PE fixture (or plain bytes) at `path`.
    static fs::path place(const fs::path& path, const char* fixture = "translated.exe")
    {
        fs::create_directories(path.parent_path());
        // overwrite_existing lets a loop place a different fixture at the same path in each case;
        // without it the second copy would throw.
        fs::copy_file(fixtures / fixture, path, fs::copy_options::overwrite_existing);
        return path;
    }

    // One uninstall entry: the key under its hive and its value lines.
    static std::string entry(const char* hive, const char* key, const std::string& values)
    {
        // Builds one export section, for example entry("HKEY_CURRENT_USER", k, "") gives
        // "[HKEY_CURRENT_USER\k]\n\n", and the blank line ends the section.
        return std::string("[") + hive + "\\" + key + "]\n" + values + "\n";
    }
    static std::string location(const std::string& folder)
    {
        // The folder goes through the fixture's quoting, so the backslashes and quotes of a
        // Windows path survive in the export text.
        return "\"InstallLocation\"=" + RegistryFixture::quoted(folder) + "\n";
    }

    // Members are destroyed in reverse order, so root outlives env and registry.
    testing::TempDir root;
    testing::EnvOverride env;
    RegistryFixture registry;
};

TEST_F(VoiceMachine, NothingInstalledFindsNothing)
{
    // With no entry and no folders, both detections return a default-constructed status.
    EXPECT_EQ(detect_teamspeak(), InstallStatus{});
    EXPECT_EQ(detect_saltychat(), InstallStatus{});
}

TEST_F(VoiceMachine, UnsetProgramFilesFallBackToTheWindowsFolders)
{
    // unset returns something unset can be called on again, so both variables are removed in one
    // chain.
    env.unset("PROGRAMFILES").unset("PROGRAMFILES(X86)");
    // "C:\Program Files" is a relative name here; nothing is found there.
    EXPECT_EQ(detect_teamspeak(), InstallStatus{});
}

TEST_F(VoiceMachine, TheUninstallEntryGivesTheClientAndItsDisplayVersion)
{
    const fs::path folder = root / "Custom Client";
    const fs::path exe = place(folder / "ts3client_win64.exe");  // its resource says 3.6.2: not read
    struct Case {
        const char* what;
        std::string install_location;
    };
    // Each spelling of InstallLocation must lead to the same folder: quotes in any number at
    // either end and a trailing separator are stripped.
    const Case cases[] = {
        {"plain", folder.string()},
        {"between double quotes", "\"" + folder.string() + "\""},
        {"with many quotes at both ends", "\"\"" + folder.string() + "\"\"\""},
        {"with a trailing separator", folder.string() + "/"},
    };
    for (const auto& test_case : cases) {
        // Each case rewrites the whole export, so only one entry is present at a time.
        registry.write_export(entry("HKEY_LOCAL_MACHINE", uninstall_key,
                                    location(test_case.install_location) + "\"DisplayVersion\"=\"3.6.9\"\n"));
        const InstallStatus found = detect_teamspeak();
        EXPECT_TRUE(found.installed) << test_case.what;
        EXPECT_EQ(found.version, "3.6.9") << test_case.what;
        // ASSERT ends the test on an empty path, so the dereference below is never reached then.
        ASSERT_TRUE(found.path) << test_case.what;
        // equivalent compares the files, so the check holds whatever spelling of the folder
        // detection returns.
        EXPECT_TRUE(fs::equivalent(*found.path, exe)) << test_case.what;
    }
}

TEST_F(VoiceMachine, AnEntryWithoutDisplayVersionGivesAnEmptyVersion)
{
    const fs::path exe = place(root / "Client" / "ts3client_win64.exe");
    registry.write_export(entry("HKEY_CURRENT_USER", uninstall_key, location((root / "Client").string())));
    // The entry is under the current-user hive; without DisplayVersion the client is still
    // installed, with an empty version and its path.
    EXPECT_EQ(detect_teamspeak(), (InstallStatus{true, "", exe}));
}

TEST_F(VoiceMachine, AnExpandableInstallLocationIsTakenAsStored)
{
    const fs::path exe = place(root / "Expand" / "ts3client_win64.exe");
    // A hex(2) value is UTF-16 with its terminating zero, so the zero is appended before hex_utf16
    // encodes it.
    const std::u16string folder = u"" + std::u16string((root / "Expand").u16string()) + u'\0';
    registry.write_export(entry("HKEY_LOCAL_MACHINE", uninstall_key,
                                "\"InstallLocation\"=hex(2):" + RegistryFixture::hex_utf16(folder) +
                                    "\n\"DisplayVersion\"=\"3.5.0\"\n"));
    EXPECT_EQ(detect_teamspeak(), (InstallStatus{true, "3.5.0", exe}));
}

TEST_F(VoiceMachine, UninstallPlacesAreTriedInOrderAndStalePlacesPassedOver)
{
    const fs::path lm = place(root / "lm" / "ts3client_win64.exe");
    const fs::path lm_wow = place(root / "lm_wow" / "ts3client_win64.exe");
    const fs::path cu = place(root / "cu" / "ts3client_win64.exe");
    const fs::path cu_wow = place(root / "cu_wow" / "ts3client_win64.exe");
    fs::create_directories(root / "empty");
    const auto version = [](const char* v) { return std::string("\"DisplayVersion\"=\"") + v + "\"\n"; };
    const std::string lm_entry = entry("HKEY_LOCAL_MACHINE", uninstall_key, location((root / "lm").string()) + version("1"));
    const std::string lm_wow_entry =
        entry("HKEY_LOCAL_MACHINE", wow_uninstall_key, location((root / "lm_wow").string()) + version("2"));
    const std::string cu_entry = entry("HKEY_CURRENT_USER", uninstall_key, location((root / "cu").string()) + version("3"));
    const std::string cu_wow_entry =
        entry("HKEY_CURRENT_USER", wow_uninstall_key, location((root / "cu_wow").string()) + version("4"));
    // Points at a folder that exists but holds no client, so the entry counts as stale.
    const std::string stale = location((root / "empty").string()) + version("stale");
    const std::string no_location = version("no location");
    // A dword InstallLocation is not text, so the entry carrying it is passed over.
    const std::string dword_location = "\"InstallLocation\"=dword:00000001\n" + version("dword");

    struct Case {
        const char* what;
        std::string registry;
        InstallStatus expected;
    };
    // Each export lists its entries against the expected order, so a result that matches shows the
    // search order and not the file's order. For example, all four present gives version "1" from
    // the native machine entry.
    const Case cases[] = {
        {"all four: the native machine entry", cu_wow_entry + cu_entry + lm_wow_entry + lm_entry, {true, "1", lm}},
        {"machine WOW before user", cu_wow_entry + cu_entry + lm_wow_entry, {true, "2", lm_wow}},
        {"user native before user WOW", cu_wow_entry + cu_entry, {true, "3", cu}},
        {"a stale machine entry is passed over",
         entry("HKEY_LOCAL_MACHINE", uninstall_key, stale) + cu_wow_entry, {true, "4", cu_wow}},
        {"an entry without InstallLocation is passed over",
         entry("HKEY_LOCAL_MACHINE", uninstall_key, no_location) + cu_entry, {true, "3", cu}},
        {"a location that is not text is passed over",
         entry("HKEY_LOCAL_MACHINE", wow_uninstall_key, dword_location) + cu_entry, {true, "3", cu}},
    };
    for (const auto& test_case : cases) {
        registry.write_export(test_case.registry);
        EXPECT_EQ(detect_teamspeak(), test_case.expected) << test_case.what;
    }
}

TEST_F(VoiceMachine, AStaleEntryStillLetsTheProgramFilesFoldersBeTried)
{
    fs::create_directories(root / "empty");
    registry.write_export(entry("HKEY_LOCAL_MACHINE", uninstall_key,
                                location((root / "empty").string()) + "\"DisplayVersion\"=\"9.9.9\"\n"));
    // DisplayVersion 9.9.9 of the stale entry is not used; 3.6.2 is the translated.exe fixture's
    // resource.
    const fs::path exe = place(pf() / "ts3client_win64.exe");
    // The version comes from the file's resource, never from DisplayVersion.
    EXPECT_EQ(detect_teamspeak(), (InstallStatus{true, "3.6.2", exe}));
}

TEST_F(VoiceMachine, ProgramFilesCandidatesAreTriedInOrder)
{
    struct Case {
        const char* what;
        std::vector<std::pair<fs::path, const char*>> files;
        fs::path expected;
        const char* version;
    };
    // Search order: 64-bit under Program Files, then 64-bit under the x86 folder, then 32-bit
    // under the x86 folder; 32-bit under Program Files is never tried.
    const Case cases[] = {
        {"64-bit under PF wins", {{pf86() / "ts3client_win64.exe", "win32.exe"}, {pf() / "ts3client_win64.exe", "translated.exe"}},
         pf() / "ts3client_win64.exe", "3.6.2"},
        {"64-bit under PF86 before 32-bit",
         {{pf86() / "ts3client_win32.exe", "win32.exe"}, {pf86() / "ts3client_win64.exe", "file_version_only.exe"}},
         pf86() / "ts3client_win64.exe", "3.5.6.1"},
        {"only 32-bit under PF86", {{pf86() / "ts3client_win32.exe", "win32.exe"}}, pf86() / "ts3client_win32.exe",
         "3.6.1 (32-bit)"},
        {"32-bit under PF is not looked for", {{pf() / "ts3client_win32.exe", "win32.exe"}}, {}, ""},
    };
    for (const auto& test_case : cases) {
        // Both folders are cleared so files from earlier cases cannot win.
        fs::remove_all(root / "Program Files");
        fs::remove_all(root / "Program Files (x86)");
        for (const auto& [path, fixture] : test_case.files) place(path, fixture);
        const InstallStatus found = detect_teamspeak();
        // An empty expected path marks a case where nothing is found.
        if (test_case.expected.empty()) {
            EXPECT_EQ(found, InstallStatus{}) << test_case.what;
        } else {
            EXPECT_EQ(found, (InstallStatus{true, test_case.version, test_case.expected})) << test_case.what;
        }
    }
}

TEST_F(VoiceMachine, TheClientVersionFollowsTheTranslationThenTheEnglishBlocks)
{
    struct Case {
        const char* fixture;
        const char* version;
    };
    const Case cases[] = {
        {"translated.exe", "3.6.2"},             // ProductVersion of the 041604b0 table
        {"file_version_only.exe", "3.5.6.1"},    // no ProductVersion: FileVersion of the same table
        {"empty_product.exe", "2.0.0"},          // an empty ProductVersion counts as none
        {"translation_mismatch.exe", "3.1.0"},   // the translated table is missing: 040904b0
        {"no_translation_e4.exe", "3.5.6 (E4)"}, // no translation table: 040904E4
        {"no_version.exe", ""},                  // still installed
    };
    for (const auto& test_case : cases) {
        const fs::path exe = place(pf() / "ts3client_win64.exe", test_case.fixture);
        EXPECT_EQ(detect_teamspeak(), (InstallStatus{true, test_case.version, exe})) << test_case.fixture;
        // file_version_of returns the same text that detection reports for a client found in the
        // program folders.
        EXPECT_EQ(file_version_of(exe), test_case.version) << test_case.fixture;
    }
}

TEST_F(VoiceMachine, AFolderNamedLikeTheClientCountsAsTheClient)
{
    // A directory at the client's path counts as installed, and reading its version gives an empty
    // string.
    fs::create_directories(pf() / "ts3client_win64.exe");
    EXPECT_EQ(detect_teamspeak(), (InstallStatus{true, "", pf() / "ts3client_win64.exe"}));
}

TEST_F(VoiceMachine, SaltyChatIsFoundByItsLibraryInOrder)
{
    struct Case {
        const char* what;
        std::vector<const char*> libraries;
        const char* expected;
    };
    const Case cases[] = {
        {"64-bit first", {"saltychat.dll", "saltychat_win32.dll", "saltychat_win64.dll"}, "saltychat_win64.dll"},
        {"then 32-bit", {"saltychat.dll", "saltychat_win32.dll"}, "saltychat_win32.dll"},
        {"then the plain name", {"saltychat.dll"}, "saltychat.dll"},
    };
    for (const auto& test_case : cases) {
        // The plugins folder is removed in every case, so libraries from an earlier case are gone.
        fs::remove_all(plugins());
        for (const char* library : test_case.libraries) write_file(plugins() / library, "dll");
        write_file(plugins() / "saltychat.version", "2.3.1");
        EXPECT_EQ(detect_saltychat(), (InstallStatus{true, "2.3.1", plugins() / test_case.expected})) << test_case.what;
    }
}

TEST_F(VoiceMachine, SaltyChatVersionIsTheTrimmedMarkerOrEmpty)
{
    write_file(plugins() / "saltychat_win64.dll", "dll");
    struct Case {
        const char* what;
        std::optional<std::string> marker;
        const char* expected;
    };
    // The marker is trimmed of line ends and Unicode blanks such as the no-break and em spaces;
    // invalid UTF-8 or an empty marker gives "".
    const Case cases[] = {
        {"with a line end", "2.3.1\r\n", "2.3.1"},
        {"with Unicode blanks", "\u00a0 2.3.1\u2003\n", "2.3.1"},
        {"missing", std::nullopt, ""},
        {"not UTF-8", "2.3\xff", ""},
        {"empty", "", ""},
    };
    for (const auto& test_case : cases) {
        fs::remove(plugins() / "saltychat.version");
        if (test_case.marker) write_file(plugins() / "saltychat.version", *test_case.marker);
        EXPECT_EQ(detect_saltychat().version, test_case.expected) << test_case.what;
    }
    fs::remove(plugins() / "saltychat.version");
    // A directory at the marker's path cannot be read as a file, yet the library still makes it an
    // install with an empty version.
    fs::create_directories(plugins() / "saltychat.version");  // there, but not readable as a file
    EXPECT_EQ(detect_saltychat(), (InstallStatus{true, "", plugins() / "saltychat_win64.dll"}));
}

TEST_F(VoiceMachine, AVersionMarkerWithoutALibraryIsNotAnInstall)
{
    write_file(plugins() / "saltychat.version", "2.3.1");
    // Only the library names above count; a file with another extension plus a marker gives the
    // default status.
    write_file(plugins() / "saltychat_win64.so", "not it");
    EXPECT_EQ(detect_saltychat(), InstallStatus{});
}

}  // namespace
}  // namespace kestrove

/*
 * Table-drives find_redm_exe through the places it searches and checks which executable, if any,
 * it returns. Each LookupCase names files to create under the fixture root, registry entries built
 * from the fixture, an optional text for redm_path.txt, and the expected result relative to the
 * root. The loop clears every folder the rows touch and recreates the local data folder before
 * applying a row, so one row's files cannot satisfy another. Two more tests check how
 * redm_dir_from_registry trims the last-run value and that a saved path that is not UTF-8 is
 * passed over.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/redm.h"
#include "game_fixture.h"
#include "text/unicode.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;
using testing::classes_link_key;
using testing::redm_key;
using testing::RegistryEntry;
using testing::touch;
using testing::user_link_key;
using testing::write_file;

// Adds at, which joins a relative name to the fixture root as text, because registry values and
// saved paths are strings.
class RedmLookup : public testing::RedmMachine {
public:
    // Joining keeps any trailing separators in the name, such as the backslash in
    // "RedM/RedM.app\\", which the last-run rows depend on.
    std::string at(std::string_view name) const { return (root() / name).string(); }
};

struct LookupCase {
    const char* behaviour;
    std::vector<const char*> files;                                   // made under the root
    // A function of the fixture, because the entries must embed the per-test root, which is only
    // known at run time.
    std::function<std::vector<RegistryEntry>(const RedmLookup&)> registry;
    // An empty optional writes no redm_path.txt at all, which is not the same as writing an empty
    // text.
    std::optional<std::string> saved;                                 // redm_path.txt, "{}" is the root
    // An empty optional means find_redm_exe must return nullopt.
    std::optional<const char*> found;                                 // under the root
};

TEST_F(RedmLookup, TriesEveryPlaceInOrder)
{
    using Entries = std::vector<RegistryEntry>;
    // No registry entries, so only the saved path and the data folder can produce a result.
    auto none = [](const RedmLookup&) { return Entries{}; };
    // Builds a Last Run Location value under redm_key naming a folder under the root; the rows
    // show its parent is tried before the folder itself.
    auto last_run = [](const char* dir) {
        return [dir](const RedmLookup& t) { return Entries{{redm_key, "Last Run Location", t.at(dir)}}; };
    };
    // Stores a command line under user_link_key with an empty value name; "{}" in the command
    // becomes the root.
    auto user_link = [](const char* command) {
        return [command](const RedmLookup& t) { return Entries{{user_link_key, "", testing::expand_root(command, t.root())}}; };
    };
    // The rows also fix the order: a saved path beats the data folder even when both hold an
    // executable, and a last-run folder that does not exist yields nullopt although its parent
    // holds RedM.exe.
    const LookupCase cases[] = {
        {"nothing anywhere finds nothing", {}, none, std::nullopt, std::nullopt},
        {"the saved path with a line end is found", {"games/RedM.exe", "local/RedM/RedM.exe"}, none,
         "  {}/games/RedM.exe\r\n", "games/RedM.exe"},
        {"the saved path is taken without a check of its name", {"games/other.bin"}, none, "{}/games/other.bin",
         "games/other.bin"},
        {"a saved path that no longer exists is skipped", {"local/RedM/RedM.exe"}, none, "{}/gone/RedM.exe",
         "local/RedM/RedM.exe"},
        {"a saved path naming a folder is skipped", {"games/RedM.exe/keep", "local/RedM/RedM.exe"}, none,
         "{}/games/RedM.exe", "local/RedM/RedM.exe"},
        {"the parent of the last run folder comes first", {"RedM/RedM.exe", "RedM/RedM.app/RedM.exe"},
         last_run("RedM/RedM.app\\"), std::nullopt, "RedM/RedM.exe"},
        {"a trailing slash does not make the last run folder its own parent",
         {"RedM/RedM.exe", "RedM/RedM.app/RedM.exe"}, last_run("RedM/RedM.app/"), std::nullopt, "RedM/RedM.exe"},
        {"nor do slashes and backslashes mixed", {"RedM/RedM.exe", "RedM/RedM.app/RedM.exe"},
         last_run("RedM/RedM.app/\\//"), std::nullopt, "RedM/RedM.exe"},
        {"then the last run folder itself", {"RedM/RedM.app/RedM.exe"}, last_run("RedM/RedM.app"), std::nullopt,
         "RedM/RedM.app/RedM.exe"},
        {"a last run folder that does not exist gives nothing", {"RedM/RedM.exe"}, last_run("RedM/RedM.app"),
         std::nullopt, std::nullopt},
        {"a quoted link command gives the quoted program", {"Program Files/RedM/RedM.exe"},
         user_link("\"{}/Program Files/RedM/RedM.exe\" \"%1\""), std::nullopt, "Program Files/RedM/RedM.exe"},
        {"a quote without its partner runs to the end", {"Program Files/RedM/RedM.exe"},
         user_link("  \"{}/Program Files/RedM/RedM.exe"), std::nullopt, "Program Files/RedM/RedM.exe"},
        {"an unquoted link command gives its first word", {"RedM/RedM.exe"}, user_link("{}/RedM/RedM.exe %1"),
         std::nullopt, "RedM/RedM.exe"},
        {"any Unicode blank ends the first word", {"RedM/RedM.exe"}, user_link("{}/RedM/RedM.exe\u3000%1"),
         std::nullopt, "RedM/RedM.exe"},
        {"an unquoted program with blanks is cut at the first blank", {"Program Files/RedM/RedM.exe"},
         user_link("{}/Program Files/RedM/RedM.exe %1"), std::nullopt, std::nullopt},
        {"a missing user link program falls back to the classes root",
         {"classes/RedM.exe"},
         [](const RedmLookup& t) {
             // The user link points at a missing file, so the expected result can only come from
             // classes_link_key; a link is taken only if its program exists.
             return Entries{{user_link_key, "", testing::expand_root("\"{}/missing/RedM.exe\" \"%1\"", t.root())},
                            {classes_link_key, "", testing::expand_root("\"{}/classes/RedM.exe\" \"%1\"", t.root())}};
         },
         std::nullopt, "classes/RedM.exe"},
        {"a value that is not text counts as absent", {"RedM/RedM.exe"},
         [](const RedmLookup&) { return Entries{{redm_key, "Last Run Location", "dword:00000001", true}}; },
         std::nullopt, std::nullopt},
        {"an expandable text is taken as stored", {"RedM/RedM.exe", "RedM/RedM.app/keep"},
         [](const RedmLookup& t) {
             // The folder is stored as an expandable string in UTF-16 with a terminating NUL,
             // given as hex; the expected parent RedM/RedM.exe shows the text is used without
             // expanding anything.
             const std::string hex =
                 "hex(2):" + testing::RegistryFixture::hex_utf16(utf8_to_utf16(t.at("RedM/RedM.app") + '\0'));
             return Entries{{redm_key, "Last Run Location", hex, true}};
         },
         std::nullopt, "RedM/RedM.exe"},
        {"RedM in its data folder comes last", {"local/RedM/RedM.exe"}, none, std::nullopt, "local/RedM/RedM.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // These removals cover every folder any row creates, so a file left by an earlier row
        // cannot be found in a later one.
        fs::remove_all(root() / "RedM");
        fs::remove_all(root() / "games");
        fs::remove_all(root() / "Program Files");
        fs::remove_all(root() / "classes");
        fs::remove_all(local());
        // Recreated empty so the data-folder search finds a folder with no executable unless the
        // row adds one.
        fs::create_directories(local());
        for (const char* file : c.files) touch(root() / file);
        set_registry(c.registry(*this));
        if (c.saved) write_file(app() / "redm_path.txt", testing::expand_root(*c.saved, root()));
        const auto found = find_redm_exe();
        // Expected paths are compared as root() joined with the relative name, so the lookup's
        // result must match that form exactly.
        if (c.found)
            EXPECT_EQ(found, root() / *c.found);
        else
            EXPECT_EQ(found, std::nullopt);
    }
}

TEST_F(RedmLookup, LastRunLocationIsTrimmedOfBlanksAndTrailingBackslashes)
{
    fs::create_directories(root() / "RedM" / "RedM.app");
    // A no-break space and a tab lead, and two backslashes, a space and an ideographic space
    // trail; all must be removed to leave the bare folder.
    set_registry({{redm_key, "Last Run Location", "\u00A0\t" + at("RedM/RedM.app") + "\\\\ \u3000"}});
    EXPECT_EQ(redm_dir_from_registry(), root() / "RedM" / "RedM.app");
}

TEST_F(RedmLookup, SavedPathThatIsNotUtf8IsSkipped)
{
    touch(redm_data() / "RedM.exe");
    // Bytes 0xFF and 0xFE cannot occur in UTF-8, so the saved path is rejected and the data
    // folder's executable is returned instead.
    write_file(app() / "redm_path.txt", "\xFF\xFE" + at("x"));
    EXPECT_EQ(find_redm_exe(), redm_data() / "RedM.exe");
}

}  // namespace
}  // namespace kestrove

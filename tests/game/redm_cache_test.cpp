/*
 * Tests clean_redm_cache and redm_cache_candidates on a temporary LOCALAPPDATA. A summary holds
 * the entries removed, the entries already absent and whether the DLSS library was kept, in the
 * same order as the log's summary line. The cases cover counting per entry, the letter case of
 * prefixes, symbolic links inside folders and in place of them, failed removals, several data
 * folders at once, and each folder being found only once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cache_tree.h"
#include "game/redm_cache.h"
#include "game_fixture.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;
using testing::fill_data_folder;
using testing::kept_files;
using testing::redm_key;
using testing::touch;
using testing::tree_listing;
using testing::write_file;

constexpr const char* no_folder_text =
    "Pasta de dados do RedM não encontrada. O RedM está instalado neste computador?";

class RedmCache : public testing::RedmMachine {
public:
    fs::path app_data() const { return redm_data() / "RedM.app" / "data"; }
    fs::path application_data() const { return redm_data() / "RedM Application Data" / "data"; }
    // Replaces the whole registry export with only the Last Run Location value.
    void set_last_run(const fs::path& dir) { set_registry({{redm_key, "Last Run Location", dir.string()}}); }

    // A failed clean is reported as a non-fatal failure showing the error; the zeroed summary lets
    // the caller's comparison still run.
    CacheCleanSummary clean()
    {
        auto result = clean_redm_cache();
        EXPECT_TRUE(result.has_value()) << result.error();
        return result.value_or(CacheCleanSummary{});
    }

    // The leading space and trailing newline make the message match a whole log line after its
    // prefix.
    bool logged(const std::string& line) const { return log_text().find(" " + line + "\n") != std::string::npos; }
};

TEST_F(RedmCache, FirstRunRemovesSixteenEntriesAndTheSecondFindsThemClean)
{
    open_log();
    fill_data_folder(app_data());
    // The sixteen entries of fill_data_folder are removed; the second clean finds each one absent,
    // so removed plus absent stays sixteen per data folder.
    EXPECT_EQ(clean(), (CacheCleanSummary{16, 0, true}));
    EXPECT_TRUE(logged("Cache do RedM limpo: 16 removido(s), 0 já ausente(s). DLSS preservado: true."));
    for (const auto& kept : kept_files(app_data())) EXPECT_TRUE(fs::exists(kept)) << kept;
    // The emptied cache and subprocess folders stay, along with the kept files and their folders.
    EXPECT_EQ(tree_listing(app_data()),
              (std::vector<std::string>{"d cache", "d cache/game", "d cache/subprocess", "d citizen",
                                        "f cache/Executable_upper", "f cache/game/cache_y.dat",
                                        "f cache/subprocess/nvngx_dlss.dll", "f cache/subprocess/redm_lower.dmp",
                                        "f citizen/game.rpf"}));

    EXPECT_EQ(clean(), (CacheCleanSummary{0, 16, true}));
    EXPECT_TRUE(logged("Cache do RedM limpo: 0 removido(s), 16 já ausente(s). DLSS preservado: true."));
}

// One folder layout: how to build it, the summary expected, and the paths that must survive.
struct FolderCase {
    const char* behaviour;
    std::function<void(const fs::path& data)> make;
    CacheCleanSummary expected;
    std::vector<const char*> kept = {};  // under the data folder
};

TEST_F(RedmCache, CountsEachEntryOnceAsRemovedOrAbsent)
{
    // Removed plus absent is sixteen unless several files match one prefix entry. Five executable_
    // files give 5 + 15 = 20. In the letter-case case only RedM_1 and RedM_2 match, giving 2 + 15,
    // while Executable_1 and redm_1 must stay.
    const FolderCase cases[] = {
        {"an empty data folder", [](const fs::path& data) { fs::create_directories(data); }, {0, 16, false}},
        {"no cache folder: only the folders beside it are removed",
         [](const fs::path& data) {
             for (const char* name : {"ipfs", "nui-storage", "server-cache", "server-cache-priv"})
                 touch(data / name / "x");
         },
         {4, 12, false}},
        {"five executable_ files count five",
         [](const fs::path& data) {
             for (const char* name : {"executable_1", "executable_2", "executable_3", "executable_4", "executable_"})
                 touch(data / "cache" / name);
         },
         {5, 15, false}},
        {"a folder named executable_ is left alone and counts absent",
         [](const fs::path& data) { touch(data / "cache" / "executable_dir" / "inside"); }, {0, 16, false}},
        {"the prefixes count letter case",
         [](const fs::path& data) {
             touch(data / "cache" / "Executable_1");
             touch(data / "cache" / "subprocess" / "redm_1");
             touch(data / "cache" / "subprocess" / "RedM_1");
             touch(data / "cache" / "subprocess" / "RedM_2");
         },
         {2, 15, false},
         {"cache/Executable_1", "cache/subprocess/redm_1"}},
        {"the DLSS library alone is kept and reported",
         [](const fs::path& data) { touch(data / "cache" / "subprocess" / "nvngx_dlss.dll"); }, {0, 16, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // Each case starts with no RedM folder at all, since app_data lies under it.
        fs::remove_all(redm_data());
        c.make(app_data());
        EXPECT_EQ(clean(), c.expected);
        for (const char* kept : c.kept) EXPECT_TRUE(fs::exists(app_data() / kept)) << kept;
    }
}

TEST_F(RedmCache, LinksAreRemovedAsLinksAndWhatTheyPointToSurvives)
{
    const fs::path outside = root() / "outside";
    // These targets lie outside the data folder, and some are named like entries the clean
    // removes, so a clean that followed a link would reach them.
    for (const char* file : {"folder/a", "folder/sub/b", "file.txt", "cache/browser/c", "cache/subprocess/RedM_x",
                             "cache/executable_y", "cache/subprocess/debug"})
        write_file(outside / file, "precious");
    const auto before = tree_listing(outside);

    const fs::path data = app_data();
    fs::create_directories(data / "cache" / "db");
    fs::create_directories(data / "server-cache" / "nested");
    fs::create_directories(data / "cache" / "subprocess");
    fs::create_directory_symlink(outside / "folder", data / "cache" / "browser");
    fs::create_directory_symlink(outside / "folder", data / "cache" / "db" / "link");
    fs::create_directory_symlink(outside / "folder", data / "server-cache" / "nested" / "link");
    fs::create_symlink(outside / "file.txt", data / "server-cache" / "file_link");
    fs::create_symlink(outside / "file.txt", data / "caches.xml");
    fs::create_symlink(outside / "file.txt", data / "cache" / "executable_link");
    fs::create_symlink(outside / "file.txt", data / "cache" / "subprocess" / "RedM_link");
    // Five links stand in place of entries, and three sit inside folders that are removed.
    fs::create_directory_symlink(outside / "folder", data / "ipfs");

    // caches.xml, browser, db, server-cache, ipfs, both prefixes
    EXPECT_EQ(clean(), (CacheCleanSummary{7, 9, false}));
    // An unchanged outside tree shows that no removal went through a link.
    EXPECT_EQ(tree_listing(outside), before);
    // Only the cache and subprocess folders are left, and both are empty.
    EXPECT_EQ(tree_listing(data), (std::vector<std::string>{"d cache", "d cache/subprocess"}));
}

// A player who moved RedM's cache to another disk leaves a link in its place:
// the named entries are removed there, the link stays, and the trees removed
// still never lead anywhere through a link inside them.
TEST_F(RedmCache, ALinkedCacheFolderIsCleanedThroughItsLink)
{
    struct Case {
        const char* linked;  // under the data folder
    };
    // Either the whole cache folder or only its subprocess folder is a link into the moved data
    // folder.
    const Case cases[] = {{"cache"}, {"cache/subprocess"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linked);
        fs::remove_all(root() / "moved");
        fs::remove_all(redm_data());
        const fs::path moved = root() / "moved" / "data";
        fill_data_folder(moved);
        const fs::path precious = root() / "moved" / "precious";
        write_file(precious / "keep.txt", "precious");
        // These links sit inside the moved tree: one in a folder that is removed, and one named
        // with the RedM_ prefix. precious must survive both.
        fs::create_directory_symlink(precious, moved / "cache" / "db" / "link");
        fs::create_directory_symlink(precious, moved / "cache" / "subprocess" / "RedM_folder_link");

        // For cache/subprocess this makes a real cache folder in app_data, which then holds the
        // link.
        fs::create_directories(app_data() / fs::path(c.linked).parent_path());
        fs::create_directory_symlink(moved / c.linked, app_data() / c.linked);
        const auto outside_before = tree_listing(moved / c.linked);

        // The extra RedM_ link adds one entry beyond sixteen. For cache, eleven regular cache
        // entries plus the link give 12 + 5 = 17; for subprocess, 3 + 14 = 17.
        const CacheCleanSummary summary = clean();
        // The link in app_data is not removed; only the entries found through it are.
        EXPECT_TRUE(fs::is_symlink(app_data() / c.linked));
        EXPECT_EQ(tree_listing(precious), std::vector<std::string>{"f keep.txt"});
        if (std::string_view(c.linked) == "cache") {
            // The cache folder's entries removed (the link named RedM_ as a
            // link, beside the dump); the data folder's own five absent.
            EXPECT_EQ(summary, (CacheCleanSummary{12, 5, true}));
            EXPECT_EQ(tree_listing(moved / "cache"),
                      (std::vector<std::string>{"d game", "d subprocess", "f Executable_upper", "f game/cache_y.dat",
                                                "f subprocess/nvngx_dlss.dll", "f subprocess/redm_lower.dmp"}));
        } else {
            // Both RedM_ entries and debug through the link; the cache
            // folder's other entries absent, the data folder's five too.
            EXPECT_EQ(summary, (CacheCleanSummary{3, 14, true}));
            EXPECT_EQ(tree_listing(moved / "cache" / "subprocess"),
                      (std::vector<std::string>{"f nvngx_dlss.dll", "f redm_lower.dmp"}));
        }
        // Nothing beside the linked folder was touched.
        for (const char* name : {"caches.xml", "ipfs/stored/item", "server-cache/stored/item", "citizen/game.rpf"})
            EXPECT_TRUE(fs::exists(moved / name)) << name;
        // The tree behind the link has changed, so the clean did reach through it.
        EXPECT_NE(tree_listing(moved / c.linked), outside_before);
    }
}

TEST_F(RedmCache, AFailedDeletionIsLoggedAndPassedOver)
{
    open_log();
    fill_data_folder(app_data());
    // caches.xml becomes a folder and server-cache becomes a file, so each removal meets the other
    // kind of entry and fails.
    fs::remove(app_data() / "caches.xml");
    fs::create_directories(app_data() / "caches.xml" / "inside");
    fs::remove_all(app_data() / "server-cache");
    touch(app_data() / "server-cache");
    // The two failed entries count as neither removed nor absent, so the summary is 14 + 0 of
    // sixteen.
    EXPECT_EQ(clean(), (CacheCleanSummary{14, 0, true}));
    // The reason is the operating system's message followed by its error number.
    EXPECT_TRUE(logged("Falha ao remover " + (app_data() / "caches.xml").string() + ": Is a directory (os error 21)"));
    EXPECT_TRUE(logged("Falha ao remover " + (app_data() / "server-cache").string() + ": Not a directory (os error 20)"));
    EXPECT_TRUE(fs::exists(app_data() / "caches.xml" / "inside"));
    EXPECT_TRUE(logged("Cache do RedM limpo: 14 removido(s), 0 já ausente(s). DLSS preservado: true."));
}

TEST_F(RedmCache, CleansEveryDataFolderThatExistsAndAddsUp)
{
    const fs::path game = root() / "Games" / "RedM";
    touch(game / "RedM.exe");
    // redm_path.txt in the app folder names an executable, and that executable's folder supplies
    // two more data folders.
    write_file(app() / "redm_path.txt", (game / "RedM.exe").string());
    const fs::path last_run = root() / "LastRun";
    set_last_run(last_run);
    for (const fs::path& data : {app_data(), application_data(), last_run / "data", game / "RedM.app" / "data",
                                 game / "RedM Application Data" / "data"})
        fill_data_folder(data);
    fs::remove(application_data() / "cache" / "subprocess" / "nvngx_dlss.dll");
    // Five data folders of sixteen entries each give 80. The summary still reports the DLSS
    // library as kept, even though one folder lacks it.
    EXPECT_EQ(clean(), (CacheCleanSummary{80, 0, true}));
}

TEST_F(RedmCache, ListsEachCandidateFolderOnce)
{
    struct Case {
        const char* behaviour;
        std::function<void(RedmCache&)> make;
        std::vector<fs::path> expected;
    };
    const fs::path game = root() / "Games";
    // The expected order is the two folders under RedM's own folder, then the Last Run folder,
    // then those beside an executable. The first two are listed even when they were never created.
    const Case cases[] = {
        {"only RedM's own data folder", [](RedmCache&) {}, {app_data(), application_data()}},
        {"the registry naming RedM.app in the data folder adds nothing",
         [this](RedmCache& t) {
             fs::create_directories(app_data());
             // A trailing backslash on the registry path still names the same folder, so that
             // folder is not listed again.
             t.set_registry({{redm_key, "Last Run Location", (redm_data() / "RedM.app").string() + "\\"}});
         },
         {app_data(), application_data()}},
        {"RedM in its data folder adds nothing",
         [this](RedmCache&) { touch(redm_data() / "RedM.exe"); }, {app_data(), application_data()}},
        {"the registry and an executable elsewhere add their folders",
         [&](RedmCache& t) {
             fs::create_directories(game / "LastRun");
             t.set_last_run(game / "LastRun");
             touch(game / "RedM.exe");
         },
         {app_data(), application_data(), game / "LastRun" / "data", game / "RedM.app" / "data",
          game / "RedM Application Data" / "data"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        fs::remove_all(redm_data());
        fs::remove_all(game);
        // Clears the registry left by an earlier case.
        set_registry({});
        c.make(*this);
        // Compared as an ordered vector, so a duplicate or a reordering fails the test.
        EXPECT_EQ(redm_cache_candidates(), c.expected);
    }
}

TEST_F(RedmCache, RedmLivingInItsDataFolderIsCleanedOnce)
{
    // Three routes lead to one data folder; 16 removals, not 32 or 48, show that it is cleaned
    // only once.
    touch(redm_data() / "RedM.exe");
    set_last_run(redm_data() / "RedM.app");
    fill_data_folder(app_data());
    EXPECT_EQ(clean(), (CacheCleanSummary{16, 0, true}));
    EXPECT_EQ(clean(), (CacheCleanSummary{0, 16, true}));
}

TEST_F(RedmCache, OneFolderReachedThroughALinkIsCleanedOnce)
{
    fill_data_folder(app_data());
    // alias is a link to RedM.app, so Last Run Location reaches app_data a second way; 16
    // removals, not 32, show it is cleaned once.
    fs::create_directory_symlink(redm_data() / "RedM.app", root() / "alias");
    set_last_run(root() / "alias");
    EXPECT_EQ(clean(), (CacheCleanSummary{16, 0, true}));
}

TEST_F(RedmCache, WithoutAnyDataFolderFailsAndLogsNothing)
{
    open_log();
    // A file stands where the data folder should be, and no other candidate exists, so the clean
    // fails.
    touch(redm_data() / "RedM.app" / "data");  // a file, not a folder
    const auto result = clean_redm_cache();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), no_folder_text);
    // The failure is reported without writing any summary line to the log.
    EXPECT_EQ(log_text().find("Cache"), std::string::npos);
}

}  // namespace
}  // namespace kestrove

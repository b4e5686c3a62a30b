/*
 * Builds the data folders that the cache-clean tests work on, and lists folder trees so they can
 * be compared before and after a clean. fill_data_folder writes the entries to be removed and then
 * the files of kept_files. cleaned_listing and file_listing put paths in the form tree_listing
 * gives, so results compare as sorted string vectors.
 */
#include "cache_tree.h"

#include <algorithm>

#include "game_fixture.h"

namespace kestrove::testing {
namespace fs = std::filesystem;

// The entries written add up to sixteen: caches.xml, six cache folders, three cache files, two
// subprocess entries and four folders beside cache.
void fill_data_folder(const fs::path& data)
{
    const fs::path cache = data / "cache";
    write_file(data / "caches.xml", "<caches/>");
    for (const char* name : {"browser", "db", "ipfs_data", "priv", "servers", "unconfirmed"}) {
        write_file(cache / name / "entry.bin", "x");
        write_file(cache / name / "nested" / "deeper" / "entry.bin", "y");
    }
    write_file(cache / "launcher_skip_mtl2", "1");
    write_file(cache / "crashometry", "2");
    write_file(cache / "executable_1a2b", "3");
    write_file(cache / "subprocess" / "RedM_GTAProcess.dmp", "4");
    write_file(cache / "subprocess" / "debug", "5");
    write_file(cache / "subprocess" / "nvngx_dlss.dll", "dlss");
    for (const char* name : {"ipfs", "nui-storage", "server-cache", "server-cache-priv"})
        write_file(data / name / "stored" / "item", "z");
    // Written last, so the DLSS library's earlier content is replaced by "keep", like every other
    // kept file.
    for (const auto& kept : kept_files(data)) write_file(kept, "keep");
}

std::vector<fs::path> kept_files(const fs::path& data)
{
    return {data / "citizen" / "game.rpf", data / "cache" / "game" / "cache_y.dat",
            data / "cache" / "subprocess" / "nvngx_dlss.dll", data / "cache" / "subprocess" / "redm_lower.dmp",
            data / "cache" / "Executable_upper"};
}

std::vector<std::string> cleaned_listing(const fs::path& data)
{
    std::vector<std::string> kept;
    for (const fs::path& file : kept_files(data)) kept.push_back("f " + fs::relative(file, data).string());
    std::ranges::sort(kept);
    return kept;
}

std::vector<std::string> file_listing(const fs::path& folder)
{
    std::vector<std::string> files;
    for (std::string& entry : tree_listing(folder))
        if (entry.starts_with("f ")) files.push_back(std::move(entry));
    return files;
}

std::vector<std::string> tree_listing(const fs::path& folder)
{
    std::vector<std::string> listing;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = fs::relative(it->path(), folder).string();
        // The link test comes first because is_directory follows a link. The iterator's default
        // options also never enter directory links, so a link shows as one line with its target.
        if (it->is_symlink())
            listing.push_back("l " + name + " -> " + fs::read_symlink(it->path()).string());
        else if (it->is_directory())
            listing.push_back("d " + name);
        else
            listing.push_back("f " + name);
    }
    std::ranges::sort(listing);
    return listing;
}

}  // namespace kestrove::testing

/*
 * Empties RedM's cache in every data folder it may use. redm_cache_candidates builds the possible
 * data folders from RedM's data directory, the registry's last-run folder and the executable's
 * folder, dropping repeated paths. clean_redm_cache opens each one, skips a folder already cleaned
 * under another path by comparing folder identities, and hands the rest to clean_redm_data_dir.
 * That function walks a fixed list of names through a Cleaner, which records each name as removed
 * or absent in one shared CacheCleanSummary and logs removals that fail.
 */
#include "game/redm_cache.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "game/redm.h"
#include "installer/process_control.h"
#include "log/log.h"
#include "platform/dir_handle.h"
#include "records/paths.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;
using platform::DirHandle;
using platform::EntryKind;

// Equal component by component; a trailing separator (an empty last
// component) does not count.
bool same_path(const fs::path& a, const fs::path& b)
{
    // Skips empty components, which a trailing separator produces, so a/b/ equals a/b; names are
    // compared byte for byte, so letter case still counts.
    auto next = [](fs::path::iterator& it, const fs::path::iterator& end) {
        while (it != end && it->empty()) ++it;
    };
    auto ia = a.begin(), ib = b.begin();
    for (;;) {
        next(ia, a.end());
        next(ib, b.end());
        // Equal only when both paths run out together; a/b against a/b/c is unequal.
        if (ia == a.end() || ib == b.end()) return ia == a.end() && ib == b.end();
        if (ia->native() != ib->native()) return false;
        ++ia;
        ++ib;
    }
}

// A folder of the data tree reached by its path (through a link too: RedM's
// cache may live on another disk): its handle, or none when it is missing or
// cannot be opened. Only the named entries in it are removed, and those
// removals never follow a link.
struct Folder {
    // Empty when the folder is missing or cannot be opened; every name in it is then counted as
    // absent.
    std::optional<DirHandle> handle;
    // Used only to name entries in failure logs; removals go through the handle.
    fs::path path;

    // A child of a folder with no handle has none either, so a missing cache folder also leaves
    // subprocess without one, while its path is still built for logs.
    Folder child(std::string_view name) const
    {
        Folder sub{std::nullopt, path / name};
        if (handle)
            if (auto opened = handle->open_child(name)) sub.handle = std::move(*opened);
        return sub;
    }
};

class Cleaner {
public:
    explicit Cleaner(CacheCleanSummary& summary) : summary_(summary) {}

    void remove_file_counted(const Folder& folder, std::string_view name)
    {
        remove_counted(folder, name, [&] { return folder.handle->remove_file(name); });
    }

    void remove_dir_counted(const Folder& folder, std::string_view name)
    {
        remove_counted(folder, name, [&] { return folder.handle->remove_tree(name); });
    }

    void remove_files_with_prefix(const Folder& folder, std::string_view prefix)
    {
        // A folder with no handle is handled like one that cannot be listed.
        auto entries = folder.handle ? folder.handle->list() : std::unexpected(std::string());
        if (!entries) {
            ++summary_.absent;
            return;
        }
        bool any = false;
        for (const auto& entry : *entries) {
            if (!entry.name.starts_with(prefix)) continue;
            // Folders and other kinds are left alone even when the name matches.
            if (entry.kind != EntryKind::file && entry.kind != EntryKind::link) continue;
            any = true;
            if (auto removed = folder.handle->remove_file(entry.name))
                ++summary_.removed;
            else
                log_failure(folder.path / entry.name, removed.error());
        }
        // Each call adds at most one to absent, however many entries it checks, but one to removed
        // per file deleted; a failed removal still counts as found, so it adds to neither.
        if (!any) ++summary_.absent;
    }

private:
    template <class Remove>
    void remove_counted(const Folder& folder, std::string_view name, Remove remove)
    {
        // An existing entry is attempted once: success adds one to removed, and failure is only
        // logged, never counted as absent.
        if (!folder.handle || folder.handle->kind_of(name) == EntryKind::missing) {
            ++summary_.absent;
            return;
        }
        if (auto removed = remove())
            ++summary_.removed;
        else
            log_failure(folder.path / name, removed.error());
    }

    static void log_failure(const fs::path& path, const std::string& error)
    {
        log_line("Falha ao remover " + path.string() + ": " + error);
    }

    CacheCleanSummary& summary_;
};

void clean_redm_data_dir(const Folder& data, CacheCleanSummary& summary)
{
    Cleaner cleaner(summary);
    // Opening cache and subprocess once lets every step below share the same handles.
    const Folder cache = data.child("cache");
    const Folder subprocess = cache.child("subprocess");

    cleaner.remove_file_counted(data, "caches.xml");
    for (std::string_view name : {"browser", "db", "ipfs_data", "priv", "servers", "unconfirmed"})
        cleaner.remove_dir_counted(cache, name);
    cleaner.remove_file_counted(cache, "launcher_skip_mtl2");
    cleaner.remove_file_counted(cache, "crashometry");
    cleaner.remove_files_with_prefix(cache, "executable_");
    cleaner.remove_files_with_prefix(subprocess, "RedM_");
    cleaner.remove_file_counted(subprocess, "debug");
    // RedM ships its DLSS library in the cache folder; deleting it breaks DLSS.
    if (subprocess.handle && subprocess.handle->kind_of("nvngx_dlss.dll") != EntryKind::missing)
        summary.dlss_preserved = true;
    for (std::string_view name : {"ipfs", "nui-storage", "server-cache", "server-cache-priv"})
        cleaner.remove_dir_counted(data, name);
}

}  // namespace

std::vector<fs::path> redm_cache_candidates()
{
    const fs::path local = redm_data_dir();
    std::vector<fs::path> candidates = {local / "RedM.app" / "data", local / "RedM Application Data" / "data"};
    if (auto dir = redm_dir_from_registry()) candidates.push_back(*dir / "data");
    if (auto exe = find_redm_exe(); exe && exe->has_parent_path()) {
        const fs::path folder = exe->parent_path();
        candidates.push_back(folder / "RedM.app" / "data");
        candidates.push_back(folder / "RedM Application Data" / "data");
    }
    // Keeps the first of each group of equal paths, so the order above is the cleaning order;
    // there are at most five candidates to compare.
    std::vector<fs::path> unique;
    for (auto& candidate : candidates)
        if (std::ranges::none_of(unique, [&](const fs::path& kept) { return same_path(kept, candidate); }))
            unique.push_back(std::move(candidate));
    return unique;
}

std::expected<CacheCleanSummary, std::string> clean_redm_cache()
{
    // Checked before anything is opened, so while the game runs every folder is left untouched.
    if (is_process_running("redm") || any_process_starts_with("redm_")) return std::unexpected("Feche o RedM antes de limpar o cache.");

    CacheCleanSummary summary;
    // Two different paths can still reach one folder (a link, or letter case
    // on Windows); that folder is cleaned once.
    std::vector<platform::FolderIdentity> cleaned;
    for (const fs::path& candidate : redm_cache_candidates()) {
        auto opened = DirHandle::open(candidate);
        // Candidates that cannot be opened are skipped silently; the clean fails only when none
        // opens.
        if (!opened) continue;
        const auto identity = opened->identity();
        if (std::ranges::find(cleaned, identity) != cleaned.end()) continue;
        cleaned.push_back(identity);
        clean_redm_data_dir(Folder{std::move(*opened), candidate}, summary);
    }
    if (cleaned.empty())
        return std::unexpected("Pasta de dados do RedM não encontrada. O RedM está instalado neste computador?");

    log_line("Cache do RedM limpo: " + std::to_string(summary.removed) + " removido(s), " +
             std::to_string(summary.absent) + " já ausente(s). DLSS preservado: " +
             (summary.dlss_preserved ? "true" : "false") + ".");
    return summary;
}

}  // namespace kestrove

/*
 * Writes a whole file through a temporary file in the same folder. The folder is opened, the bytes
 * are written and synced into the temporary, and only then is the temporary renamed over the
 * target's name.
 */
#include "platform/replace_file.h"

#include <utility>


namespace kestrove::platform {

std::expected<void, std::string> replace_file(const std::filesystem::path& path, std::string_view bytes,
                                              TempNaming naming)
{
    // A bare file name has no parent path, so its temporary goes into the current folder.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    auto shared = open_folder(folder);
    if (!shared) return std::unexpected(shared.error());

    auto file = TempFile::create(std::move(*shared), 0600, naming);
    if (!file) return std::unexpected(file.error());
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    if (auto written = file->write({data, bytes.size()}); !written) return written;
    if (auto synced = file->sync(); !synced) return synced;
    // The temporary lives in the opened folder, so the rename takes only the target's file name,
    // relative to that folder.
    return file->replace(path.filename().string());
}

}  // namespace kestrove::platform

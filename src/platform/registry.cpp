#include "platform/registry.h"

#include <mutex>

#include "platform/env.h"
#include "platform/file.h"
#include "platform/registry_file.h"
#include "text/unicode.h"

namespace kestrove::platform {
namespace {

// A registry file this large is no export of a few keys; treat it as none.
constexpr std::size_t largest_registry_file = std::size_t{64} << 20;

// The last file parsed, kept while its stamp stays the same: the start-up
// alone opens keys several times, and the file is read again only when it
// has been written (or replaced) since.
struct ParsedRegistry {
    std::mutex mutex;
    std::string name;
    FileStamp stamp;
    std::shared_ptr<const RegistryFile> file;
};

ParsedRegistry& parsed_registry()
{
    static ParsedRegistry* instance = new ParsedRegistry;  // workers may still read while the process ends
    return *instance;
}

std::shared_ptr<const RegistryFile> load_registry()
{
    const auto empty = std::make_shared<const RegistryFile>();
    const auto name = env_var("KESTROVE_REGISTRY_FILE");
    if (!name || name->empty()) return empty;
    const auto stamp = file_stamp(*name);
    if (!stamp) return empty;

    ParsedRegistry& parsed = parsed_registry();
    std::lock_guard lock(parsed.mutex);
    if (parsed.file && parsed.name == *name && parsed.stamp == *stamp) return parsed.file;
    parsed.file.reset();
    auto content = read_regular_file(*name, largest_registry_file);
    if (!content) return empty;
    auto file = std::make_shared<const RegistryFile>(RegistryFile::parse(content->bytes));
    // A file changed within the file system's clock tick could keep its
    // stamp; such a fresh one is parsed again at the next open.
    if (content->settled) {
        parsed.name = *name;
        parsed.stamp = content->stamp;
        parsed.file = file;
    }
    return file;
}

}  // namespace

struct RegistryKey::Data {
    RegistryValues values;
};

RegistryKey::RegistryKey(std::shared_ptr<const Data> data) : data_(std::move(data)) {}
RegistryKey::RegistryKey(RegistryKey&&) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&&) noexcept = default;
RegistryKey::~RegistryKey() = default;

std::optional<RegistryKey> RegistryKey::open(RegistryHive hive, std::string_view path)
{
    // Every open sees the file as it is now, as the real registry would.
    auto values = load_registry()->key(hive, path);
    if (!values) return std::nullopt;
    return RegistryKey(std::make_shared<const Data>(Data{std::move(*values)}));
}

namespace {

// The named value of a key, names compared without letter case; null when absent.
const RegistryValue* find_value(const RegistryKey::Data* data, std::string_view value_name)
{
    if (!data) return nullptr;
    const auto found = data->values.find(to_lower_full(value_name));
    return found == data->values.end() ? nullptr : &found->second;
}

}  // namespace

std::optional<std::string> RegistryKey::read_text(std::string_view value_name) const
{
    const RegistryValue* value = find_value(data_.get(), value_name);
    return value ? registry_value_text(*value) : std::nullopt;
}

std::optional<std::uint32_t> RegistryKey::read_dword(std::string_view value_name) const
{
    const RegistryValue* value = find_value(data_.get(), value_name);
    return value ? registry_value_dword(*value) : std::nullopt;
}

}  // namespace kestrove::platform

#include "platform/registry.h"


#include "platform/env.h"
#include "platform/file.h"
#include "platform/registry_file.h"
#include "text.h"

namespace kestrove::platform {
namespace {

// A registry file this large is no export of a few keys; treat it as none.
constexpr std::uintmax_t largest_registry_file = 64u << 20;

RegistryFile load_registry()
{
    const auto name = env_var("KESTROVE_REGISTRY_FILE");
    if (!name || name->empty()) return {};
    std::error_code error;
    const auto size = std::filesystem::file_size(*name, error);
    if (error || size > largest_registry_file) return {};
    const auto bytes = read_whole_file(*name);
    if (!bytes) return {};
    return RegistryFile::parse(*bytes);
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
    // Read anew on every open, as the real registry would reflect changes.
    auto values = load_registry().key(hive, path);
    if (!values) return std::nullopt;
    return RegistryKey(std::make_shared<const Data>(Data{std::move(*values)}));
}

std::optional<std::string> RegistryKey::read_text(std::string_view value_name) const
{
    if (!data_) return std::nullopt;
    const auto found = data_->values.find(to_lower_full(value_name));
    if (found == data_->values.end()) return std::nullopt;
    return registry_value_text(found->second);
}

}  // namespace kestrove::platform

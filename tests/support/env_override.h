// Sets or unsets environment variables for one test and restores them after.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace kestrove::testing {

class EnvOverride {
public:
    EnvOverride() = default;
    ~EnvOverride();
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

    EnvOverride& set(const std::string& name, const std::string& value);
    EnvOverride& unset(const std::string& name);

private:
    void remember(const std::string& name);
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace kestrove::testing

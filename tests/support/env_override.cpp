/*
 * Saves each variable's value the first time set or unset touches it, and puts every saved one
 * back, or removes it again, when the override goes.
 */
#include "env_override.h"

#include <cstdlib>

namespace kestrove::testing {

EnvOverride::~EnvOverride()
{
    for (const auto& [name, value] : saved_) {
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
}

void EnvOverride::remember(const std::string& name)
{
    // Only the first value is kept, so setting a name twice still restores what it held before the
    // test.
    if (saved_.contains(name)) return;
    const char* value = std::getenv(name.c_str());
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
}

EnvOverride& EnvOverride::set(const std::string& name, const std::string& value)
{
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
    return *this;
}

EnvOverride& EnvOverride::unset(const std::string& name)
{
    remember(name);
    ::unsetenv(name.c_str());
    return *this;
}

}  // namespace kestrove::testing

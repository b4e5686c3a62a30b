// The configuration as one line per field, so a probe process can hand it
// to the test that started it.
#pragma once

#include <string>

#include "records/config.h"

namespace kestrove::testing {

inline std::string config_text(const LauncherConfig& config)
{
    std::string out;
    const auto add = [&](const char* key, const std::string& value) { out += std::string(key) + "=" + value + "\n"; };
    for (const auto& [name, package] : {std::pair{"teamSpeak", &config.teamSpeak}, {"saltyChat", &config.saltyChat}}) {
        add(name, package->version + " " + package->downloadUrl + " " + package->sha256);
    }
    add("serverAddress", config.serverAddress);
    add("teamSpeakHost", config.teamSpeakHost);
    add("pureMode", std::to_string(config.pureMode));
    add("newsUrl", config.newsUrl);
    add("siteUrl", config.siteUrl);
    add("dashUrl", config.dashUrl);
    add("statsUrl", config.statsUrl);
    add("updateUrl", config.updateUrl);
    return out;
}

}  // namespace kestrove::testing

// A config.json for a copy of the launcher in a test: every address on a
// closed loopback port unless the test names its own package downloads, so
// the jobs fail at once and nothing reaches beyond this machine.
#pragma once

#include <string>

namespace kestrove::testing {

inline std::string loopback_config(const std::string& teamspeak_url = "https://127.0.0.1:9/ts.exe",
                                   const std::string& saltychat_url = "https://127.0.0.1:9/sc.ts3_plugin")
{
    return R"({
  "teamSpeak": {"version": "3.6.2", "downloadUrl": ")" +
           teamspeak_url + R"(", "sha256": "00"},
  "saltyChat": {"version": "3.1.2", "downloadUrl": ")" +
           saltychat_url + R"(", "sha256": "00"},
  "serverAddress": "127.0.0.1:9",
  "teamSpeakHost": "127.0.0.1",
  "pureMode": 0,
  "newsUrl": "https://127.0.0.1:9/news.json",
  "siteUrl": "https://127.0.0.1:9/",
  "dashUrl": "https://127.0.0.1:9/dash",
  "statsUrl": "https://127.0.0.1:9/stats",
  "updateUrl": "https://127.0.0.1:9/version.json"
})";
}

}  // namespace kestrove::testing

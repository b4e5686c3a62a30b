/*
 * Sets up a RedM machine for each test: a temporary root whose local folder is LOCALAPPDATA, and a
 * registry export that each set_registry call rewrites from its entries.
 */
#include "game_fixture.h"

#include <map>

#include "log/log.h"

namespace kestrove::testing {
namespace fs = std::filesystem;

RedmMachine::RedmMachine()
{
    fs::create_directories(local());
    env_.set("LOCALAPPDATA", local().string());
    // Each test starts with an export that holds no keys.
    set_registry({});
}

// Writes one bracketed section per key, in the order each key first appears, and keeps the
// entries' order within a key. An empty name becomes @ and raw data goes in unquoted. For example,
// two values under redm_key give one section with two lines.
void RedmMachine::set_registry(const std::vector<RegistryEntry>& entries)
{
    std::vector<std::string> order;
    std::map<std::string, std::vector<const RegistryEntry*>> keys;
    for (const auto& entry : entries) {
        if (!keys.contains(entry.key)) order.push_back(entry.key);
        keys[entry.key].push_back(&entry);
    }
    std::string body = "\n";
    for (const auto& key : order) {
        body += "[" + key + "]\n";
        for (const RegistryEntry* entry : keys[key]) {
            body += entry->name.empty() ? std::string("@") : RegistryFixture::quoted(entry->name);
            body += "=" + (entry->raw ? entry->data : RegistryFixture::quoted(entry->data)) + "\n";
        }
        body += "\n";
    }
    registry_.write_export(body);
}

void RedmMachine::open_log() { init_log(app()); }

std::string RedmMachine::log_text() const
{
    const fs::path log = app() / "logs" / "launcher.log";
    return fs::exists(log) ? read_file(log) : std::string();
}

std::string expand_root(std::string text, const fs::path& root)
{
    for (std::size_t at; (at = text.find("{}")) != std::string::npos;) text.replace(at, 2, root.string());
    return text;
}

void touch(const fs::path& path) { write_file(path, ""); }

}  // namespace kestrove::testing

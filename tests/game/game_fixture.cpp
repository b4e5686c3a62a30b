#include "game_fixture.h"

#include <fstream>
#include <map>
#include <thread>

#include "log/log.h"
#include "text.h"

namespace kestrove::testing {
namespace fs = std::filesystem;

namespace {

std::string quoted(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

void write_registry_file(const fs::path& path, const std::vector<RegistryEntry>& entries)
{
    std::vector<std::string> order;
    std::map<std::string, std::vector<const RegistryEntry*>> keys;
    for (const auto& entry : entries) {
        if (!keys.contains(entry.key)) order.push_back(entry.key);
        keys[entry.key].push_back(&entry);
    }
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
    for (const auto& key : order) {
        text += "[" + key + "]\r\n";
        for (const RegistryEntry* entry : keys[key]) {
            text += entry->name.empty() ? std::string("@") : quoted(entry->name);
            text += "=" + (entry->raw ? entry->data : quoted(entry->data)) + "\r\n";
        }
        text += "\r\n";
    }
    const std::u16string wide = utf8_to_utf16(text);
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : wide) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    write_file(path, bytes);
}

RedmMachine::RedmMachine()
{
    fs::create_directories(local());
    env_.set("LOCALAPPDATA", local().string());
    env_.set("KESTROVE_REGISTRY_FILE", (root() / "registry.reg").string());
    set_registry({});
}

void RedmMachine::set_registry(const std::vector<RegistryEntry>& entries)
{
    write_registry_file(root() / "registry.reg", entries);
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

void write_script(const fs::path& path, std::string_view body)
{
    write_file(path, "#!/bin/sh\n" + std::string(body));
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace kestrove::testing

// Every record reader over arbitrary bytes: each must end in a record or a
// described fault, never a crash, and the stats.json writer must read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "records/config.h"
#include "records/records.h"
#include "records/stats_format.h"

namespace {

// A fault's place must lie inside the text: " at line L column C" with L
// at most the number of lines and C at most the bytes of the text.
template <class T>
void check_place(const std::expected<T, std::string>& result, std::string_view text)
{
    if (result) return;
    const std::string& message = result.error();
    const std::size_t at = message.rfind(" at line ");
    const std::size_t column = message.rfind(" column ");
    if (at == std::string::npos || column == std::string::npos || column < at) std::abort();
    const unsigned long line = std::strtoul(message.c_str() + at + 9, nullptr, 10);
    const unsigned long bytes = std::strtoul(message.c_str() + column + 8, nullptr, 10);
    std::size_t lines = 1;
    for (char c : text) lines += c == '\n';
    if (line < 1 || line > lines || bytes > text.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_place(kestrove::read_news_feed(text), text);
    check_place(kestrove::read_scoreboard_response(text), text);
    check_place(kestrove::read_server_dynamic(text), text);
    check_place(kestrove::read_version_manifest(text), text);
    check_place(kestrove::read_launcher_config(text), text);

    const auto totals = kestrove::read_scoreboard_totals(text);
    check_place(totals, text);
    if (totals) {
        const auto back = kestrove::read_scoreboard_totals(kestrove::write_stats_json(*totals));
        if (!back || !(*back == *totals)) std::abort();
    }
    return 0;
}

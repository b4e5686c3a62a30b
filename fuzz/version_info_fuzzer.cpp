// Any bytes as a PE file, and as a version block: never a crash, every
// value handed out lies inside its block, and a resource's data is never
// larger than the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "platform/version_info.h"

namespace {

void query_all(std::span<const std::byte> block)
{
    for (std::string_view sub_block :
         {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040904b0\\ProductVersion",
          "\\StringFileInfo\\040904E4\\ProductVersion", "\\StringFileInfo\\040904b0\\FileVersion",
          "\\StringFileInfo\\041604b0\\ProductVersion", "\\StringFileInfo"}) {
        const std::byte* value = nullptr;
        std::uint32_t length = 0;
        if (!kestrove::platform::query_version_value(block, sub_block, value, length)) continue;
        if (value < block.data() || value > block.data() + block.size() || length > block.size()) std::abort();
        // Touch the value's last byte: the sanitizer catches a length past the block.
        if (length > 0) {
            volatile std::byte last = value[length - 1];
            (void)last;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    if (const auto block = kestrove::platform::version_info_from_image(bytes)) query_all(*block);
    for (const std::uint32_t type : {3u, 14u, 16u, 24u}) {
        const auto data = kestrove::platform::resource_from_image(bytes, type, 1);
        if (data && data->size() > size) std::abort();
    }
    query_all(bytes);
    return 0;
}

// Any bytes as a ZIP archive: opening, every entry's local header and
// decompression must end with a value, never a crash, a hang or more
// output than the entry declares. The same bytes also go straight into
// the Deflate64 inflater, which is our own code.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "installer/zip/zip_archive.h"
#include "installer/zip/zip_stream.h"

namespace {

using namespace kestrove::zip;

class DiscardSink final : public Sink {
public:
    bool write(std::span<const std::uint8_t> bytes) override
    {
        total += bytes.size();
        return true;
    }
    std::uint64_t total = 0;
};

constexpr std::uint64_t output_cap = 8 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto source = memory_source(std::vector<std::uint8_t>(data, data + size));
    if (auto archive = Archive::open(source)) {
        for (std::size_t i = 0; i < archive->entries().size() && i < 64; ++i) {
            auto reader = archive->open_entry(i);
            if (!reader) continue;
            const std::uint64_t declared = reader->entry().uncompressed_size;
            auto bytes = reader->read_all(output_cap);
            if (bytes && bytes->size() != declared) __builtin_trap();
        }
    }

    DiscardSink sink;
    CompressedInput input(*source, 0, size);
    CheckedOutput output(sink, output_cap);
    (void)inflate64(input, output);
    if (sink.total > output_cap || sink.total != output.written()) __builtin_trap();
    return 0;
}

// The loop every library decompressor runs in, between the entry's
// compressed input and its checked output.
#pragma once

#include <algorithm>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "installer/zip/zip_errors.h"
#include "installer/zip/zip_stream.h"

namespace kestrove::zip {

inline constexpr std::string_view ends_early = "compressed data ends before its stream does";
inline constexpr std::string_view no_progress = "decompressor makes no progress on its data";

// What one call of a library decompressor did: how much it wrote, and
// whether its stream ended there.
struct Progress {
    std::size_t produced = 0;
    bool stream_end = false;
};
using StepResult = std::expected<Progress, std::string>;

inline std::size_t output_buffer_size(const CheckedOutput& output)
{
    // Small entries need no large buffer; one byte more than declared lets a
    // decompressor show that it has more to give.
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(output.declared_size() + 1, 4096, chunk_size));
}

// Refills the input once the decoder has taken all of it and hands each
// buffer on to the checked output. `step(in, out, input_ended)` decodes from
// the front of `in` into `out` and leaves in `in` what it did not take.
template <class Step>
[[nodiscard]] std::expected<void, std::string> run_decoder(CompressedInput& input, CheckedOutput& output, Step step)
{
    const std::span<std::uint8_t> buffer = scratch_buffer(Scratch::output, output_buffer_size(output));
    std::span<const std::uint8_t> in;
    bool input_ended = false;
    for (;;) {
        if (in.empty() && !input_ended) {
            auto chunk = input.next();
            if (!chunk) return std::unexpected(chunk.error());
            input_ended = chunk->empty();
            in = *chunk;
        }
        const std::size_t offered = in.size();
        StepResult progress = step(in, buffer, input_ended);
        if (!progress) return std::unexpected(std::move(progress.error()));
        if (auto put = output.put(buffer.first(progress->produced)); !put) return put;
        if (progress->stream_end) return {};
        if (progress->produced == 0 && in.size() == offered) {
            // Nothing left to feed it and nothing more came out.
            if (input_ended) return std::unexpected(invalid_archive(ends_early));
            // Called again, a decoder stuck before input it cannot take
            // would spin for ever.
            return std::unexpected(invalid_archive(no_progress));
        }
    }
}

}  // namespace kestrove::zip

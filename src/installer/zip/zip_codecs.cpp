// The library decompressors behind the ZIP reader: zlib (raw Deflate),
// libbz2, liblzma (LZMA with the ZIP header, xz) and libzstd.
#include <algorithm>
#include <bzlib.h>
#include <cstring>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include "installer/zip/run_decoder.h"
#include "installer/zip/zip_errors.h"
#include "installer/zip/zip_stream.h"

namespace kestrove::zip {
namespace {

using Result = std::expected<void, std::string>;
using Bytes = std::span<const std::uint8_t>;

// Copies a stored entry chunk by chunk into the checked output, which counts, checksums and caps
// the bytes; the CRC-32 itself is not compared here.
Result copy_stored(const Entry& entry, CompressedInput& input, CheckedOutput& output)
{
    // Stored data is not transformed, so the two sizes must agree; an entry declaring 10
    // compressed and 12 uncompressed bytes is rejected before any read.
    if (entry.compressed_size != entry.uncompressed_size)
        return std::unexpected(invalid_archive("stored entry with different compressed and uncompressed sizes"));
    for (;;) {
        auto chunk = input.next();
        if (!chunk) return std::unexpected(chunk.error());
        // An empty chunk means every compressed byte was handed out, which ends the copy with
        // success.
        if (chunk->empty()) return {};
        if (auto put = output.put(*chunk); !put) return put;
    }
}

Result inflate_deflate(CompressedInput& input, CheckedOutput& output)
{
    z_stream stream{};
    // A negative window size tells zlib to expect raw Deflate with no zlib header or trailer,
    // using the largest 32 KiB window.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::unexpected(invalid_archive("cannot start Deflate"));
    // Ends the zlib stream on every return, the failures coming out of run_decoder included.
    struct Closer {
        z_stream& stream;
        ~Closer() { inflateEnd(&stream); }
    } closer{stream};

    return run_decoder(input, output, [&](Bytes& in, std::span<std::uint8_t> out, bool) -> StepResult {
        stream.next_in = const_cast<Bytef*>(in.data());
        stream.avail_in = static_cast<uInt>(in.size());
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        // After the call the input span is cut to the bytes zlib left unread, so they are offered
        // again on the next step.
        const int status = inflate(&stream, Z_NO_FLUSH);
        in = in.last(stream.avail_in);
        // Z_BUF_ERROR is not among these: it only means no progress could be made, and the step
        // then reports zero bytes.
        if (status == Z_DATA_ERROR || status == Z_NEED_DICT || status == Z_MEM_ERROR || status == Z_STREAM_ERROR)
            return std::unexpected(invalid_archive(std::string("corrupt Deflate data (") +
                                                   (stream.msg ? stream.msg : "unknown error") + ")"));
        // The step reports how many bytes landed in `out` and whether zlib met the end of the
        // stream; the input-ended flag is not used.
        return Progress{out.size() - stream.avail_out, status == Z_STREAM_END};
    });
}

Result decompress_bzip2(CompressedInput& input, CheckedOutput& output)
{
    bz_stream stream{};
    // Verbosity 0 and small 0: no diagnostics, and the usual decoder rather than the low-memory
    // one.
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) return std::unexpected(invalid_archive("cannot start bzip2"));
    struct Closer {
        bz_stream& stream;
        ~Closer() { BZ2_bzDecompressEnd(&stream); }
    } closer{stream};

    return run_decoder(input, output, [&](Bytes& in, std::span<std::uint8_t> out, bool) -> StepResult {
        stream.next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(in.data()));
        stream.avail_in = static_cast<unsigned>(in.size());
        stream.next_out = reinterpret_cast<char*>(out.data());
        stream.avail_out = static_cast<unsigned>(out.size());
        const int status = BZ2_bzDecompress(&stream);
        in = in.last(stream.avail_in);
        // Any code but BZ_OK and BZ_STREAM_END fails the entry, with the numeric code in the text.
        if (status != BZ_OK && status != BZ_STREAM_END)
            return std::unexpected(invalid_archive("corrupt bzip2 data (code " + std::to_string(status) + ")"));
        return Progress{out.size() - stream.avail_out, status == BZ_STREAM_END};
    });
}

// Both memory codes read as a memory limit; codes not named here keep their number in the text.
std::string lzma_failure(std::string_view what, lzma_ret status)
{
    switch (status) {
    case LZMA_MEMLIMIT_ERROR:
    case LZMA_MEM_ERROR: return invalid_archive(std::string(what) + " data needs more memory than allowed");
    case LZMA_OPTIONS_ERROR: return invalid_archive(std::string(what) + " data has unsupported options");
    case LZMA_FORMAT_ERROR: return invalid_archive(std::string(what) + " data has an unknown format");
    default: return invalid_archive("corrupt " + std::string(what) + " data (code " + std::to_string(status) + ")");
    }
}

// Runs an already set-up liblzma decoder to the end of its stream.
Result run_lzma(lzma_stream& stream, std::string_view what, CompressedInput& input, CheckedOutput& output)
{
    return run_decoder(input, output, [&](Bytes& in, std::span<std::uint8_t> out, bool input_ended) -> StepResult {
        stream.next_in = in.data();
        stream.avail_in = in.size();
        stream.next_out = out.data();
        stream.avail_out = out.size();
        // LZMA_FINISH once the input has ended lets the decoder flush and check the end of its
        // stream; before that it runs with LZMA_RUN.
        const lzma_ret status = lzma_code(&stream, input_ended ? LZMA_FINISH : LZMA_RUN);
        in = in.last(stream.avail_in);
        // LZMA_BUF_ERROR is let through as a step with no progress, not treated as a failure.
        if (status != LZMA_OK && status != LZMA_STREAM_END && status != LZMA_BUF_ERROR)
            return std::unexpected(lzma_failure(what, status));
        return Progress{out.size() - stream.avail_out, status == LZMA_STREAM_END};
    });
}

// Created right after each decoder's init call, so lzma_end runs on every later return, the init
// failure included.
struct LzmaCloser {
    lzma_stream& stream;
    ~LzmaCloser() { lzma_end(&stream); }
};

// 256 MiB: the cap on the LZMA dictionary and the memory limit given to the xz decoder.
constexpr std::uint64_t decoder_memory_limit = 256ull * 1024 * 1024;

// General-purpose flag bit 1, which for method 14 marks a stream closed by an end marker.
constexpr std::uint16_t lzma_end_marker_flag = 0x0002;

// Method 14: a 4-byte ZIP header (version, size of the properties), the
// 5 properties bytes of LZMA1, then the raw stream. It ends with an end
// marker when flag bit 1 says so, else at the entry's size.
Result decompress_lzma(const Entry& entry, CompressedInput& input, CheckedOutput& output)
{
    // Four bytes of ZIP header and five of LZMA properties, taken across chunks; whatever follows
    // stays pending for the decoder.
    std::uint8_t header[9];
    auto got = input.take(header);
    if (!got) return std::unexpected(got.error());
    if (!*got) return std::unexpected(invalid_archive("LZMA entry too short for its header"));
    // The properties size is little-endian in bytes 2 and 3; the version in bytes 0 and 1 is not
    // checked.
    const unsigned properties_size = header[2] | (header[3] << 8);
    if (properties_size != 5) return std::unexpected(invalid_archive("LZMA header with unknown properties size"));

    // The byte packs (pb * 5 + lp) * 9 + lc, so it must be below 225; for 0x5D, which is 93, lc is
    // 93 % 9 = 3, then 93 / 9 = 10 gives lp = 10 % 5 = 0 and pb = 10 / 5 = 2.
    unsigned lclppb = header[4];
    if (lclppb >= 9 * 5 * 5) return std::unexpected(invalid_archive("LZMA header with invalid properties"));
    lzma_options_lzma options{};
    options.lc = lclppb % 9;
    lclppb /= 9;
    options.lp = lclppb % 5;
    options.pb = lclppb / 5;
    // Little-endian in bytes 5 to 8; the cast keeps the last byte's shift into bit 31 out of
    // signed int.
    const std::uint32_t dictionary =
        header[5] | (header[6] << 8) | (header[7] << 16) | (static_cast<std::uint32_t>(header[8]) << 24);
    // A dictionary larger than the entry itself is never used: it only costs
    // memory. The entry's size is the archive's word, so it is bounded too.
    const std::uint64_t needed = std::min<std::uint64_t>(dictionary, entry.uncompressed_size);
    // An 8 MiB dictionary for a 100 KiB entry needs only 100 KiB; a 512 MiB dictionary for a 1 GiB
    // entry still needs 512 MiB and is rejected.
    if (needed > decoder_memory_limit)
        return std::unexpected(invalid_archive("LZMA dictionary larger than the memory limit"));
    // Raised to liblzma's smallest dictionary, so an empty or tiny entry still gets a size the
    // decoder takes.
    options.dict_size =
        static_cast<std::uint32_t>(std::max<std::uint64_t>(needed, LZMA_DICT_SIZE_MIN));
    // A marked stream is ended by its marker alone: given the size as well,
    // liblzma 5.4.1 takes a marker that comes in two calls after that size for
    // a data error. The checked output still holds it to the size.
    const std::uint64_t stream_size =
        (entry.flags & lzma_end_marker_flag) != 0 ? UINT64_MAX : entry.uncompressed_size;
    // LZMA1EXT with ALLOW_EOPM accepts an end marker; with UINT64_MAX as the size the stream's
    // length is left unknown.
    options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    options.ext_size_low = static_cast<std::uint32_t>(stream_size);
    options.ext_size_high = static_cast<std::uint32_t>(stream_size >> 32);

    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    // A raw decoder reads no container, which is why the ZIP header was taken off the input above.
    const lzma_ret status = lzma_raw_decoder(&stream, filters);
    LzmaCloser closer{stream};
    if (status != LZMA_OK) return std::unexpected(lzma_failure("LZMA", status));
    return run_lzma(stream, "LZMA", input, output);
}

Result decompress_xz(CompressedInput& input, CheckedOutput& output)
{
    lzma_stream stream = LZMA_STREAM_INIT;
    // The .xz container carries its own options and check; its memory use is capped at the shared
    // limit.
    const lzma_ret status = lzma_stream_decoder(&stream, decoder_memory_limit, 0);
    LzmaCloser closer{stream};
    if (status != LZMA_OK) return std::unexpected(lzma_failure("xz", status));
    return run_lzma(stream, "xz", input, output);
}

Result decompress_zstd(CompressedInput& input, CheckedOutput& output)
{
    std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
    if (!context) return std::unexpected(invalid_archive("cannot start Zstandard"));
    // Windows up to 2^27 bytes, 128 MiB, are accepted; frames asking for more fail in the decoder.
    // The setter's result is not checked.
    ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, 27);

    // The data is one frame or more (skippable ones among them); the decoder
    // starts each next frame by itself, so the entry ends where its input
    // does, between two frames.
    bool between_frames = false;
    return run_decoder(input, output, [&](Bytes& in, std::span<std::uint8_t> out, bool input_ended) -> StepResult {
        // Only this path ends the entry: the input is used up and the last call finished a frame.
        if (in.empty() && input_ended && between_frames) return Progress{0, true};
        ZSTD_inBuffer source{in.data(), in.size(), 0};
        ZSTD_outBuffer target{out.data(), out.size(), 0};
        const std::size_t status = ZSTD_decompressStream(context.get(), &target, &source);
        in = in.subspan(source.pos);
        if (ZSTD_isError(status))
            return std::unexpected(
                invalid_archive(std::string("corrupt Zstandard data (") + ZSTD_getErrorName(status) + ")"));
        // A zero from ZSTD_decompressStream means a frame was fully decoded and flushed; anything
        // else means more of it is pending.
        between_frames = status == 0;
        // The step never ends the stream itself, since another frame may follow.
        return Progress{target.pos, false};
    });
}

}  // namespace

// The buffer grows to at least chunk_size when too small and never shrinks; a later call with a
// larger size may move it, so a returned span stays valid only until then.
std::span<std::uint8_t> scratch_buffer(Scratch which, std::size_t size)
{
    thread_local std::vector<std::uint8_t> buffers[2];
    std::vector<std::uint8_t>& buffer = buffers[which == Scratch::input ? 0 : 1];
    if (buffer.size() < size) buffer.resize(std::max(size, chunk_size));
    return {buffer.data(), size};
}

// Keeps a reference to the source, which must outlive the input; the range is `length` bytes from
// `offset`.
CompressedInput::CompressedInput(const ByteSource& source, std::uint64_t offset, std::uint64_t length)
    : source_(source), offset_(offset), remaining_(length)
{
}

// Bytes left over by take() come first; otherwise the next part of the range is read into the
// thread's input buffer, which the following read overwrites.
std::expected<std::span<const std::uint8_t>, std::string> CompressedInput::next()
{
    if (!pending_.empty()) {
        auto chunk = pending_;
        pending_ = {};
        return chunk;
    }
    if (remaining_ == 0) return std::span<const std::uint8_t>{};
    // Chunks are at most chunk_size bytes: a 600 KiB range comes as 256, 256 and 88 KiB.
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, chunk_size));
    std::span<std::uint8_t> target = scratch_buffer(Scratch::input, size);
    // A failed read leaves offset and count unchanged and wraps the system text in the i/o prefix.
    if (auto read = source_.read_at(offset_, target); !read) return std::unexpected(io_error(read.error()));
    offset_ += size;
    remaining_ -= size;
    return std::span<const std::uint8_t>(target);
}

// Copies from successive chunks until `out` is full; the unused tail of the last chunk becomes
// pending, so next() returns it first.
std::expected<bool, std::string> CompressedInput::take(std::span<std::uint8_t> out)
{
    while (!out.empty()) {
        auto chunk = next();
        if (!chunk) return std::unexpected(chunk.error());
        // When the data ends first, `out` is left partly filled.
        if (chunk->empty()) return false;
        const std::size_t count = std::min(out.size(), chunk->size());
        std::memcpy(out.data(), chunk->data(), count);
        out = out.subspan(count);
        pending_ = chunk->subspan(count);
    }
    return true;
}

std::expected<void, std::string> CheckedOutput::put(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty()) return {};
    // written_ never exceeds declared_size_, so the difference cannot wrap; with 100 declared and
    // 90 written, 20 bytes are refused whole and none of them is counted.
    if (bytes.size() > declared_size_ - written_)
        return std::unexpected(invalid_archive("entry holds more data than its declared size"));
    written_ += bytes.size();
    crc_ = static_cast<std::uint32_t>(::crc32_z(crc_, bytes.data(), bytes.size()));
    // The refusal comes after the bytes were already counted and checksummed.
    if (!sink_.write(bytes)) return std::unexpected(std::string(sink_refused));
    return {};
}

bool method_supported(std::uint16_t method)
{
    switch (method) {
    case Method::stored:
    case Method::deflate:
    case Method::deflate64:
    case Method::bzip2:
    case Method::lzma:
    case Method::zstandard:
    case Method::xz: return true;
    default: return false;
    }
}

// Only stored and LZMA need the entry itself, for its sizes and flags.
std::expected<void, std::string> decompress(const Entry& entry, CompressedInput& input, CheckedOutput& output)
{
    switch (entry.method) {
    case Method::stored: return copy_stored(entry, input, output);
    case Method::deflate: return inflate_deflate(input, output);
    case Method::deflate64: return inflate64(input, output);
    case Method::bzip2: return decompress_bzip2(input, output);
    case Method::lzma: return decompress_lzma(entry, input, output);
    case Method::zstandard: return decompress_zstd(input, output);
    case Method::xz: return decompress_xz(input, output);
    default: return std::unexpected(std::string(method_not_supported));
    }
}

}  // namespace kestrove::zip

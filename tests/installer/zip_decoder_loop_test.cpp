// The loop around the library decompressors, driven by fake decoders: a
// decoder that is stuck must end the read, one that is slow must not.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "installer/zip/run_decoder.h"

namespace kestrove::zip {
namespace {

using Bytes = std::span<const std::uint8_t>;
using Step = std::function<StepResult(Bytes& in, std::span<std::uint8_t> out, int call)>;

class CollectingSink : public Sink {
public:
    bool write(std::span<const std::uint8_t> bytes) override
    {
        written.insert(written.end(), bytes.begin(), bytes.end());
        return true;
    }
    std::string written;
};

// Runs `step` over 100 bytes of input: "wrote " and what came out, or the
// error. A step called past 1,000 times fails, so a loop that would never
// end shows as that failure.
std::string run(const Step& step)
{
    const auto source = memory_source(std::vector<std::uint8_t>(100, 'z'));
    CompressedInput input(*source, 0, source->size());
    CollectingSink sink;
    CheckedOutput output(sink, 16);
    int calls = 0;
    auto result = run_decoder(input, output, [&](Bytes& in, std::span<std::uint8_t> out, bool) -> StepResult {
        if (++calls > 1000) return std::unexpected("called for ever");
        return step(in, out, calls);
    });
    return result ? "wrote " + sink.written : result.error();
}

TEST(ZipDecoderLoop, EndsTheReadOnlyWhenAStepNeitherTakesNorGives)
{
    struct Case {
        const char* what;
        Step step;
        std::string result;
    };
    const Case cases[] = {
        {"takes nothing and gives nothing while input is left",
         [](Bytes&, std::span<std::uint8_t>, int) -> StepResult { return Progress{}; },
         "invalid Zip archive: decompressor makes no progress on its data"},
        {"takes a byte a call and gives only at its end",
         [](Bytes& in, std::span<std::uint8_t> out, int) -> StepResult {
             in = in.subspan(1);
             if (!in.empty()) return Progress{};
             out[0] = 'a';
             return Progress{1, true};
         },
         "wrote a"},
        {"gives a byte a call before it takes any input",
         [](Bytes& in, std::span<std::uint8_t> out, int call) -> StepResult {
             if (call > 5) {
                 in = {};
                 return Progress{0, true};
             }
             out[0] = static_cast<std::uint8_t>('0' + call);
             return Progress{1, false};
         },
         "wrote 12345"},
        {"takes all input and gives nothing more",
         [](Bytes& in, std::span<std::uint8_t>, int) -> StepResult {
             in = {};
             return Progress{};
         },
         "invalid Zip archive: compressed data ends before its stream does"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run(c.step), c.result);
    }
}

}  // namespace
}  // namespace kestrove::zip

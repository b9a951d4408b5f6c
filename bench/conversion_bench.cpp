// The stand-in's decoding against the floor of any table-driven decoder (a
// loop that widens the same number of bytes), for Japanese text.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_registry.h"
#include "bench_requests.h"
#include "placed_buffers.h"
#include "platform/win32_api.h"
#include "protocol/text_conversion.h"
#include "widening_floor.h"

namespace chatterwick::bench {
namespace {

constexpr CharsetIndex DECODED_CHARSETS[] = {SHIFT_JIS, EUC_JP, UTF_8};

// units counts UTF-16 units of the text, not encoded bytes; name becomes the middle part of the
// benchmark's name.
struct SampleText {
    const char* name;
    std::size_t units;
};

// A short talk line, about the 110 bytes of one balloon, and a long passage.
constexpr SampleText SAMPLES[] = {{"talk55", 55}, {"talk4k", 2048}};

std::string encodedSample(const SampleText& sample, CharsetIndex charset) {
    return encodeText(japaneseText(sample.units).substr(0, sample.units), encodeCodePage(charset));
}

// Rates count encoded bytes, so decode, decode_call and widen compare directly for one sample and
// charset. Called after the loop, once the iteration count is complete.
void setBytes(benchmark::State& state, const std::string& bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// decodeText as the pipeline calls it: measure, allocate, convert.
void benchDecodeText(benchmark::State& state, SampleText sample, CharsetIndex charset) {
    const std::string bytes = encodedSample(sample, charset);
    const unsigned codePage = decodeCodePage(charset);
    // Checked once, outside the timing: a decode that came out at another length would measure
    // different work. SkipWithError does not leave the function, hence the return.
    if (decodeText(bytes, codePage).size() != sample.units) {
        state.SkipWithError("the sample does not decode");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(decodeText(bytes, codePage));
    }
    setBytes(state, bytes);
}

// One converting call into a buffer that is ready: the converter alone.
void benchDecodeCall(benchmark::State& state, SampleText sample, CharsetIndex charset) {
    const std::string bytes = encodedSample(sample, charset);
    const unsigned codePage = decodeCodePage(charset);
    // One unit per input byte is room enough: in these charsets a character takes at least as many
    // bytes as UTF-16 units, for example three bytes for one unit in UTF-8.
    const PlacedBuffers buffers(bytes, bytes.size() * sizeof(char16_t));
    auto* const units = static_cast<WCHAR*>(buffers.scratch());
    // Serves both as the input's length in bytes and as the buffer's room in units.
    const int count = static_cast<int>(bytes.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            MultiByteToWideChar(codePage, 0, buffers.input().data(), count, units, count));
        // DoNotOptimize covers only the returned count; this makes the compiler treat the units
        // written to the buffer as used.
        benchmark::ClobberMemory();
    }
    setBytes(state, bytes);
}

// Takes the same encoded bytes and buffer size as benchDecodeCall, so the two differ only in the
// work done per byte.
void benchWiden(benchmark::State& state, SampleText sample, CharsetIndex charset) {
    const std::string bytes = encodedSample(sample, charset);
    const PlacedBuffers buffers(bytes, bytes.size() * sizeof(char16_t));
    auto* const units = static_cast<char16_t*>(buffers.scratch());
    for (auto _ : state) {
        benchmark::DoNotOptimize(widenBytes(buffers.input().data(), bytes.size(), units));
        benchmark::ClobberMemory();
    }
    setBytes(state, bytes);
}

void benchEncodeText(benchmark::State& state, SampleText sample, CharsetIndex charset) {
    const std::u16string text = japaneseText(sample.units).substr(0, sample.units);
    const unsigned codePage = encodeCodePage(charset);
    for (auto _ : state) {
        benchmark::DoNotOptimize(encodeText(text, codePage));
    }
    // Counted in UTF-16 units, not bytes, so this rate does not compare with the byte rates of the
    // decoding kinds.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

}  // namespace

// Registers 24 benchmarks, from 2 samples, 3 charsets and 4 kinds, under names such as
// decode/talk55/Shift_JIS; nothing is timed here.
void registerConversionBenchmarks() {
    using Bench = void (*)(benchmark::State&, SampleText, CharsetIndex);
    const std::pair<const char*, Bench> kinds[] = {
        {"decode", benchDecodeText},
        {"decode_call", benchDecodeCall},
        {"widen", benchWiden},
        {"encode", benchEncodeText},
    };
    for (const SampleText& sample : SAMPLES) {
        for (const CharsetIndex charset : DECODED_CHARSETS) {
            for (const auto& [kind, bench] : kinds) {
                const std::string name =
                    std::string(kind) + "/" + sample.name + "/" + charsetLabel(charset);
                benchmark::RegisterBenchmark(name.c_str(), bench, sample, charset);
            }
        }
    }
}

}  // namespace chatterwick::bench

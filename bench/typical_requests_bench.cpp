// processRequest on the requests a running host sends, and the peers on the
// same bytes: an HTTP/1.1 parse of the same header lines, the bare decode and
// encode in the same code page (and the decode alone), memchr over the bytes
// and a memcpy of them.

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>
#include <http_parser.h>

#include "bench_registry.h"
#include "bench_requests.h"
#include "plugin_bench_fixture.h"
#include "protocol/request_pipeline.h"
#include "protocol/text_conversion.h"

namespace chatterwick::bench {
namespace {

// Sends the boot and the request once as a trial and then repeats the request. One that adds a
// ghost is timed run by run, so that the ghost can be taken off again outside the time; the others
// use the plain loop.
void benchTypicalRequest(benchmark::State& state, const TypicalRequest& request,
                         CharsetIndex charset) {
    LoadedPlugin plugin;
    const std::string running = pluginBlock(ghostBoot(runningGhostKey()), charset);
    const std::string block = pluginBlock(request.shape, charset);
    if (!plugin.ready() || !answersWith(state, running, "PLUGIN/2.0 204 ") ||
        !answersWith(state, block, request.expectedStatusLine)) {
        return;
    }
    // Read after the trial, so that the check after the loop sees what the timed runs published
    // and not the trial's own messages.
    const std::uint64_t messagesBefore = plugin.messagesReceived();
    const auto run = [&] { benchmark::DoNotOptimize(processRequest(block)); };
    if (request.addsGhost) {
        // The trial has added its ghost at the end of the list, so it is dropped before the first
        // timed run. Without the same step after each run, the list would grow with the
        // iterations.
        plugin.context().ghosts.pop_back();
        timeEachRun(state, run, [&] { plugin.context().ghosts.pop_back(); });
    } else {
        for (auto _ : state) {
            run();
        }
    }
    // A right status line does not show that a window was reached. This asks for one new message
    // at least, not for one per iteration.
    if (request.publishes && plugin.messagesReceived() == messagesBefore) {
        state.SkipWithError("nothing was published");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
}

// What a user of the parser keeps: where each header's name and value lie (the
// last 16).
struct HeaderSpans {
    std::array<std::string_view, 16> fields;
    std::array<std::string_view, 16> values;
    std::size_t fieldCount = 0;
    std::size_t valueCount = 0;
};

// The whole block is handed over in one call, so the parser reports each name in one piece.
// Returning 0 lets it go on.
int onHeaderField(http_parser* parser, const char* at, std::size_t length) {
    auto& spans = *static_cast<HeaderSpans*>(parser->data);
    // The count runs on past the array and the remainder picks the slot: the 17th field has index
    // 16 and overwrites slot 0. The views point into the parsed block, which must outlive them.
    spans.fields[spans.fieldCount++ % spans.fields.size()] = {at, length};
    return 0;
}

int onHeaderValue(http_parser* parser, const char* at, std::size_t length) {
    auto& spans = *static_cast<HeaderSpans*>(parser->data);
    spans.values[spans.valueCount++ % spans.values.size()] = {at, length};
    return 0;
}

bool parseHttp(http_parser& parser, const http_parser_settings& settings, std::string_view block,
               HeaderSpans& spans) {
    http_parser_init(&parser, HTTP_REQUEST);
    parser.data = &spans;
    spans.fieldCount = spans.valueCount = 0;
    const std::size_t parsed = http_parser_execute(&parser, &settings, block.data(), block.size());
    return parsed == block.size() && HTTP_PARSER_ERRNO(&parser) == HPE_OK;
}

void benchHttpParser(benchmark::State& state, const TypicalRequest& request, CharsetIndex charset) {
    const std::string block = httpBlock(request.shape, charset);
    http_parser parser;
    HeaderSpans spans;
    http_parser_settings settings{};
    settings.on_header_field = onHeaderField;
    settings.on_header_value = onHeaderValue;
    const std::size_t headerLines = request.shape.headers.size() + 1;  // and Charset
    // The total count is compared, not the slots filled: a request shape with three headers must
    // give four fields.
    if (!parseHttp(parser, settings, block, spans) || spans.fieldCount != headerLines) {
        state.SkipWithError("http_parser does not read the block as a request");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(parseHttp(parser, settings, block, spans));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
}

void benchDecodeEncode(benchmark::State& state, const TypicalRequest& request,
                       CharsetIndex charset) {
    const std::string block = pluginBlock(request.shape, charset);
    const unsigned codePage = decodeCodePage(charset);
    // A character lost in conversion would change the bytes and with them the work measured. One
    // code page serves both directions, as the comparison needs.
    if (encodeText(decodeText(block, codePage), codePage) != block) {
        state.SkipWithError("the block does not convert back to itself");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(encodeText(decodeText(block, codePage), codePage));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
}

// The first step of the request path alone: the decode (measure, convert).
void benchDecode(benchmark::State& state, const TypicalRequest& request, CharsetIndex charset) {
    const std::string block = pluginBlock(request.shape, charset);
    const unsigned codePage = decodeCodePage(charset);
    for (auto _ : state) {
        benchmark::DoNotOptimize(decodeText(block, codePage));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
}

// A match would end the scan early while the rate still counts the whole block, so the byte looked
// for must not occur.
void benchMemchr(benchmark::State& state, const TypicalRequest& request, CharsetIndex charset) {
    const std::string block = pluginBlock(request.shape, charset);
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::memchr(block.data(), '\0', block.size()));  // absent
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
}

void benchMemcpy(benchmark::State& state, const TypicalRequest& request, CharsetIndex charset) {
    const std::string block = pluginBlock(request.shape, charset);
    // Allocated ahead of the loop, so that the copying alone is timed.
    std::string copy(block.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), block.data(), block.size());
        // The copy is never read, so without this the compiler might drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
}

}  // namespace

void registerTypicalRequestBenchmarks() {
    using Bench = void (*)(benchmark::State&, const TypicalRequest&, CharsetIndex);
    const std::pair<const char*, Bench> kinds[] = {
        {"request", benchTypicalRequest},
        {"http_parser", benchHttpParser},
        {"decode_encode", benchDecodeEncode},
        {"decode_request", benchDecode},
        {"memchr", benchMemchr},
        {"memcpy", benchMemcpy},
    };
    for (const TypicalRequest& request : typicalRequests()) {
        for (const CharsetIndex charset : BENCH_CHARSETS) {
            for (const auto& [kind, bench] : kinds) {
                const std::string name =
                    std::string(kind) + "/" + request.name + "/" + charsetLabel(charset);
                // The library stores copies of the request and the charset, which the benchmark
                // needs when it runs after these loops are done.
                auto* registered =
                    benchmark::RegisterBenchmark(name.c_str(), bench, request, charset);
                // Must match the choice in benchTypicalRequest: manual time belongs to the runs
                // through timeEachRun, and the other benchmarks here report no times of their own.
                if (bench == benchTypicalRequest && request.addsGhost) {
                    registered->UseManualTime();
                }
            }
        }
    }
}

}  // namespace chatterwick::bench

// How the request path grows: with the size of the block (time per byte),
// the number of references in a request and in a response, the number of
// ghosts listed (a publication and an exit) and the number of messenger windows.

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_registry.h"
#include "bench_requests.h"
#include "plugin_bench_fixture.h"
#include "protocol/request_pipeline.h"
#include "protocol/text_conversion.h"
#include "state/pending_events.h"

namespace chatterwick::bench {
namespace {

// 1 KiB to 16 MiB. Both ends are powers of 4, so the multiplier of 4 below gives eight evenly
// spaced sizes: 1024, 4096 and so on up to 16777216.
constexpr std::int64_t SMALLEST_BLOCK = 1 << 10;
constexpr std::int64_t LARGEST_BLOCK = 1 << 24;

// At about the same number of bytes, one shape has many reference lines and the other a single
// long one, which tells a cost per line from a cost per byte.
enum class BlockShape { manyPaths, oneLongPath };

// A ghostpathlist block of about the size: many paths on lines of
// PATH_LINE_BYTES, or a single path that fills the block. Kept for the whole
// run: building the largest ones takes longer than measuring them.
const std::string& sizedBlock(BlockShape shape, CharsetIndex charset, std::size_t bytes) {
    static std::map<std::tuple<BlockShape, CharsetIndex, std::size_t>, std::string> blocks;
    // The lookup inserts an empty string for a new key, and empty means not built yet. A map keeps
    // its elements in place when others are added, so the returned reference stays valid.
    std::string& block = blocks[{shape, charset, bytes}];
    if (block.empty()) {
        if (shape == BlockShape::manyPaths) {
            block = pluginBlock(ghostPathList(pathsFilling(bytes, charset)), charset);
        } else {
            const std::u16string piece = u"C:\\ゴースト\\sample\\";
            // Counted in encoded bytes, since the katakana take two bytes each in Shift_JIS and
            // three in UTF-8. For 1024 bytes in Shift_JIS the piece has 19 bytes, so 53 pieces
            // make a path of 1007 bytes; the header lines come on top.
            const std::size_t pieceBytes = encodeText(piece, encodeCodePage(charset)).size();
            std::u16string path;
            for (std::size_t filled = 0; filled + pieceBytes <= bytes; filled += pieceBytes) {
                path += piece;
            }
            block = pluginBlock(ghostPathList({path}), charset);
        }
    }
    return block;
}

void benchBlockSize(benchmark::State& state, BlockShape shape, CharsetIndex charset) {
    LoadedPlugin plugin;
    const std::string& block = sizedBlock(shape, charset, static_cast<std::size_t>(state.range(0)));
    if (!plugin.ready() || !answersWith(state, block, "PLUGIN/2.0 204 ")) {
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(processRequest(block));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
}

// Unpadded numbers make the paths distinct and let their length grow a little with the count: one
// digit in a list of 10, up to five in a list of 100,000.
std::vector<std::u16string> shortPaths(std::int64_t count) {
    std::vector<std::u16string> paths;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::string number = std::to_string(i);
        paths.push_back(u"C:\\ghost\\" + std::u16string(number.begin(), number.end()));
    }
    return paths;
}

void benchRequestReferences(benchmark::State& state) {
    LoadedPlugin plugin;
    const std::string block = pluginBlock(ghostPathList(shortPaths(state.range(0))), SHIFT_JIS);
    if (!plugin.ready() || !answersWith(state, block, "PLUGIN/2.0 204 ")) {
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(processRequest(block));
    }
    // Counts references rather than requests, so a steady rate across the counts means that the
    // time grows in proportion to them.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// OnSecondChange handing the host an event with that many references.
void benchResponseReferences(benchmark::State& state) {
    LoadedPlugin plugin;
    const PendingEvent event{u"OnBenchmarkEvent", shortPaths(state.range(0))};
    const std::string block =
        pluginBlock({u"GET", {{u"Sender", u"host"}, {u"ID", u"OnSecondChange"}}}, SHIFT_JIS);
    queuePendingEvent(plugin.context(), event);
    if (!plugin.ready() || !answersWith(state, block, "PLUGIN/2.0 200 OK\r\n")) {
        return;
    }
    timeEachRun(
        state, [&] { benchmark::DoNotOptimize(processRequest(block)); },
        [&] { queuePendingEvent(plugin.context(), event); });
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

GhostEntry listedGhost(std::size_t n) {
    const std::u16string key = numberedGhostKey(n);
    return {{1839434, 1839520}, u"ゴースト" + key, u"いつもの服", key, u"C:\\ghost\\" + key};
}

// Writes into the plug-in's list directly, without a boot request per ghost. Entries are appended
// in order, so number 0 comes before the others.
void listGhosts(PluginContext& context, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
        context.ghosts.push_back(listedGhost(static_cast<std::size_t>(i)));
    }
}

// The request names ghost 0 at each list length, so the match keeps its place in front of the
// other ghosts added here while the number behind it changes.
void benchGhostPublication(benchmark::State& state) {
    LoadedPlugin plugin;
    listGhosts(plugin.context(), state.range(0));
    const std::string block = pluginBlock(setOriginalText(numberedGhostKey(0)), SHIFT_JIS);
    if (!plugin.ready() || !answersWith(state, block, "PLUGIN/2.0 204 ")) {
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(processRequest(block));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The first ghost exits; it is listed first again before the next exit.
void benchGhostExit(benchmark::State& state) {
    LoadedPlugin plugin;
    auto& ghosts = plugin.context().ghosts;
    listGhosts(plugin.context(), state.range(0));
    const std::string block = pluginBlock(ghostExit(numberedGhostKey(0)), SHIFT_JIS);
    // Inserting at the front moves the entries behind it, a cost that grows with the list, so this
    // runs as the untimed step.
    const auto relist = [&] { ghosts.insert(ghosts.begin(), listedGhost(0)); };
    if (!plugin.ready() || !answersWith(state, block, "PLUGIN/2.0 204 ")) {
        return;
    }
    // The trial request above has already taken ghost 0 off the list, so it goes back before the
    // first timed run.
    relist();
    timeEachRun(
        state, [&] { benchmark::DoNotOptimize(processRequest(block)); }, relist);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void benchWindows(benchmark::State& state) {
    LoadedPlugin plugin(static_cast<int>(state.range(0)));
    const std::string running = pluginBlock(ghostBoot(runningGhostKey()), SHIFT_JIS);
    const std::string block = pluginBlock(setOriginalText(runningGhostKey()), SHIFT_JIS);
    // The boot goes first, so that the ghost is running when the publication names its key. Both
    // are sent once before the loop, which then repeats the publication alone.
    if (!plugin.ready() || !answersWith(state, running, "PLUGIN/2.0 204 ") ||
        !answersWith(state, block, "PLUGIN/2.0 204 ")) {
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(processRequest(block));
    }
    // A publication counts one item per window: with 100 windows, one iteration adds 100.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

void registerScalingBenchmarks() {
    for (const CharsetIndex charset : BENCH_CHARSETS) {
        const std::string label = charsetLabel(charset);
        benchmark::RegisterBenchmark(("size/paths/" + label).c_str(), benchBlockSize,
                                     BlockShape::manyPaths, charset)
            ->RangeMultiplier(4)
            ->Range(SMALLEST_BLOCK, LARGEST_BLOCK);
        benchmark::RegisterBenchmark(("size/longline/" + label).c_str(), benchBlockSize,
                                     BlockShape::oneLongPath, charset)
            ->RangeMultiplier(4)
            ->Range(SMALLEST_BLOCK, LARGEST_BLOCK);
    }
    benchmark::RegisterBenchmark("references/request", benchRequestReferences)
        ->RangeMultiplier(10)
        ->Range(10, 100'000);
    // timeEachRun reports its own times, which the library uses only with UseManualTime; without
    // it the requeuing would be counted as well.
    benchmark::RegisterBenchmark("references/response", benchResponseReferences)
        ->RangeMultiplier(10)
        ->Range(10, 100'000)
        ->UseManualTime();
    benchmark::RegisterBenchmark("ghosts/publication", benchGhostPublication)
        ->RangeMultiplier(10)
        ->Range(1, 10'000);
    benchmark::RegisterBenchmark("ghosts/exit", benchGhostExit)
        ->RangeMultiplier(10)
        ->Range(1, 10'000)
        ->UseManualTime();
    benchmark::RegisterBenchmark("windows/publication", benchWindows)
        ->RangeMultiplier(10)
        ->Range(1, 100);
}

}  // namespace chatterwick::bench

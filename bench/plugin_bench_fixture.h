#pragma once
// A loaded plug-in with messenger windows in the stand-in, for one benchmark
// run, and the timing helper for requests that change what they measure.

#include <chrono>
#include <cstdint>
#include <string_view>

#include <benchmark/benchmark.h>

#include "hostkit/recording_windows.h"
#include "protocol/plugin_context.h"

namespace chatterwick::bench {

class LoadedPlugin {
  public:
    // Loads the plug-in and opens the messenger windows; the plug-in is ended
    // and the windows closed again on destruction.
    explicit LoadedPlugin(int messengerWindows = 1);
    ~LoadedPlugin();
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    bool ready() const;
    PluginContext& context() const { return *currentContext(); }

    // Status texts that the messenger windows have received so far.
    std::uint64_t messagesReceived() const { return messenger_.receivedCount(); }

  private:
    // Read through as the real messenger copies a status out, but not kept.
    hostkit::RecordingWindows messenger_{hostkit::RecordingWindows::Keeping::countOnly};
    bool windowsOpen_ = true;
};

// Runs the request once and reports an error on the state unless the answer
// begins with the expected status line; true when it did.
bool answersWith(benchmark::State& state, std::string_view request,
                 std::string_view expectedStatusLine);

// Times only `run` in each iteration; `restore` puts back what it changed.
// Needs UseManualTime() on the benchmark.
template <typename Run, typename Restore>
void timeEachRun(benchmark::State& state, Run&& run, Restore&& restore) {
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto start = Clock::now();
        run();
        const auto stop = Clock::now();
        restore();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
}

}  // namespace chatterwick::bench

// Runs one hostile request through the exports of the built plug-in library
// (libchatterwick.so, or chatterwick.dll under Wine), at a size given on the
// command line, and prints its size, the time it took and the process's peak
// resident memory, for scripts/hostile_input_rss.sh to set side by side; or
// checks that a case at its full size stays within the memory bound, for
// check_hostile_memory.sh, which CTest runs.
//
//   hostile_input_probe <case> <size>     a case of hostileCases()
//   hostile_input_probe GhostExits <n>    n boots, then n exits
//   hostile_input_probe --check <case>    the case at its full size, against the bound
//   hostile_input_probe --list

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "hostile_inputs.h"
#include "hostkit/answer_reader.h"
#include "hostkit/loaded_plugin.h"
#include "hostkit/plugin_calls.h"
#include "peak_memory.h"
#include "protocol/codepage_support.h"

namespace {

using namespace chatterwick::robustness;
namespace hostkit = chatterwick::hostkit;

// Resident memory that one request may add to what the process held before
// it: PEAK_PER_REQUEST_BYTE per request byte, plus this. The constant is what
// does not grow with a request's bytes. The most of it is a short request
// whose one reference has the highest number the parser keeps: the reference
// list is filled up to it, 65536 texts, and installedplugin makes a pair of
// texts of each (6 MiB on 64-bit, 4 MiB on i686; a path list's copy takes
// 4 MiB and 3 MiB). The rest covers the heap's bookkeeping, the pages of code
// and data that the request touches first, and under Wine what the loader and
// the window messages allocate on the way (a small request adds 0.2 MiB).
constexpr std::uint64_t RESIDENT_BESIDE = 8 << 20;

const HostileCase* caseNamed(const std::string& name) {
    static const std::vector<HostileCase> cases = hostileCases();
    for (const HostileCase& hostile : cases) {
        if (hostile.name == name) {
            return &hostile;
        }
    }
    return nullptr;
}

struct Measured {
    std::size_t requestBytes = 0;
    double seconds = 0;
    std::uint64_t peakBefore = 0;
    std::uint64_t peak = 0;
    std::int32_t lastStatus = -1;  // of the last answer; -1 when there was none
};

// The library built beside the probe, as the host loads it.
std::filesystem::path builtLibrary() {
    for (const auto& candidate : hostkit::defaultPluginCandidates(hostkit::executableDirectory())) {
        if (std::filesystem::exists(candidate)) {
            return candidate;
        }
    }
    return {};
}

// Sends the setup, then the requests, and measures the requests alone: the
// peak before them is taken with the requests already built. Each request
// goes to the plug-in in a block of its own and nothing else is copied of it.
std::optional<Measured> run(const std::vector<std::string>& setup,
                            const std::vector<std::string>& requests) {
    hostkit::LoadedPlugin plugin(builtLibrary(), "C:\\host\\plugin\\chatterwick\\");
    if (!plugin.ready()) {
        std::fprintf(stderr, "hostile_input_probe: %s\n", plugin.error().c_str());
        return std::nullopt;
    }
    for (const std::string& request : setup) {
        hostkit::callRequest(plugin.library(), request);
        plugin.messenger().clear();
    }
    Measured measured;
    measured.peakBefore = peakResidentBytes();
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& request : requests) {
        measured.requestBytes += request.size();
        const hostkit::RequestAnswer answer = hostkit::callRequest(plugin.library(), request);
        plugin.messenger().clear();
        if (!answer.response) {
            measured.lastStatus = -1;
            break;
        }
        measured.lastStatus =
            hostkit::readWritersAnswer(request, *answer.response).answer.status.value_or(0);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    measured.seconds = took.count();
    measured.peak = peakResidentBytes();
    plugin.unload();
    return measured;
}

void print(const char* name, std::size_t size, const Measured& measured) {
    std::printf(
        "%s size=%zu request_bytes=%zu seconds=%.3f peak_rss_kb=%llu rss_before_kb=%llu "
        "status=%d\n",
        name, size, measured.requestBytes, measured.seconds,
        static_cast<unsigned long long>(measured.peak / 1024),
        static_cast<unsigned long long>(measured.peakBefore / 1024),
        static_cast<int>(measured.lastStatus));
}

int measure(const std::string& name, std::size_t size) {
    std::optional<Measured> measured;
    if (name == "GhostExits") {
        measured = run(manyGhostBoots(size), manyGhostExits(size));
    } else if (const HostileCase* hostile = caseNamed(name)) {
        measured = run(hostile->setup(), {hostile->makeRequest(size)});
    } else {
        std::fprintf(stderr, "hostile_input_probe: no case %s\n", name.c_str());
        return 2;
    }
    if (!measured) {
        return 1;
    }
    print(name.c_str(), size, *measured);
    if (measured->lastStatus < 0) {
        std::fprintf(stderr, "hostile_input_probe: no answer\n");
        return 1;
    }
    return 0;
}

int check(const std::string& name) {
    const HostileCase* const hostile = caseNamed(name);
    if (hostile == nullptr) {
        std::fprintf(stderr, "hostile_input_probe: no case %s\n", name.c_str());
        return 2;
    }
    if (hostile->codePage != 0 && !chatterwick::testing::platformHasCodePage(hostile->codePage)) {
        std::printf("%s skipped: this platform does not implement code page %u\n", name.c_str(),
                    hostile->codePage);
        return 0;
    }
    const std::optional<Measured> outcome = run(hostile->setup(), {hostile->request()});
    if (!outcome) {
        return 1;
    }
    const Measured& measured = *outcome;
    print(name.c_str(), hostile->size, measured);
    const std::uint64_t used = measured.peak - measured.peakBefore;
    const std::uint64_t bound =
        static_cast<std::uint64_t>(PEAK_PER_REQUEST_BYTE) * measured.requestBytes + RESIDENT_BESIDE;
    bool holds = true;
    if (measured.lastStatus != hostile->status) {
        std::printf("  FAILED: answered %d, not %d\n", static_cast<int>(measured.lastStatus),
                    static_cast<int>(hostile->status));
        holds = false;
    }
    if (used > bound) {
        std::printf(
            "  FAILED: the request added %llu bytes of resident memory, more than %llu "
            "(%.2f per request byte)\n",
            static_cast<unsigned long long>(used), static_cast<unsigned long long>(bound),
            static_cast<double>(used) / static_cast<double>(measured.requestBytes));
        holds = false;
    }
    return holds ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string first = argc > 1 ? argv[1] : "";
    if (argc == 2 && first == "--list") {
        for (const HostileCase& hostile : hostileCases()) {
            std::printf("%s %zu\n", hostile.name.c_str(), hostile.size);
        }
        std::printf("GhostExits %zu\n", MANY_GHOSTS);
        return 0;
    }
    if (argc == 3 && first == "--check") {
        return check(argv[2]);
    }
    if (argc == 3) {
        return measure(first, std::strtoull(argv[2], nullptr, 10));
    }
    std::fprintf(stderr, "usage: hostile_input_probe <case> <size> | --check <case> | --list\n");
    return 2;
}

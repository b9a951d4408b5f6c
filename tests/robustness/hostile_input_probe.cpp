// Runs one hostile request through the exports, at a size given on the
// command line, and prints its size, the time it took and the process's peak
// resident memory, for scripts/hostile_input_rss.sh to set side by side.
//
//   hostile_input_probe <case> <size>     a case of hostileCases()
//   hostile_input_probe GhostExits <n>    n boots, then n exits
//   hostile_input_probe --list

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "checks/messenger_windows.h"
#include "host_calls.h"
#include "hostile_inputs.h"

namespace {

using namespace chatterwick::robustness;

long peakResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The requests to send and how many bytes they hold.
std::vector<std::string> requestsOf(const std::string& name, std::size_t size,
                                    std::vector<std::string>& setup) {
    if (name == "GhostExits") {
        setup = manyGhostBoots(size);
        return manyGhostExits(size);
    }
    for (const HostileCase& hostile : hostileCases()) {
        if (hostile.name == name) {
            setup = hostile.setup();
            return {hostile.makeRequest(size)};
        }
    }
    std::fprintf(stderr, "hostile_input_probe: no case %s\n", name.c_str());
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--list") {
        for (const HostileCase& hostile : hostileCases()) {
            std::printf("%s %zu\n", hostile.name.c_str(), hostile.size);
        }
        std::printf("GhostExits %zu\n", MANY_GHOSTS);
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: hostile_input_probe <case> <size> | --list\n");
        return 2;
    }
    MessengerWindows windows;
    windows.open(WindowKind::messenger);
    loadPlugin();
    std::vector<std::string> setup;
    const std::vector<std::string> requests =
        requestsOf(argv[1], std::strtoull(argv[2], nullptr, 10), setup);
    std::size_t bytes = 0;
    for (const std::string& request : setup) {
        askPlugin(request);
        windows.takeReceived();
    }
    const long residentBefore = peakResidentKilobytes();
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& request : requests) {
        bytes += request.size();
        if (!askPlugin(request)) {
            std::fprintf(stderr, "hostile_input_probe: no answer\n");
            return 1;
        }
        windows.takeReceived();
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    unloadPlugin();
    std::printf("%s size=%s request_bytes=%zu seconds=%.3f peak_rss_kb=%ld rss_before_kb=%ld\n",
                argv[1], argv[2], bytes, took.count(), peakResidentKilobytes(), residentBefore);
    return 0;
}

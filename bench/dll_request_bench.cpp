// The built DLL where it runs (Windows, or Wine), through its exports: each
// typical request beside the platform calls that the request has to make in
// any case (the floor), as ratios measured in one run, and the heap calls the
// DLL makes per request. Times itself: Google Benchmark is not built for
// mingw-w64.
//
//   chatterwick_dll_bench.exe [--filter TEXT] [PATH\\chatterwick.dll]
//
// --filter times only the kinds whose names hold TEXT; the DLL is by default
// the one beside the program.

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bench_requests.h"
#include "dll_heap_counter.h"
#include "hostkit/fixed_block.h"
#include "hostkit/plugin_library.h"
#include "protocol/charset.h"

namespace chatterwick::bench {
namespace {

constexpr wchar_t MESSENGER_CLASS[] = L"MsnMsgrUIManager";
constexpr int CLASS_NAME_UNITS = 256;
constexpr ULONG_PTR STATUS_MESSAGE_ID = 1351;
constexpr UINT STATUS_SEND_LIMIT_MS = 1000;  // as the plug-in's budget gives the first window

// Targets, as ratios to the floor: a request that publishes pays for finding
// the windows and sending the text, which leaves the plug-in little of its own.
constexpr double PUBLISHING_TARGET = 1.10;
constexpr double OTHER_TARGET = 2.0;

constexpr int ROUNDS = 101;
constexpr double BATCH_SECONDS = 0.002;

// The messenger's window, in this process: it only counts what it receives
// (the same work for the DLL and the floor), and keeps the text when asked.
struct MessengerSide {
    HWND window = nullptr;
    std::uint64_t received = 0;
    bool keepText = false;
    std::u16string lastText;
} messenger;

LRESULT CALLBACK messengerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_COPYDATA) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    const auto& data = *reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    ++messenger.received;
    if (messenger.keepText && data.cbData >= sizeof(char16_t)) {
        messenger.lastText.assign(static_cast<const char16_t*>(data.lpData),
                                  data.cbData / sizeof(char16_t) - 1);
    }
    return TRUE;
}

bool openMessengerWindow() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = messengerProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = MESSENGER_CLASS;
    RegisterClassW(&windowClass);
    messenger.window = CreateWindowExW(0, MESSENGER_CLASS, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                       nullptr, windowClass.hInstance, nullptr);
    return messenger.window != nullptr;
}

// The host's side of one request: the bytes in a fixed block, the call, and
// the answer's block freed again. Keeps the answer when asked.
void sendRequest(const hostkit::PluginLibrary& plugin, std::string_view bytes,
                 std::string* answer = nullptr) {
    const HGLOBAL block = hostkit::fixedBlockOf(bytes);
    auto count = static_cast<std::int32_t>(bytes.size());
    const HGLOBAL response = plugin.request(block, &count);
    if (answer != nullptr) {
        answer->assign(static_cast<const char*>(response), response != nullptr ? count : 0);
    }
    GlobalFree(response);
}

// One request as the floor makes it: its bytes, and what the DLL answered and
// published for them, so that every platform call works on the same sizes.
struct FloorRequest {
    std::string bytes;
    unsigned codePage = CP_UTF8;
    std::u16string responseText;
    bool publishes = false;
    std::u16string statusText;
};

// Scratch room of the floor's conversions, allocated once.
struct FloorBuffers {
    std::vector<wchar_t> wide;
    std::vector<char> narrow;
};

struct FoundWindows {
    std::array<HWND, 16> windows{};
    std::size_t count = 0;
};

BOOL CALLBACK collectWindow(HWND window, LPARAM argument) {
    auto& found = *reinterpret_cast<FoundWindows*>(argument);
    wchar_t className[CLASS_NAME_UNITS] = {};
    GetClassNameW(window, className, CLASS_NAME_UNITS);
    if (std::wcsncmp(className, MESSENGER_CLASS, std::size(MESSENGER_CLASS) - 1) == 0 &&
        found.count < found.windows.size()) {
        found.windows[found.count++] = window;
    }
    return TRUE;
}

void publishAsFloor(const std::u16string& statusText) {
    FoundWindows found;
    EnumWindows(collectWindow, reinterpret_cast<LPARAM>(&found));
    COPYDATASTRUCT record{};
    record.dwData = STATUS_MESSAGE_ID;
    record.cbData = static_cast<DWORD>((statusText.size() + 1) * sizeof(char16_t));
    record.lpData = const_cast<char16_t*>(statusText.c_str());
    // A publication that keeps to a budget reads the clock as it begins and
    // before each send.
    GetTickCount64();
    for (std::size_t i = 0; i < found.count; ++i) {
        GetWindowThreadProcessId(found.windows[i], nullptr);
        GetTickCount64();
        DWORD_PTR result = 0;
        SendMessageTimeoutW(found.windows[i], WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record),
                            SMTO_ABORTIFHUNG | SMTO_NORMAL, STATUS_SEND_LIMIT_MS, &result);
    }
}

// The calls that the request pays for whatever the plug-in does: the host's
// block in and freed, the decode (measure, convert), the publication, the
// encode (measure, convert) and the answer's block out and freed.
void floorRequest(const FloorRequest& request, FloorBuffers& buffers) {
    const auto byteCount = static_cast<int>(request.bytes.size());
    GlobalFree(hostkit::fixedBlockOf(request.bytes));
    const int units =
        MultiByteToWideChar(request.codePage, 0, request.bytes.data(), byteCount, nullptr, 0);
    MultiByteToWideChar(request.codePage, 0, request.bytes.data(), byteCount, buffers.wide.data(),
                        units);
    if (request.publishes) {
        publishAsFloor(request.statusText);
    }
    const auto* text = reinterpret_cast<const wchar_t*>(request.responseText.data());
    const auto textUnits = static_cast<int>(request.responseText.size());
    const int bytes =
        WideCharToMultiByte(request.codePage, 0, text, textUnits, nullptr, 0, nullptr, nullptr);
    WideCharToMultiByte(request.codePage, 0, text, textUnits, buffers.narrow.data(), bytes, nullptr,
                        nullptr);
    const HGLOBAL answer = GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(bytes) + 1);
    std::memcpy(answer, buffers.narrow.data(), static_cast<std::size_t>(bytes));
    static_cast<char*>(answer)[bytes] = '\0';
    GlobalFree(answer);
}

// One request kind: the requests of one measured step, sent in order, so that
// the plug-in's state is the same before and after the step.
struct Kind {
    std::string name;
    CharsetIndex charset;
    bool publishes;
    std::string expectedStatusLine;
    std::vector<std::string> blocks;
    std::vector<FloorRequest> floor;
    std::vector<HeapCalls> heapCalls;  // per request of the step
};

std::u16string decoded(std::string_view bytes, unsigned codePage) {
    const auto byteCount = static_cast<int>(bytes.size());
    const int units = MultiByteToWideChar(codePage, 0, bytes.data(), byteCount, nullptr, 0);
    std::u16string text(static_cast<std::size_t>(std::max(units, 0)), u'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), byteCount,
                        reinterpret_cast<wchar_t*>(text.data()), units);
    return text;
}

// Sends each request of the kind once, checks the answer and the
// publication, and keeps what the floor needs; the empty text when all is as
// expected, else what went wrong.
std::string prepareKind(const hostkit::PluginLibrary& plugin, Kind& kind) {
    kind.floor.clear();
    for (const std::string& block : kind.blocks) {
        std::string answer;
        const std::uint64_t receivedBefore = messenger.received;
        messenger.keepText = true;
        sendRequest(plugin, block, &answer);
        messenger.keepText = false;
        if (!answer.starts_with(kind.expectedStatusLine)) {
            return "unexpected answer: " + answer.substr(0, answer.find('\r'));
        }
        const bool published = messenger.received != receivedBefore;
        if (published != kind.publishes) {
            return published ? "published unexpectedly" : "published nothing";
        }
        const unsigned codePage = encodeCodePage(kind.charset);
        kind.floor.push_back({block, codePage, decoded(answer, codePage), kind.publishes,
                              published ? messenger.lastText : std::u16string()});
    }
    return {};
}

// In the steady state that the timing measures: after one step more, whose
// freed blocks the DLL's cache of small blocks keeps for the next.
void countHeapCalls(const hostkit::PluginLibrary& plugin, Kind& kind) {
    for (const std::string& block : kind.blocks) {
        sendRequest(plugin, block);
    }
    DllHeapCounter counter(static_cast<HMODULE>(plugin.nativeHandle()));
    kind.heapCalls.clear();
    if (!counter.hooked()) {
        return;  // nothing to count by: shown as such, not as no calls
    }
    for (const std::string& block : kind.blocks) {
        counter.reset();
        sendRequest(plugin, block);
        kind.heapCalls.push_back(counter.calls());
    }
}

double secondsPerTick() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1.0 / static_cast<double>(frequency.QuadPart);
}

template <typename Step>
double secondsFor(int steps, Step&& step) {
    LARGE_INTEGER start;
    LARGE_INTEGER stop;
    QueryPerformanceCounter(&start);
    for (int i = 0; i < steps; ++i) {
        step();
    }
    QueryPerformanceCounter(&stop);
    return static_cast<double>(stop.QuadPart - start.QuadPart) * secondsPerTick();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Timing {
    double ratio = 0;    // median of the rounds' ratios
    double dllNs = 0;    // median time of one step, through the DLL
    double floorNs = 0;  // median time of the floor's step
};

// Rounds of one batch of DLL steps and one of floor steps, in turns, so that
// both meet the same state of the machine; each round's ratio compares its
// two neighbouring batches.
Timing timeKind(const hostkit::PluginLibrary& plugin, const Kind& kind) {
    FloorBuffers buffers;
    for (const FloorRequest& request : kind.floor) {
        buffers.wide.resize(std::max(buffers.wide.size(), request.bytes.size() + 1));
        buffers.narrow.resize(std::max(buffers.narrow.size(), 3 * request.responseText.size() + 8));
    }
    const auto dllStep = [&] {
        for (const std::string& block : kind.blocks) {
            sendRequest(plugin, block);
        }
    };
    const auto floorStep = [&] {
        for (const FloorRequest& request : kind.floor) {
            floorRequest(request, buffers);
        }
    };
    int steps = 16;
    while (secondsFor(steps, dllStep) < BATCH_SECONDS) {
        steps *= 2;
    }
    std::vector<double> ratios, dllTimes, floorTimes;
    for (int round = 0; round < ROUNDS; ++round) {
        double dll = 0;
        double floor = 0;
        if (round % 2 == 0) {
            dll = secondsFor(steps, dllStep);
            floor = secondsFor(steps, floorStep);
        } else {
            floor = secondsFor(steps, floorStep);
            dll = secondsFor(steps, dllStep);
        }
        ratios.push_back(dll / floor);
        dllTimes.push_back(dll / steps * 1e9);
        floorTimes.push_back(floor / steps * 1e9);
    }
    return {median(ratios), median(dllTimes), median(floorTimes)};
}

std::vector<Kind> allKinds() {
    std::vector<Kind> kinds;
    for (const CharsetIndex charset : BENCH_CHARSETS) {
        const std::string label = "/" + charsetLabel(charset);
        kinds.push_back({"OnGhostBoot5+OnGhostExit" + label,
                         charset,
                         true,
                         "PLUGIN/2.0 204 ",
                         {pluginBlock(ghostBoot(u"kotone"), charset),
                          pluginBlock(ghostExit(u"kotone"), charset)},
                         {},
                         {}});
        for (const TypicalRequest& request : typicalRequests()) {
            if (request.addsGhost) {
                continue;  // measured with its exit above
            }
            kinds.push_back({request.name + label,
                             charset,
                             request.publishes,
                             request.expectedStatusLine,
                             {pluginBlock(request.shape, charset)},
                             {},
                             {}});
        }
    }
    return kinds;
}

std::vector<Kind> typicalKinds(std::string_view filter) {
    std::vector<Kind> kinds = allKinds();
    std::erase_if(kinds,
                  [&](const Kind& kind) { return kind.name.find(filter) == std::string::npos; });
    return kinds;
}

std::string heapCallsText(const std::vector<HeapCalls>& calls) {
    if (calls.empty()) {
        return "not counted (no msvcrt allocator imports)";
    }
    std::string text;
    for (const HeapCalls& call : calls) {
        text += (text.empty() ? "" : "+") + std::to_string(call.allocations);
    }
    return text;
}

bool loadWithDirectory(const hostkit::PluginLibrary& plugin) {
    constexpr std::string_view DIRECTORY = "C:\\host\\plugin\\chatterwick\\";
    return plugin.load(hostkit::fixedBlockOf(DIRECTORY),
                       static_cast<std::int32_t>(DIRECTORY.size())) == TRUE;
}

struct Options {
    std::string filter;
    std::filesystem::path pluginPath;
};

Options optionsOf(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--filter" && i + 1 < argc) {
            options.filter = argv[++i];
        } else {
            options.pluginPath = argument;
        }
    }
    if (options.pluginPath.empty()) {
        options.pluginPath =
            hostkit::defaultPluginCandidates(hostkit::executableDirectory()).front();
    }
    return options;
}

int run(const Options& options) {
    hostkit::PluginLibrary plugin(options.pluginPath);
    if (const std::string failure = plugin.open(); !failure.empty()) {
        std::fprintf(stderr, "dll bench: %s\n", failure.c_str());
        return 1;
    }
    if (!openMessengerWindow() || !loadWithDirectory(plugin)) {
        std::fprintf(stderr, "dll bench: no messenger window, or load failed\n");
        return 1;
    }
    // One ghost runs before every step, as in the native suite.
    sendRequest(plugin, pluginBlock(ghostBoot(runningGhostKey()), UTF_8));
    std::vector<Kind> kinds = typicalKinds(options.filter);
    for (Kind& kind : kinds) {
        if (const std::string failure = prepareKind(plugin, kind); !failure.empty()) {
            std::fprintf(stderr, "dll bench: %s: %s\n", kind.name.c_str(), failure.c_str());
            return 1;
        }
        countHeapCalls(plugin, kind);
    }

    std::printf(
        "\nThe DLL through request() / the platform calls of the same requests "
        "(one messenger window)\n");
    std::printf("  %-42s %8s %9s %9s %8s  %-8s %s\n", "", "ratio", "DLL ns", "floor ns", "heap",
                "target", "");
    int misses = 0;
    for (const Kind& kind : kinds) {
        const Timing timing = timeKind(plugin, kind);
        const double target = kind.publishes ? PUBLISHING_TARGET : OTHER_TARGET;
        const bool holds = timing.ratio <= target;
        misses += holds ? 0 : 1;
        std::printf("  %-42s %8.2f %9.0f %9.0f %8s  <= %-5.2f %s\n", kind.name.c_str(),
                    timing.ratio, timing.dllNs, timing.floorNs,
                    heapCallsText(kind.heapCalls).c_str(), target, holds ? "holds" : "MISSED");
    }
    std::printf(
        "\n  heap: allocations that reach the C runtime's heap per request (a step of two:\n"
        "  each); the DLL's operator new serves small blocks from a cache first\n");
    std::printf("\n%d target(s) missed\n", misses);
    plugin.unload();
    return 0;
}

}  // namespace
}  // namespace chatterwick::bench

int main(int argc, char** argv) {
    return chatterwick::bench::run(chatterwick::bench::optionsOf(argc, argv));
}

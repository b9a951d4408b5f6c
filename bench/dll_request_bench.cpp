// The built DLL where it runs (Windows, or Wine), through its exports: each
// typical request beside the platform calls that the request has to make in
// any case (the floor), as ratios measured in one run, and the heap calls the
// DLL makes per request; then the same as the ghosts, the talk text and the
// messenger windows grow. Times itself: Google Benchmark is not built for
// mingw-w64.
//
//   chatterwick_dll_bench.exe [--filter TEXT] [--before OTHER.dll] [PATH\\chatterwick.dll]
//
// --filter times only the kinds whose names hold TEXT; the DLL is by default
// the one beside the program. --before times another build of the DLL (under
// another file name) in the same rounds, beside the same floor, so that a
// change is measured in one run.

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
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
// the windows and sending the text, which leaves the plug-in little of its own;
// a long list of ghosts, a long talk text or a list of paths leaves it the
// storing and copying of what it keeps; a short request only the reading and
// writing of some hundred bytes, where the floor is two conversions.
constexpr double PUBLISHING_TARGET = 1.10;
constexpr double HUNDRED_GHOSTS_TARGET = 1.25;
constexpr double THOUSAND_GHOSTS_TARGET = 2.5;
constexpr double LONG_TALK_TARGET = 1.2;
constexpr double PATH_LIST_TARGET = 1.5;
constexpr double SHORT_TARGET = 1.3;

constexpr int ROUNDS = 101;
constexpr double BATCH_SECONDS = 0.002;

// The messenger's window, in this process: it only counts what it receives
// (the same work for the DLL and the floor), and keeps the text when asked.
struct MessengerSide {
    std::vector<HWND> windows;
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

// Opens or closes messenger windows until `count` are open.
bool openMessengerWindows(std::size_t count) {
    static const bool registered = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = messengerProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = MESSENGER_CLASS;
        return RegisterClassW(&windowClass) != 0;
    }();
    while (messenger.windows.size() > count) {
        DestroyWindow(messenger.windows.back());
        messenger.windows.pop_back();
    }
    while (registered && messenger.windows.size() < count) {
        const HWND window = CreateWindowExW(0, MESSENGER_CLASS, L"", WS_OVERLAPPED, 0, 0, 0, 0,
                                            nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (window == nullptr) {
            return false;
        }
        messenger.windows.push_back(window);
    }
    return messenger.windows.size() == count;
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

// What runs around a measured step: the ghosts listed (the running one
// included) and the messenger windows open.
struct Scene {
    std::size_t ghosts = 1;
    std::size_t windows = 1;
};

// One request kind: the requests of one measured step, sent in order, so that
// the plug-in's state is the same before and after the step.
struct Kind {
    std::string name;
    CharsetIndex charset;
    bool publishes;
    std::string expectedStatusLine;
    std::vector<std::string> blocks;
    Scene scene;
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
        if (published != (kind.publishes && kind.scene.windows > 0)) {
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

void sendStep(const hostkit::PluginLibrary& plugin, const Kind& kind) {
    for (const std::string& block : kind.blocks) {
        sendRequest(plugin, block);
    }
}

// Rounds of one batch of steps of each DLL and one of floor steps, in turns
// (the order turning each round), so that all meet the same state of the
// machine; each round's ratio compares a DLL's batch with the floor's of the
// same round. One Timing per DLL, in the order given.
std::vector<Timing> timeKind(const std::vector<const hostkit::PluginLibrary*>& plugins,
                             const Kind& kind) {
    FloorBuffers buffers;
    for (const FloorRequest& request : kind.floor) {
        buffers.wide.resize(std::max(buffers.wide.size(), request.bytes.size() + 1));
        buffers.narrow.resize(std::max(buffers.narrow.size(), 3 * request.responseText.size() + 8));
    }
    const auto floorStep = [&] {
        for (const FloorRequest& request : kind.floor) {
            floorRequest(request, buffers);
        }
    };
    int steps = 16;
    while (secondsFor(steps, floorStep) < BATCH_SECONDS) {
        steps *= 2;
    }
    const std::size_t parts = plugins.size() + 1;  // the last part is the floor
    std::vector<std::vector<double>> seconds(parts);
    for (int round = 0; round < ROUNDS; ++round) {
        for (std::size_t turn = 0; turn < parts; ++turn) {
            const std::size_t part = (turn + static_cast<std::size_t>(round)) % parts;
            seconds[part].push_back(part == plugins.size() ? secondsFor(steps, floorStep)
                                                           : secondsFor(steps, [&] {
                                                                 sendStep(*plugins[part], kind);
                                                             }));
        }
    }
    std::vector<Timing> timings;
    for (std::size_t part = 0; part < plugins.size(); ++part) {
        std::vector<double> ratios;
        for (int round = 0; round < ROUNDS; ++round) {
            ratios.push_back(seconds[part][static_cast<std::size_t>(round)] /
                             seconds.back()[static_cast<std::size_t>(round)]);
        }
        timings.push_back({median(ratios), median(seconds[part]) / steps * 1e9,
                           median(seconds.back()) / steps * 1e9});
    }
    return timings;
}

// A talk text of about `bytes` bytes in UTF-8 (Japanese, three bytes a
// character; ASCII below a dozen bytes).
std::u16string talkOfBytes(std::size_t bytes) {
    if (bytes < 12) {
        return std::u16string(bytes, u't');
    }
    constexpr std::u16string_view SENTENCE = u"今日はいい天気ですね。少し散歩に出かけませんか？";
    std::u16string text;
    while (text.size() < bytes / 3) {
        text += SENTENCE.substr(0, std::min(SENTENCE.size(), bytes / 3 - text.size()));
    }
    return text;
}

RequestShape talkOf(std::size_t bytes) {
    RequestShape shape = setOriginalText(runningGhostKey());
    shape.headers.back().value = talkOfBytes(bytes);
    return shape;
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
                             {},
                             {}});
        }
        kinds.push_back(
            {"unknownID" + label,
             charset,
             false,
             "PLUGIN/2.0 ",
             {pluginBlock({u"GET", {{u"Sender", u"host"}, {u"ID", u"OnOther"}}}, charset)},
             {},
             {},
             {}});
        kinds.push_back({"unknownID5" + label,
                         charset,
                         false,
                         "PLUGIN/2.0 ",
                         {pluginBlock(ghostBoot(u"kotone"), charset)},
                         {},
                         {},
                         {}});
        kinds.back().blocks.front().replace(kinds.back().blocks.front().find("OnGhostBoot"), 11,
                                            "OnGhostBooX");
        for (const std::size_t bytes : {10, 1024, 64 * 1024}) {
            kinds.push_back({"OnSetOriginalText " + std::to_string(bytes) + " B" + label,
                             charset,
                             true,
                             "PLUGIN/2.0 204 ",
                             {pluginBlock(talkOf(bytes), charset)},
                             {},
                             {},
                             {}});
        }
    }
    const std::string talk = pluginBlock(setOriginalText(runningGhostKey()), UTF_8);
    for (const std::size_t ghosts : {1, 10, 100, 1000}) {
        kinds.push_back({"OnSetOriginalText2, " + std::to_string(ghosts) + " ghosts/UTF-8",
                         UTF_8,
                         true,
                         "PLUGIN/2.0 204 ",
                         {talk},
                         {.ghosts = ghosts},
                         {},
                         {}});
    }
    const std::string second = pluginBlock(typicalRequests()[1].shape, UTF_8);
    for (const std::size_t windows : {0, 1, 4, 16}) {
        const std::string suffix = ", " + std::to_string(windows) + " windows/UTF-8";
        kinds.push_back({"OnSetOriginalText2" + suffix,
                         UTF_8,
                         true,
                         "PLUGIN/2.0 204 ",
                         {talk},
                         {.windows = windows},
                         {},
                         {}});
        kinds.push_back({"OnSecondChange" + suffix,
                         UTF_8,
                         false,
                         "PLUGIN/2.0 204 ",
                         {second},
                         {.windows = windows},
                         {},
                         {}});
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

double targetOf(const Kind& kind) {
    if (kind.scene.ghosts >= 1000) {
        return THOUSAND_GHOSTS_TARGET;
    }
    if (kind.scene.ghosts >= 100) {
        return HUNDRED_GHOSTS_TARGET;
    }
    if (kind.name.find("65536 B") != std::string::npos) {
        return LONG_TALK_TARGET;
    }
    if (kind.publishes) {
        return PUBLISHING_TARGET;
    }
    return kind.name.starts_with("ghostpathlist") ? PATH_LIST_TARGET : SHORT_TARGET;
}

bool loadWithDirectory(const hostkit::PluginLibrary& plugin) {
    constexpr std::string_view DIRECTORY = "C:\\host\\plugin\\chatterwick\\";
    return plugin.load(hostkit::fixedBlockOf(DIRECTORY),
                       static_cast<std::int32_t>(DIRECTORY.size())) == TRUE;
}

struct Options {
    std::string filter;
    std::filesystem::path pluginPath;
    std::filesystem::path beforePath;  // none when empty
};

Options optionsOf(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--filter" && i + 1 < argc) {
            options.filter = argv[++i];
        } else if (argument == "--before" && i + 1 < argc) {
            options.beforePath = argv[++i];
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

// One DLL under measure, with the ghosts it lists besides the running one.
struct Measured {
    std::unique_ptr<hostkit::PluginLibrary> plugin;
    std::size_t extraGhosts = 0;
};

// The ghosts and windows of the kind's scene, in every DLL, each window then
// holding the current status (so that no catch-up is due in the step).
bool arrangeScene(std::vector<Measured>& measured, const Scene& scene) {
    if (!openMessengerWindows(scene.windows)) {
        return false;
    }
    for (Measured& one : measured) {
        for (; one.extraGhosts + 1 < scene.ghosts; ++one.extraGhosts) {
            sendRequest(*one.plugin,
                        pluginBlock(ghostBoot(numberedGhostKey(one.extraGhosts)), UTF_8));
        }
        for (; one.extraGhosts + 1 > scene.ghosts; --one.extraGhosts) {
            sendRequest(*one.plugin,
                        pluginBlock(ghostExit(numberedGhostKey(one.extraGhosts - 1)), UTF_8));
        }
        sendRequest(*one.plugin, pluginBlock(setOriginalText(runningGhostKey()), UTF_8));
    }
    return true;
}

// What a catch-up costs the second it runs: OnSecondChange a second apart,
// with 16 windows that hold the status, beside one enumeration of the windows
// with their class names. A few samples: each takes a second.
void timeCatchUp(std::vector<Measured>& measured) {
    constexpr int SAMPLES = 11;
    if (!arrangeScene(measured, {.windows = 16})) {
        return;
    }
    const std::string second = pluginBlock(typicalRequests()[1].shape, UTF_8);
    std::vector<double> catchUps;
    std::vector<double> enumerations;
    for (int sample = 0; sample < SAMPLES; ++sample) {
        Sleep(1010);
        catchUps.push_back(secondsFor(1, [&] { sendRequest(*measured.front().plugin, second); }));
        enumerations.push_back(secondsFor(1, [] {
            FoundWindows found;
            EnumWindows(collectWindow, reinterpret_cast<LPARAM>(&found));
        }));
    }
    std::printf(
        "\n  OnSecondChange when its catch-up runs (once a second), 16 windows holding the\n"
        "  status: %.0f ns; one EnumWindows with the class names: %.0f ns (medians of %d)\n",
        median(catchUps) * 1e9, median(enumerations) * 1e9, SAMPLES);
}

int run(const Options& options) {
    std::vector<Measured> measured;
    for (const std::filesystem::path& path : {options.pluginPath, options.beforePath}) {
        if (path.empty()) {
            continue;
        }
        auto plugin = std::make_unique<hostkit::PluginLibrary>(path);
        if (const std::string failure = plugin->open(); !failure.empty()) {
            std::fprintf(stderr, "dll bench: %s\n", failure.c_str());
            return 1;
        }
        measured.push_back({std::move(plugin), 0});
    }
    if (!openMessengerWindows(1)) {
        std::fprintf(stderr, "dll bench: no messenger window\n");
        return 1;
    }
    for (const Measured& one : measured) {
        if (!loadWithDirectory(*one.plugin)) {
            std::fprintf(stderr, "dll bench: load failed\n");
            return 1;
        }
        // One ghost runs before every step, as in the native suite.
        sendRequest(*one.plugin, pluginBlock(ghostBoot(runningGhostKey()), UTF_8));
    }
    std::vector<const hostkit::PluginLibrary*> plugins;
    for (const Measured& one : measured) {
        plugins.push_back(one.plugin.get());
    }
    const bool before = measured.size() > 1;

    std::printf(
        "\nThe DLL through request() / the platform calls of the same requests "
        "(one messenger window and one ghost unless said)%s\n",
        before ? ", beside the DLL given by --before" : "");
    std::printf("  %-42s %8s %9s %9s %8s  %-8s %-6s", "", "ratio", "DLL ns", "floor ns", "heap",
                "target", "");
    if (before) {
        std::printf(" %8s %9s", "before", "before ns");
    }
    std::printf("\n");
    int misses = 0;
    for (Kind& kind : typicalKinds(options.filter)) {
        if (!arrangeScene(measured, kind.scene)) {
            std::fprintf(stderr, "dll bench: %s: no messenger windows\n", kind.name.c_str());
            return 1;
        }
        for (const Measured& one : measured) {
            if (const std::string failure = prepareKind(*one.plugin, kind); !failure.empty()) {
                std::fprintf(stderr, "dll bench: %s (%s): %s\n", kind.name.c_str(),
                             one.plugin->path().filename().string().c_str(), failure.c_str());
                return 1;
            }
        }
        prepareKind(*plugins.front(), kind);  // the floor of the DLL under measure
        countHeapCalls(*plugins.front(), kind);
        const std::vector<Timing> timings = timeKind(plugins, kind);
        const Timing& timing = timings.front();
        const double target = targetOf(kind);
        const bool holds = timing.ratio <= target;
        misses += holds ? 0 : 1;
        std::printf("  %-42s %8.2f %9.0f %9.0f %8s  <= %-5.2f %-6s", kind.name.c_str(),
                    timing.ratio, timing.dllNs, timing.floorNs,
                    heapCallsText(kind.heapCalls).c_str(), target, holds ? "holds" : "MISSED");
        if (before) {
            std::printf(" %8.2f %9.0f", timings[1].ratio, timings[1].dllNs);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    std::printf(
        "\n  heap: allocations that reach the C runtime's heap per request (a step of two:\n"
        "  each); the DLL's operator new serves small blocks from a cache first\n");
    std::printf("\n%d target(s) missed\n", misses);
    if (options.filter.empty() || options.filter == "catch-up") {
        timeCatchUp(measured);
    }
    for (const Measured& one : measured) {
        one.plugin->unload();
    }
    return 0;
}

}  // namespace
}  // namespace chatterwick::bench

int main(int argc, char** argv) {
    return chatterwick::bench::run(chatterwick::bench::optionsOf(argc, argv));
}

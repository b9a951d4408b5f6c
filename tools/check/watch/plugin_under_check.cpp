// The plug-in driven by one check, with the memory contract judged at every
// call: the kit's export calls, with the memory watch's blocks.

#include "tools/check/watch/plugin_under_check.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/win32_api.h"
#include "protocol/text_conversion.h"
#include "tools/check/watch/call_thunk.h"
#include "tools/check/watch/host_life.h"

#include "tools/common/fixed_text.h"
#include "tools/common/session.h"

namespace chatterwick::tool {
namespace {

// The exports as the library gave them; the library's own pointers are
// turned to the functions below, which call them through the checking
// routine.
hostkit::LoadFunction exportedLoad = nullptr;
hostkit::RequestFunction exportedRequest = nullptr;
hostkit::UnloadFunction exportedUnload = nullptr;

std::uintptr_t word(const void* pointer) {
    return reinterpret_cast<std::uintptr_t>(pointer);
}

// Plain C++ functions have the cdecl convention the exports are called with.
BOOL checkedLoad(HGLOBAL directory, std::int32_t count) {
    return static_cast<BOOL>(checkedCall(reinterpret_cast<ExportAddress>(exportedLoad),
                                         word(directory), static_cast<std::uint32_t>(count)));
}

HGLOBAL checkedRequest(HGLOBAL block, std::int32_t* count) {
    return reinterpret_cast<HGLOBAL>(
        checkedCall(reinterpret_cast<ExportAddress>(exportedRequest), word(block), word(count)));
}

BOOL checkedUnload() {
    return static_cast<BOOL>(checkedCall(reinterpret_cast<ExportAddress>(exportedUnload)));
}

void callThroughTheThunk(hostkit::PluginLibrary& library) {
    exportedLoad = std::exchange(library.load, &checkedLoad);
    exportedRequest = std::exchange(library.request, &checkedRequest);
    exportedUnload = std::exchange(library.unload, &checkedUnload);
}

// A request slower than this freezes the host's window: the host calls on
// its window's thread, which handles no message meanwhile; load and unload
// keep the whole call's allowance (--timeout-ms), as a host waits for them
// at its start and end. Slower than a frame, a cheap request makes the window
// stutter: a note, judged where the requests are cheap ones.
constexpr std::chrono::milliseconds SLOWEST_REQUEST{2000};
constexpr std::chrono::milliseconds FRAME{100};
// The host's life after the release when no thread of the plug-in is left:
// a few of a timer's ticks.
constexpr std::chrono::milliseconds SHORT_LIFE{100};

// The one plug-in of this process, for the access fault handler.
PluginUnderCheck* current = nullptr;
std::string lastStep;

// A request as a report of a hang or a crash names it: its first line, its
// shape where it is not the usual one (a large request, an event without
// the Sender line every host sends) and its ID.
std::string summaryOf(std::string_view bytes) {
    constexpr std::size_t SHOWN = 40;
    constexpr std::size_t LARGE = 64 * 1024;
    const std::string_view first = bytes.substr(0, std::min(bytes.find_first_of("\r\n"), SHOWN));
    std::string summary = "\"" + std::string(first) + "\"";
    if (bytes.size() >= LARGE) {
        summary += ", " + std::to_string(bytes.size() / 1024) + " KiB";
    }
    if (bytes.find("\r\nID: ") != std::string_view::npos &&
        bytes.find("\r\nSender: ") == std::string_view::npos) {
        summary += ", no Sender line";
    }
    if (const std::size_t id = bytes.find("\r\nID: "); id != std::string_view::npos) {
        const std::string_view value = bytes.substr(id + 6);
        summary +=
            ", ID " + std::string(value.substr(0, std::min(value.find_first_of("\r\n"), SHOWN)));
    }
    return summary;
}

// A request in full, as a report shows it and a session replays it; nothing
// for one too long to read in a report (the large requests of the checks).
constexpr std::size_t MAX_SHOWN_REQUEST_BYTES = 16 * 1024;

std::string sentOf(std::string_view bytes) {
    if (bytes.size() > MAX_SHOWN_REQUEST_BYTES) {
        return {};
    }
    std::string text;
    for (const std::string& line : requestInSession(bytes)) {
        text += line + '\n';
    }
    return text;
}

}  // namespace

PluginUnderCheck::~PluginUnderCheck() {
    if (current == this) {
        current = nullptr;
    }
}

std::string PluginUnderCheck::open() {
    if (!harms_.started()) {
        harms_.start();  // before the library's initialisers run
    }
    harms_.ownChange([this] { watch_.prepare(); });
    if (std::string error = library_.open(); !error.empty()) {
        return error;
    }
    harms_.ownChange([this] { unwatched_ = watch_.watch(library_); });
    callThroughTheThunk(library_);
    opened_ = true;
    loadedSinceOpen_ = false;
    current = this;
    watch_.onAccessFault(&PluginUnderCheck::tellAccessFault);
    return {};
}

// In the handler of an access fault, which ends the process: the step
// announced once more, with what the fault was, and nothing allocated.
void PluginUnderCheck::tellAccessFault(std::string_view meaning) {
    static FixedText<2048> step;
    step = {};
    if (current != nullptr && current->announceFault_ != nullptr) {
        step << lastStep << ": " << meaning;
        current->announceFault_(step.view());
    }
}

std::string PluginUnderCheck::callName() const {
    if (call_ != "request") {
        return call_;
    }
    return "request " + std::to_string(requests_) + (place_.empty() ? "" : " at " + place_);
}

std::string PluginUnderCheck::currentRequest() const {
    return call_ == "request" ? callName() + " (" + requestSummary_ + ")"
           : call_.empty()    ? std::string()
                              : call_;
}

void PluginUnderCheck::fault(Kind kind, const std::string& what) {
    faults_.push_back({kind, callName() + " (step " + std::to_string(steps_) + "): " + what,
                       currentRequest(), currentSent()});
}

void PluginUnderCheck::formFault(Kind kind, std::string what) {
    formFaults_.push_back({kind, std::move(what), currentRequest(), currentSent()});
}

void PluginUnderCheck::strictNote(Kind kind, std::string what) {
    strictNotes_.push_back({kind, std::move(what), currentRequest(), currentSent()});
}

void PluginUnderCheck::collectFaults() {
    for (const Finding& seen : watch_.takeFaults()) {
        fault(seen.kind, seen.text);
    }
}

const std::vector<Finding>& PluginUnderCheck::allFaults() {
    collectFaults();
    return faults_;
}

std::optional<Finding> PluginUnderCheck::firstFault() {
    collectFaults();
    return faults_.empty() ? std::nullopt : std::optional(faults_.front());
}

HGLOBAL PluginUnderCheck::blockOf(std::string_view bytes) {
    hostBlock_ = watch_.hostBlock(bytes, blockRole_);
    return hostBlock_;
}

void PluginUnderCheck::beforeCall(const char* exportName) {
    call_ = exportName;
    ++steps_;
    if (call_ != "request") {
        lastStep = std::string(exportName) + " at step " + std::to_string(steps_);
    } else if (place_.empty()) {
        lastStep = "request at step " + std::to_string(steps_) + " (request " +
                   std::to_string(requests_) + "; " + requestSummary_ + ")";
    } else {
        lastStep = "request at " + place_ + " (step " + std::to_string(steps_) + ", request " +
                   std::to_string(requests_) + "; " + requestSummary_ + ")";
    }
    announce_(lastStep, currentSent());
    if (call_ == "request") {
        harms_.beforeRequest(requests_);
    }
    watch_.enterPlugin(callName());
    callStart_ = std::chrono::steady_clock::now();
}

void PluginUnderCheck::announceStep(const std::string& step) {
    lastStep = step;
    announce_(step, {});
}

void PluginUnderCheck::afterCall() {
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - callStart_);
    watch_.leavePlugin();
    if (call_ == "request" && took > SLOWEST_REQUEST && !slowTold_) {
        slowTold_ = true;
        fault(
            Kind::slowRequest,
            "took " + std::to_string(took.count()) + " ms, longer than a host's window can wait (" +
                std::to_string(SLOWEST_REQUEST.count()) +
                " ms): the host calls on its window's thread, and its window is frozen meanwhile");
    } else if (call_ == "request" && took > FRAME && notes_.empty() && harms_.readsSparsely()) {
        notes_.push_back(callName() + " took " + std::to_string(took.count()) +
                         " ms, longer than a frame of the host's window (" +
                         std::to_string(FRAME.count()) + " ms): it stutters");
    }
    if (const auto changed = changedByLastCall()) {
        fault(changed->kind, changed->text);
    }
    harms_.afterCall(callName(), call_ == "request");
    collectFaults();
    if (hostBlock_ != nullptr && watch_.watching() && watch_.stateOf(hostBlock_).live) {
        fault(Kind::blockNotFreed,
              blockRole_ + " was not freed (the plug-in must free it with GlobalFree)");
    }
    hostBlock_ = nullptr;
}

BOOL PluginUnderCheck::load(const std::optional<std::string>& directory) {
    blockRole_ = "the load block";
    loadedSinceOpen_ = true;
    const hostkit::LoadAnswer answer = hostkit::callLoad(library_, directory, *this);
    return answer.result.value_or(FALSE);
}

PluginAnswer PluginUnderCheck::request(std::string_view bytes,
                                       std::optional<std::int32_t> givenCount) {
    ++requests_;
    place_ = std::exchange(nextPlace_, {});
    blockRole_ = "the request block of request " + std::to_string(requests_);
    requestSummary_ = summaryOf(bytes);
    requestSent_ = sentOf(bytes);
    requestSize_ =
        static_cast<std::size_t>(givenCount.value_or(static_cast<std::int32_t>(bytes.size())));
    const hostkit::RequestAnswer answer = hostkit::callRequest(library_, bytes, *this, givenCount);
    return {answer.returnedBlock, answer.response.value_or(std::string()),
            answer.response.has_value()};
}

// Judges the block and the count the plug-in returned, before the kit reads them.
bool PluginUnderCheck::mayRead(HGLOBAL answer, std::int32_t count) {
    if (count < 0) {
        fault(Kind::negativeCount, "the count is negative (" + std::to_string(count) + ")");
        return false;
    }
    if (!watch_.watching()) {
        return true;
    }
    const std::string role = "the answer block of request " + std::to_string(requests_);
    const auto needed = static_cast<std::size_t>(count) + 1;
    const char* const unset = static_cast<std::size_t>(count) == requestSize_
                                  ? " (the count still holds the request's length: left unset?)"
                                  : "";
    const MemoryWatch::BlockState state = watch_.stateOf(answer);
    if (!state.known || state.owner != BlockOwner::plugin || !state.live) {
        fault(Kind::answerNotABlock,
              role +
                  " is not a live GlobalAlloc block of the plug-in (malloc'd, static or already "
                  "freed memory?)");
        return false;
    }
    if (state.moveable) {
        fault(Kind::answerMoveable,
              role +
                  " is the handle of a moveable block, not its address (the host reads the handle "
                  "as the address: allocate the answer with GMEM_FIXED)");
        return false;
    }
    watch_.handedToHost(answer, role);
    collectFaults();
    if (state.size < needed) {
        fault(Kind::answerTooShort,
              role + " has " + std::to_string(state.size) +
                  " bytes, fewer than count + 1 = " + std::to_string(needed) +
                  ": the count is too long, or the terminating zero is missing" + unset);
        return false;
    }
    if (static_cast<const char*>(answer)[count] != '\0') {
        fault(Kind::noTerminatingZero,
              "no zero byte at index count (" + std::to_string(count) + ") of " + role +
                  ": the count is too short, or the terminating zero is missing" + unset);
    }
    return true;
}

void PluginUnderCheck::freeAnswer(HGLOBAL answer) {
    watch_.freeAsHost(answer);
}

BOOL PluginUnderCheck::unload() {
    beforeCall("unload");
    const BOOL result = library_.unload();
    afterCall();
    if (harms_.readsSparsely()) {
        return result;  // judged at the stretch's last unload
    }
    const std::string step = lastStep;
    for (const Finding& harm : harms_.afterUnload(
             step, [this](const std::string& text) { announceStep(text); }, library_)) {
        if (rowOf(harm.kind).role == Role::note) {
            strictNote(harm.kind, harm.text);
        } else {
            fault(harm.kind, harm.text);
        }
    }
    return result;
}

BOOL PluginUnderCheck::unloadAsAHost() {
    beforeCall("unload");
    const BOOL result = library_.unload();
    const HostFile own;
    // The whole grace time while a thread of the plug-in may still run;
    // what it left on this thread (a timer, a hook, a quit) shows at once.
    // Counted before the release, which is announced as soon as it is done.
    const std::chrono::milliseconds life = harms_.staysAfterRelease() ? GRACE_TIME : SHORT_LIFE;
    library_.close();
    released_ = true;
    announceStep(graceAfterReleaseStep(life.count()));
    afterCall();
    if (const auto ended = liveOnAsAHost(life)) {
        fault(ended->kind, ended->what);
    }
    if (!own.stillOpen()) {
        fault(Kind::closedHostFile,
              "a file the host opened after unload returned was closed by the time the host had "
              "lived on after the release: the plug-in closed a handle or descriptor a second "
              "time, which by then was the host's");
    }
    return result;
}

void PluginUnderCheck::detach() {
    beforeCall("process detach");
    library_.close();
    // Released: a thread of the plug-in that crashes from here on does so
    // after the release, however long the state takes to read.
    announceStep(graceAfterReleaseStep(GRACE_TIME.count()));
    afterCall();
}

std::string PluginUnderCheck::processEndStep() {
    return lastStep = "process detach at step " + std::to_string(++steps_) +
                      " (the process ends without unload)";
}

void PluginUnderCheck::finish() {
    const HarmWatch::Ending heap = harms_.heapGrowth();
    if (heap.fault) {
        faults_.push_back(*heap.fault);
    }
    if (!heap.note.empty()) {
        notes_.push_back(heap.note);
    }
    if (harms_.leftAThreadRunning() || endsProcess_ || released_) {
        return;  // its fault is told, or the process's end releases it
    }
    if (library_.isOpen() && !loadedSinceOpen_) {
        return;
    }
    if (library_.isOpen()) {
        announceStep("the library's release after the check, as the host releases it");
        library_.close();
    }
    if (harms_.staysAfterRelease()) {
        announceStep(graceAfterReleaseStep(GRACE_TIME.count()));
        std::this_thread::sleep_for(GRACE_TIME);
    }
}

void PluginUnderCheck::checkNothingLeft(const char* after) {
    if (watch_.watching() && watch_.liveBlocksOfPlugin() > 0) {
        notes_.push_back(std::to_string(watch_.liveBlocksOfPlugin()) + " block(s) of " +
                         std::to_string(watch_.liveBytesOfPlugin()) +
                         " bytes that the plug-in allocated are still held after " + after);
    }
}

std::string PluginUnderCheck::folderForLoad() const {
    const std::filesystem::path folder = library_.path().parent_path();
#ifdef _WIN32
    const std::wstring wide = folder.wstring() + L"\\";
    return encodeText(std::u16string(wide.begin(), wide.end()), CP_OEMCP);
#else
    return folder.string() + "/";
#endif
}

std::vector<std::string> PluginUnderCheck::filesInFolder() const {
    std::vector<std::string> files;
    std::error_code error;
    const std::filesystem::path folder = library_.path().parent_path();
    for (auto entry = std::filesystem::recursive_directory_iterator(folder, error);
         !error && entry != std::filesystem::recursive_directory_iterator();
         entry.increment(error)) {
        if (entry->is_regular_file(error)) {
            files.push_back(hostkit::pathText(entry->path().lexically_relative(folder)));
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace chatterwick::tool

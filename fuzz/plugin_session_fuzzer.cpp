// A whole plug-in life driven through the three exports: the input is cut into
// operations (load, unload, requests of raw or built bytes, messenger windows
// opened and closed, events queued), and after each one the plug-in must agree
// with a model of what the host and the messenger may rely on: every answer
// well formed, every status text of the fixed form and showing the ghosts as
// they now are, one publication per receiving window for each ghost event and
// each talk text, at most one per window at OnSecondChange (the current status
// for a window that does not hold it), none for a refused request, and the ghost list either
// untouched or changed exactly as the request says.
//
// Input format (fuzz/make_seeds.py writes it): an operation byte (its value
// modulo 7: load, unload, raw request, built request, open window, close
// window, queue event), then what that operation reads, as OperationInput
// below says.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "host/exports.h"
#include "hostkit/answer_reader.h"
#include "hostkit/fixed_block.h"
#include "hostkit/messenger_windows.h"
#include "hostkit/request_text.h"
#include "messenger/talk_texts.h"
#include "protocol/charset.h"
#include "protocol/plugin_context.h"
#include "protocol/request_parser.h"
#include "protocol/text_conversion.h"
#include "state/pending_events.h"

namespace {

using namespace chatterwick;
using hostkit::MessengerWindows;
using hostkit::WindowKind;

// The abort is what makes the fuzzing engine stop and report the input as a failure.
[[noreturn]] void fail(const std::string& problem) {
    std::fprintf(stderr, "finding: %s\n", problem.c_str());
    std::abort();
}

void require(bool holds, const char* problem) {
    if (!holds) {
        fail(problem);
    }
}

// Made at the first call and kept for the whole process, so each input has to close its windows
// before it ends.
MessengerWindows& windows() {
    static MessengerWindows open;
    return open;
}

constexpr std::size_t MAX_OPEN_WINDOWS = 4;

constexpr std::array<const char*, 4> CHARSET_NAMES = {"Shift_JIS", "ISO-2022-JP", "EUC-JP",
                                                      "UTF-8"};
// The last two are neither GET nor NOTIFY: expect wants 400 for them once the request parses,
// which also checks that methods are compared with case.
constexpr std::array<const char*, 4> METHODS = {"GET", "NOTIFY", "POST", "get"};
// The last four match no branch in expect: a wrong case, a known ID with a letter added, an empty
// one and an unknown one must all leave the plug-in's state alone.
constexpr std::array<const char*, 15> IDS = {"OnGhostBoot",
                                             "OnGhostExit",
                                             "OnGhostInfoUpdate",
                                             "OnSetOriginalText",
                                             "OnSecondChange",
                                             "version",
                                             "installedplugin",
                                             "ghostpathlist",
                                             "balloonpathlist",
                                             "headlinepathlist",
                                             "pluginpathlist",
                                             "Version",
                                             "OnGhostBootX",
                                             "",
                                             "OnOther"};
// "a" and "A" are two different keys to the model, which compares exactly. The empty key equals
// that of a request without Reference3, as referenceAt reads a missing reference as empty.
constexpr std::array<const char*, 4> KEYS = {"a", "b", "A", ""};

// The input, read front to back: one byte per choice, and each text after its
// length (one byte; two, little-endian, for a request), so that seeds can be
// written by hand. An exhausted input reads as zeros.
class OperationInput {
  public:
    // Keeps a view of the engine's buffer, not a copy, so it must not outlive the call that passed
    // the data.
    OperationInput(const std::uint8_t* data, std::size_t size)
        : rest_(reinterpret_cast<const char*>(data), size) {}

    bool empty() const { return rest_.empty(); }

    std::uint8_t byte() {
        if (rest_.empty()) {
            return 0;
        }
        const auto value = static_cast<std::uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return value;
    }

    bool flag() { return byte() % 2 == 1; }
    // The highest value is included: upTo(6) on the byte 9 gives 9 % 7 = 2.
    std::size_t upTo(std::size_t highest) { return byte() % (highest + 1); }

    template <typename T, std::size_t N>
    const T& pick(const std::array<T, N>& choices) {
        return choices[byte() % N];
    }

    std::string text() { return take(byte()); }
    std::string longText() {
        // The low byte is read in a statement of its own because the order of two byte() calls
        // within one expression would not be fixed. The bytes 0x34 0x12 ask for 0x1234 = 4660
        // bytes.
        const std::size_t low = byte();
        return take(low | std::size_t{byte()} << 8);
    }

  private:
    // A length beyond the end yields what is left, so a text can be shorter than its length byte
    // says.
    std::string take(std::size_t length) {
        const std::string_view taken = rest_.substr(0, length);
        rest_.remove_prefix(taken.size());
        return std::string(taken);
    }

    std::string_view rest_;
};

// ---- the model ------------------------------------------------------------

// Reference0's pieces as the ghost registry must read them: one optional
// sign, digits only, at most 4294967295, a minus wrapping modulo 2^32.
std::optional<std::uint32_t> pieceValue(std::u16string_view piece) {
    bool negative = false;
    if (!piece.empty() && (piece[0] == u'-' || piece[0] == u'+')) {
        negative = piece[0] == u'-';
        piece.remove_prefix(1);
    }
    // Refuses an empty piece as well as a sign with no digits after it.
    if (piece.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char16_t unit : piece) {
        if (unit < u'0' || unit > u'9') {
            return std::nullopt;
        }
        value = value * 10 + (unit - u'0');
        // Tested after each digit, so value never passes 4294967295 * 10 + 9 and cannot overflow
        // 64 bits, however long the piece is. "4294967296" is refused at its last digit.
        if (value > 0xFFFFFFFFu) {
            return std::nullopt;
        }
    }
    const auto result = static_cast<std::uint32_t>(value);
    // Subtracting from an unsigned zero wraps: "-1" gives 4294967295 and "-0" gives 0.
    return negative ? static_cast<std::uint32_t>(0u - result) : result;
}

// An empty Reference0 is a valid empty list, but an empty piece within a longer one refuses the
// whole. "1", separator, "-1" gives {1, 4294967295}; "1" with a separator after it is refused for
// the empty piece at the end.
std::optional<std::vector<std::uint32_t>> reference0Values(std::u16string_view reference0) {
    std::vector<std::uint32_t> values;
    if (reference0.empty()) {
        return values;
    }
    for (;;) {
        const std::size_t separator = reference0.find(LIST_SEPARATOR);
        const auto value = pieceValue(reference0.substr(0, separator));
        if (!value) {
            return std::nullopt;
        }
        values.push_back(*value);
        if (separator == std::u16string_view::npos) {
            return values;
        }
        reference0.remove_prefix(separator + 1);
    }
}

std::u16string referenceAt(const std::vector<std::u16string>& references, std::size_t index) {
    return index < references.size() ? references[index] : std::u16string();
}

// Only Reference0 can make this fail; References 1 to 4 are taken as they are, and missing ones
// become empty.
std::optional<GhostEntry> ghostFrom(const std::vector<std::u16string>& references) {
    const auto values = reference0Values(referenceAt(references, 0));
    if (!values) {
        return std::nullopt;
    }
    return GhostEntry{*values, referenceAt(references, 1), referenceAt(references, 2),
                      referenceAt(references, 3), referenceAt(references, 4)};
}

// What the plug-in keeps, as the host and the messenger see it.
struct Model {
    bool loaded = false;
    // In order of arrival and possibly with duplicate keys, since OnGhostBoot appends without
    // looking for the key. The order matters to the status text and to the comparison in
    // checkState.
    std::vector<GhostEntry> ghosts;
    TalkTextTable talk;
    std::vector<std::pair<std::u16string, std::u16string>> installedPlugins;
    std::array<std::vector<std::u16string>, 4> paths;  // ghost, balloon, headline, plug-in
    // The front is the next event to be delivered, one for each OnSecondChange.
    std::deque<PendingEvent> pending;

    void start() {
        *this = Model{};
        loaded = true;
    }
};

Model& model() {
    static Model state;
    return state;
}

// ---- expected effects of one request ---------------------------------------

// on: one status text per receiving window; catchUp: the current status to
// some of them, each at most once (OnSecondChange sends it to the windows
// that do not hold the last one published).
enum class Publication { none, on, catchUp };

// When exactAnswer is set, checkAnswer compares the whole answer with it and ignores status,
// versionForm and delivered. The publication is checked in either case, and stays none for every
// refused request.
struct Expectation {
    std::string exactAnswer;  // compared when not empty
    std::int32_t status = 0;
    // True when the answer must carry a Value header, and false when it must not.
    bool versionForm = false;
    Publication publication = Publication::none;
    std::optional<PendingEvent> delivered;
};

// Returns the item at the zero-based position piece, or an empty text when there are fewer. For
// "a", separator, "b", the positions 0, 1 and 2 give "a", "b" and "".
std::u16string beforeSeparator(std::u16string_view text, std::size_t piece) {
    for (std::size_t i = 0; i < piece; ++i) {
        const std::size_t separator = text.find(LIST_SEPARATOR);
        if (separator == std::u16string_view::npos) {
            return {};
        }
        text.remove_prefix(separator + 1);
    }
    return std::u16string(text.substr(0, text.find(LIST_SEPARATOR)));
}

// The index returned is also the position in Model::paths, so both have to keep the same order. -1
// means that the ID names no path list.
int pathListOf(std::u16string_view id) {
    constexpr std::array<std::u16string_view, 4> PATH_IDS = {
        u"ghostpathlist", u"balloonpathlist", u"headlinepathlist", u"pluginpathlist"};
    for (std::size_t i = 0; i < PATH_IDS.size(); ++i) {
        if (id == PATH_IDS[i]) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// A boot always appends, even for a key already listed. An update replaces the first ghost with
// the key or appends if there is none, and an exit removes the first or does nothing.
void applyGhostEvent(const Request& request, const GhostEntry& entry) {
    auto& ghosts = model().ghosts;
    auto listed = std::find_if(ghosts.begin(), ghosts.end(), [&](const GhostEntry& ghost) {
        return ghost.ghostKey == referenceAt(request.references, 3);
    });
    if (request.id == u"OnGhostBoot" ||
        (request.id == u"OnGhostInfoUpdate" && listed == ghosts.end())) {
        ghosts.push_back(entry);
    } else if (request.id == u"OnGhostInfoUpdate") {
        *listed = entry;
    } else if (listed != ghosts.end()) {
        ghosts.erase(listed);
    }
}

// Needs at least one reference, which expect has checked. A key alone empties its text but keeps
// the entry, and an unknown key adds none. The difference is visible: an emptied entry shows an
// empty item, whereas a ghost without an entry shows its display text.
void applyTalkText(const std::vector<std::u16string>& references) {
    auto& talk = model().talk;
    const auto entry = talk.find(references[0]);
    if (references.size() == 1) {
        if (entry != talk.end()) {
            entry->second.clear();
        }
    } else {
        talk[references[0]] = references[1];
    }
}

// Runs the request on the model and says what the answer must be.
Expectation expect(std::string_view bytes) {
    // The tests run in the order in which refusals take precedence: no plug-in (503), a request
    // that does not parse (500), a wrong method (400), and then what the ID asks for. The model
    // changes only past these, so a refused request must leave the plug-in as it was.
    Expectation expected;
    // Needed even without a plug-in, since the 503 answer names the request's charset too.
    const CharsetIndex charset = detectCharset(bytes);
    if (!model().loaded) {
        expected.exactAnswer = hostkit::statusOnlyAnswer(charset, 503);
        return expected;
    }
    Request request;
    if (!parseRequest(decodeText(bytes, decodeCodePage(charset)), request)) {
        expected.exactAnswer = hostkit::statusOnlyAnswer(charset, 500);
        return expected;
    }
    const std::u16string& id = request.id;
    // Set before the method is tested: a POST of version is expected to get status 400 and still
    // carry the version's Value.
    expected.versionForm = id == u"version";
    if (request.method != u"GET" && request.method != u"NOTIFY") {
        expected.status = 400;
        return expected;
    }
    expected.status = expected.versionForm ? 200 : 204;
    if (id == u"OnGhostBoot" || id == u"OnGhostInfoUpdate" || id == u"OnGhostExit") {
        const auto entry = ghostFrom(request.references);
        // An exit is let through with an unreadable Reference0 because it needs no more than the
        // key in Reference3; the empty entry passed on for it is never stored.
        if (id != u"OnGhostExit" && !entry) {
            expected.exactAnswer = hostkit::statusOnlyAnswer(charset, 400);
            return expected;
        }
        applyGhostEvent(request, entry.value_or(GhostEntry{}));
        // Due even when an exit found no ghost to remove and the list is unchanged.
        expected.publication = Publication::on;
    } else if (id == u"OnSetOriginalText") {
        if (request.references.empty()) {
            expected.status = 400;
            return expected;
        }
        applyTalkText(request.references);
        expected.publication = Publication::on;
    } else if (id == u"OnSecondChange") {
        expected.publication = Publication::catchUp;
        // One event goes out per request, so a queue of three takes three OnSecondChange requests
        // to empty. With nothing queued the status stays 204.
        if (!model().pending.empty()) {
            expected.status = 200;
            expected.delivered = model().pending.front();
            model().pending.pop_front();
        }
    } else if (id == u"installedplugin") {
        // Each report replaces the former one entirely, and one without references empties the
        // list.
        model().installedPlugins.clear();
        for (const auto& reference : request.references) {
            model().installedPlugins.emplace_back(beforeSeparator(reference, 0),
                                                  beforeSeparator(reference, 1));
        }
    } else if (const int list = pathListOf(id); list >= 0) {
        model().paths[static_cast<std::size_t>(list)] = request.references;
    }
    return expected;
}

// ---- checks against the plug-in ---------------------------------------------

void checkPublications(Publication publication, std::size_t receivers, bool switchedOn) {
    // Fetched before anything else, and for none as well, because taking the records empties them:
    // whatever is found here was sent since the last check.
    const auto received = windows().takeReceived();
    if (publication == Publication::none) {
        require(received.empty(), "a status text was sent where none is due");
        return;
    }
    if (publication == Publication::catchUp) {
        require(received.size() <= receivers, "a catch-up sent more than one text a window");
    } else {
        require(received.size() == receivers, "not exactly one status text per messenger window");
    }
    for (std::size_t i = 0; i < received.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            // The count alone would accept two texts to one window and none to another.
            require(received[i].window != received[j].window, "a window got the status twice");
        }
        hostkit::StatusText text;
        if (const auto problem = hostkit::statusProblem(received[i], text)) {
            fail("malformed status text: " + *problem);
        }
        require(text.switchedOn == switchedOn, "the status text has the wrong flag");
        const TalkTextTable none;
        // A text that switches the status off must show the display texts, so it is compared
        // against an empty table.
        require(
            text.items == hostkit::expectedItems(model().ghosts, switchedOn ? model().talk : none),
            "the status text does not show the ghosts as they are");
    }
}

// Runs after every operation, including those that were skipped, so a difference is reported at
// the operation that caused it.
void checkState() {
    const PluginContext* const context = currentContext().get();
    require((context != nullptr) == model().loaded, "the plug-in is loaded when it should not be");
    // Compared before the test for a missing context, because the talk texts are kept outside it
    // and must be empty when no plug-in is loaded.
    require(talkTexts() == model().talk, "the talk texts differ from what the requests set");
    if (context == nullptr) {
        return;
    }
    require(context->ghosts == model().ghosts, "the ghost list differs from the requests' effect");
    require(context->installedPlugins == model().installedPlugins, "installedplugin differs");
    require(context->ghostPaths == model().paths[0] && context->balloonPaths == model().paths[1] &&
                context->headlinePaths == model().paths[2] &&
                context->pluginPaths == model().paths[3],
            "a path list differs from the last report");
    // Only the length is compared here; an event's name and its number of references are checked
    // when an answer delivers it.
    require(context->pendingEvents.size() == model().pending.size(), "the queue differs");
}

void checkAnswer(std::string_view requestBytes, const std::string& answer,
                 const Expectation& expected) {
    // These are the answers given without reaching a handler's normal result, known to the byte:
    // 503, 500, and 400 for a ghost whose Reference0 cannot be read.
    if (!expected.exactAnswer.empty()) {
        require(answer == expected.exactAnswer, "the answer differs from the pipeline's own");
        return;
    }
    const hostkit::AnswerRead read = hostkit::readWritersAnswer(requestBytes, answer);
    if (read.fault) {
        fail("malformed answer: " + std::string(hostkit::faultName(read.fault->kind)));
    }
    const hostkit::Answer& got = read.answer;
    const std::optional<std::u16string> value = got.header(u"Value");
    require(got.status == expected.status, "the answer has another status");
    require(value.has_value() == expected.versionForm, "the answer has the wrong form");
    if (expected.versionForm) {
        require(value == u"Chatterwick/1.0", "the version text is wrong");
    }
    const auto& delivered = expected.delivered;
    // A missing Event header reads as an empty name, which is what is expected when no event is
    // due.
    require(got.header(u"Event").value_or(u"") == (delivered ? delivered->eventName : u""),
            "the answer delivers another event");
    require(got.references().size() == (delivered ? delivered->references.size() : 0),
            "the answer carries another number of references");
}

// ---- operations ----------------------------------------------------------------

HGLOBAL hostBlock(std::string_view bytes) {
    const HGLOBAL block = hostkit::fixedBlockOf(bytes);
    require(block != nullptr, "the host's block could not be had");
    return block;
}

// The plug-in that ended switched the status off, in every window that was
// there to receive it.
void endPluginInModel(std::size_t receivers) {
    // Call this after the plug-in has ended but before the model is started again. The ghosts must
    // still be in the model while the texts are checked, because the text that switches the status
    // off still lists them; only then is everything reset. If nothing was loaded, no text may have
    // been sent.
    const bool wasLoaded = model().loaded;
    model().talk.clear();
    checkPublications(wasLoaded ? Publication::on : Publication::none, receivers, false);
    model() = Model{};
}

void loadOperation(OperationInput& input) {
    const bool nullBlock = input.flag();
    // Read even when the null block is chosen, so that the operation takes the same bytes from the
    // input either way.
    const std::string directory = input.text();
    // Counted before the call, since a window that closes itself on receiving a text would be
    // missing from a later count.
    const std::size_t receivers = windows().receivingCount();
    const BOOL started =
        nullBlock ? load(nullptr, 0)
                  : load(hostBlock(directory), static_cast<std::int32_t>(directory.size()));
    // A load while a plug-in is running ends that one first, so its closing status texts are
    // checked before the model starts afresh.
    endPluginInModel(receivers);
    model().start();
    require(started == TRUE, "load did not start the plug-in");
    const auto expectedDirectory = nullBlock ? std::u16string() : decodeText(directory, CP_OEMCP);
    require(currentContext() && currentContext()->pluginDirectory == expectedDirectory,
            "the plug-in directory is not what the host passed");
}

void unloadOperation() {
    const std::size_t receivers = windows().receivingCount();
    // Must succeed even when no plug-in is loaded.
    require(unload() == TRUE, "unload did not report success");
    endPluginInModel(receivers);
}

void requestOperation(const std::string& bytes) {
    const std::size_t receivers = windows().receivingCount();
    // Moves the model to the state after the request before the plug-in sees it, so that the
    // checks below compare with the new ghosts and talk texts.
    const Expectation expected = expect(bytes);
    // Passes the request's length in and brings the answer's length back.
    std::int32_t count = static_cast<std::int32_t>(bytes.size());
    const HGLOBAL answerBlock = request(hostBlock(bytes), &count);
    require(answerBlock != nullptr && count >= 0, "no answer block");
    // The handle is used directly as an address, which holds for fixed global memory.
    const char* const answerBytes = static_cast<const char*>(answerBlock);
    // The closing zero lies just past the length reported and is not part of it.
    require(answerBytes[count] == '\0', "the answer block has no closing zero byte");
    const std::string answer(answerBytes, static_cast<std::size_t>(count));
    // The answer belongs to the host, which frees it; its bytes have been copied by now.
    GlobalFree(answerBlock);
    checkAnswer(bytes, answer, expected);
    checkPublications(expected.publication, receivers, true);
}

// A reference of a built request: a ghost key from a few that collide, a
// Reference0 of numbers, or any bytes.
std::string referenceValue(OperationInput& input, std::size_t index) {
    const std::uint8_t choice = input.byte();
    // An odd choice takes one of four keys, so that updates, exits and talk texts often meet a
    // ghost that is already listed. Random bytes would rarely do so.
    if (index == 3 && choice % 2 == 1) {
        return input.pick(KEYS);
    }
    if (index == 0 && choice % 2 == 1) {
        std::string pieces;
        // Builds one to four numbers. Zero is tested inside the loop, before the decrement,
        // because an unsigned counter would wrap and never end it.
        for (std::size_t piece = input.upTo(3);; --piece) {
            // The signed byte covers both signs, and the product stays within -128000384 and
            // 127000381, so it fits in 32 bits. The byte 0xFF gives -1000003, which the registry
            // must wrap to 4293967293.
            const std::int32_t number = static_cast<std::int8_t>(input.byte()) * 1000003;
            pieces += std::to_string(number);
            if (piece == 0) {
                return pieces;
            }
            pieces += "\x01";
        }
    }
    return input.text();
}

// The order of the reads is part of the input format: method, charset, ID, number of references (0
// to 6), then each reference. Changing it gives existing seeds another meaning.
std::string builtRequest(OperationInput& input) {
    hostkit::RequestText request{.method = std::string(input.pick(METHODS))};
    request.charset = input.pick(CHARSET_NAMES);
    request.sender = "host";
    request.id = input.pick(IDS);
    const std::size_t references = input.upTo(6);
    for (std::size_t i = 0; i < references; ++i) {
        request.references.push_back(referenceValue(input, i));
    }
    return hostkit::composeRequest(request);
}

void queueOperation(OperationInput& input) {
    // Returns without reading anything, so the bytes meant for the event are then taken as the
    // next operations.
    if (!model().loaded) {
        return;
    }
    PendingEvent event;
    for (char unit : input.text()) {
        if (unit >= 'A' && unit <= 'z') {  // an event name is one word
            event.eventName += static_cast<char16_t>(unit);
        }
    }
    for (std::size_t count = input.upTo(3); count > 0; --count) {
        const std::string units = input.text();
        std::u16string reference;
        // A last odd byte is dropped. The pairs can form any unit, lone surrogates included.
        for (std::size_t i = 0; i + 1 < units.size(); i += 2) {
            const auto unit = static_cast<char16_t>(static_cast<std::uint8_t>(units[i]) |
                                                    static_cast<std::uint8_t>(units[i + 1]) << 8);
            // ISO-2022-JP writes SO, SI and ESC as they are, and a reader takes
            // them as shifts: plug-in code that queues them breaks its own
            // answers in that charset, whatever the library does.
            const bool shiftsIso2022 = unit == u'\x0e' || unit == u'\x0f' || unit == u'\x1b';
            reference += shiftsIso2022 ? u'?' : unit;
        }
        event.references.push_back(reference);
    }
    // The context exists here, as checkState has compared it with model().loaded after the
    // operation before. The plug-in is given the event first, because the next line moves it away.
    queuePendingEvent(*currentContext(), event);
    model().pending.push_back(std::move(event));
}

// The positions are the input format: an operation byte of 9 gives 9 % 7 = 2, a raw request. A new
// operation must go at the end and last must follow it, though even then the changed modulus
// alters what larger bytes mean.
enum class Operation : std::uint8_t {
    load,
    unload,
    rawRequest,
    builtRequest,
    openWindow,
    closeWindow,
    queueEvent,
    last = queueEvent
};

void run(OperationInput& input) {
    switch (static_cast<Operation>(input.upTo(static_cast<std::size_t>(Operation::last)))) {
        case Operation::load:
            loadOperation(input);
            break;
        case Operation::unload:
            unloadOperation();
            break;
        case Operation::rawRequest:
            requestOperation(input.longText());
            break;
        case Operation::builtRequest:
            requestOperation(builtRequest(input));
            break;
        case Operation::openWindow:
            // At the limit the kind byte is not read and becomes the next operation.
            if (windows().openCount() < MAX_OPEN_WINDOWS) {
                const auto kind = input.upTo(hostkit::WINDOW_KINDS - 1);
                require(windows().open(static_cast<WindowKind>(kind)), "no window");
            }
            break;
        case Operation::closeWindow:
            windows().closeOldest();
            break;
        case Operation::queueEvent:
            queueOperation(input);
            break;
    }
    // Reached from every case, since each one breaks rather than returns.
    checkState();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    OperationInput input(data, size);
    // Each run reads at least its operation byte, so the loop ends.
    while (!input.empty()) {
        run(input);
    }
    // The next input starts from nothing: no plug-in, no windows.
    unload();
    windows().closeAll();
    // The model outlives the input just as the plug-in's own state would; left as it was, it would
    // make the next input fail at its first check.
    model() = Model{};
    require(talkTexts().empty(), "talk texts survived the end of the plug-in");
    return 0;
}

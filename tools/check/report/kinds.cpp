// The kinds' table, and the kit's faults of an answer mapped into it.

#include "tools/check/report/kinds.h"

#include <array>

namespace chatterwick::tool {
namespace {

// What every fault of the answer's form does to a host; its name follows.
constexpr std::string_view FORM = "answers in a form the host misreads";

// In the order of the enumeration, which is the verdict's.
constexpr std::array<KindRow, KIND_COUNT> KINDS = {{
    {Kind::cannotOpen, "cannot-open", Role::fault, 0, {"cannot be opened by the host"}},
    {Kind::crash, "crash", Role::fault, 1, {"crashes the host"}},
    {Kind::crashAfterUnload,
     "crash-after-unload",
     Role::fault,
     2,
     {"crashes the host after unload, from a thread of its own that runs on"}},
    {Kind::crashAfterRelease,
     "crash-after-release",
     Role::fault,
     3,
     {"crashes the host after the host releases the library"}},
    {Kind::hang,
     "hang",
     Role::fault,
     4,
     {"hangs the host (a call takes longer than a host waits)"}},
    {Kind::slow, "slow", Role::fault, 5, {"keeps the host waiting too long in all"}},
    {Kind::callerRegisters,
     "caller-registers",
     Role::fault,
     6,
     {"changes registers its caller keeps (the host may crash after a call)"}},
    {Kind::stackPointer,
     "stack-pointer",
     Role::fault,
     7,
     {"returns with the stack pointer moved (the host may crash after a call)"}},
    {Kind::directionFlag,
     "direction-flag",
     Role::fault,
     8,
     {"returns with the direction flag set (the host's copies of memory may go backwards)"}},
    {Kind::floatingPointControl,
     "floating-point-control",
     Role::fault,
     9,
     {"changes the floating-point controls (the host's arithmetic may fail or round otherwise)"}},
    {Kind::doubleFree,
     "double-free",
     Role::fault,
     10,
     {"frees a block twice, which corrupts the host's memory"}},
    {Kind::freeOfNoBlock,
     "free-of-no-block",
     Role::fault,
     11,
     {"frees memory that is no block, which corrupts the host's memory"}},
    {Kind::writePastEnd,
     "write-past-end",
     Role::fault,
     12,
     {"writes past the end of a block, which corrupts the host's memory"}},
    {Kind::useAfterFree,
     "use-after-free",
     Role::fault,
     13,
     {"uses a block after it was freed, which corrupts the host's memory"}},
    {Kind::answerNotABlock,
     "answer-not-a-block",
     Role::fault,
     14,
     {"answers in memory the host cannot free, which corrupts its memory"}},
    {Kind::answerMoveable,
     "answer-moveable",
     Role::fault,
     15,
     {"answers with a handle the host reads as an address"}},
    {Kind::answerTooShort,
     "answer-too-short",
     Role::fault,
     16,
     {"answers in a block shorter than its count and the zero: the host reads past it"}},
    {Kind::noTerminatingZero,
     "no-terminating-zero",
     Role::fault,
     17,
     {"answers without the terminating zero the host relies on"}},
    {Kind::negativeCount, "negative-count", Role::fault, 18, {"answers with a negative count"}},
    {Kind::blockNotFreed,
     "block-not-freed",
     Role::fault,
     19,
     {"keeps the blocks the host hands it, which leaks memory at every call"}},
    {Kind::leak, "leak", Role::fault, 20, {"leaks memory without bound"}},
    {Kind::heapGrowth,
     "heap-growth",
     Role::fault,
     21,
     {"grows the heap with every request (the host runs out of memory in time)"}},
    {Kind::threadLeftRunning,
     "thread-left-running",
     Role::fault,
     22,
     {"leaves a thread running after unload (the host may crash when it releases the library)"}},
    {Kind::processLeftRunning,
     "process-left-running",
     Role::fault,
     23,
     {"leaves a process running after unload"}},
    {Kind::processState,
     "process-state",
     Role::fault,
     24,
     {"changes the host's process (its folder, handlers, locale, environment or the like) and does "
      "not put it back"}},
    {Kind::charsetDisagreement,
     "charset-disagreement",
     Role::fault,
     25,
     {"sends text in another charset than it names, which the host misreads"}},
    {Kind::filesLost,
     "files-lost",
     Role::fault,
     26,
     {"loses its own files when the host starts again"}},
    {Kind::sessionFile,
     "session-file",
     Role::fault,
     27,
     {"could not be judged on the session given (the file cannot be played)"}},
    {Kind::forgedVerdict,
     "forged-verdict",
     Role::fault,
     28,
     {"writes on the validator's own channel, so no verdict on it can be trusted"}},
    {Kind::noVerdict,
     "no-verdict",
     Role::fault,
     29,
     {"ends the host's process (an exit, or a crash the system could not report)"}},
    {Kind::versionForm,
     "version-form",
     Role::fault,
     30,
     {"tells no version in the protocol's form"}},
    {Kind::notRefused,
     "not-refused",
     Role::fault,
     31,
     {"answers malformed requests rather than refusing them"}},
    {Kind::noBlock, "no-block", Role::form, 32, {FORM}},
    {Kind::impossibleCount, "impossible-count", Role::form, 32, {FORM}},
    {Kind::countMismatch, "count-mismatch", Role::form, 32, {FORM}},
    {Kind::noStatusLine, "no-status-line", Role::form, 32, {FORM}},
    {Kind::lineEnding, "line-ending", Role::form, 32, {FORM}},
    {Kind::noClosingLine, "no-closing-line", Role::form, 32, {FORM}},
    {Kind::wrongProtocol, "wrong-protocol", Role::form, 32, {FORM}},
    {Kind::badStatus, "bad-status", Role::form, 32, {FORM}},
    {Kind::unknownStatus, "unknown-status", Role::form, 32, {FORM}},
    {Kind::wrongReason, "wrong-reason", Role::form, 32, {FORM}},
    {Kind::headerWithoutColon, "header-without-colon", Role::form, 32, {FORM}},
    {Kind::noCharsetLine, "no-charset-line", Role::form, 32, {FORM}},
    {Kind::unknownCharset, "unknown-charset", Role::form, 32, {FORM}},
    {Kind::notTextInCharset, "not-text-in-charset", Role::form, 32, {FORM}},
    {Kind::outOfWritersForm, "out-of-writers-form", Role::form, 32, {FORM}},
    {Kind::loadResult,
     "load-result",
     Role::note,
     32,
     {"reports from load that it could not start (the host goes on)"}},
    {Kind::unloadResult,
     "unload-result",
     Role::note,
     32,
     {"reports from unload that it could not end (the host goes on)"}},
    {Kind::noVersion, "no-version", Role::note, 32, {"tells no version"}},
    {Kind::charsetMismatch,
     "charset-mismatch",
     Role::note,
     32,
     {"names another charset than the request's, truthfully"}},
}};

// A row for every kind, at the kind's own place, named and worded, in the
// verdict's order: a kind added without its row fails here.
constexpr bool everyKindHasItsRow() {
    for (std::size_t i = 0; i < KINDS.size(); ++i) {
        const KindRow& row = KINDS[i];
        if (static_cast<std::size_t>(row.kind) != i || row.name.empty() ||
            row.words.english.empty() || (i > 0 && row.rank < KINDS[i - 1].rank)) {
            return false;
        }
    }
    return true;
}
static_assert(everyKindHasItsRow());

}  // namespace

const KindRow& rowOf(Kind kind) {
    return KINDS[static_cast<std::size_t>(kind)];
}

std::string_view nameOf(Kind kind) {
    return rowOf(kind).name;
}

std::optional<Kind> kindNamed(std::string_view name) {
    for (const KindRow& row : KINDS) {
        if (row.name == name) {
            return row.kind;
        }
    }
    return std::nullopt;
}

std::string wordsOf(Kind kind, Language language) {
    const KindRow& row = rowOf(kind);
    std::string words;
    switch (language) {
        case Language::english:
            words = row.words.english;
            break;
    }
    return row.role == Role::form ? words + " (" + std::string(row.name) + ")" : words;
}

Kind kindOf(hostkit::AnswerFault fault) {
    using hostkit::AnswerFault;
    switch (fault) {
        case AnswerFault::noBlock:
            return Kind::noBlock;
        case AnswerFault::impossibleCount:
            return Kind::impossibleCount;
        case AnswerFault::countMismatch:
            return Kind::countMismatch;
        case AnswerFault::noTerminatingZero:
            return Kind::noTerminatingZero;
        case AnswerFault::noStatusLine:
            return Kind::noStatusLine;
        case AnswerFault::lineEnding:
            return Kind::lineEnding;
        case AnswerFault::noClosingLine:
            return Kind::noClosingLine;
        case AnswerFault::wrongProtocol:
            return Kind::wrongProtocol;
        case AnswerFault::badStatus:
            return Kind::badStatus;
        case AnswerFault::unknownStatus:
            return Kind::unknownStatus;
        case AnswerFault::wrongReason:
            return Kind::wrongReason;
        case AnswerFault::headerWithoutColon:
            return Kind::headerWithoutColon;
        case AnswerFault::noCharsetLine:
            return Kind::noCharsetLine;
        case AnswerFault::unknownCharset:
            return Kind::unknownCharset;
        case AnswerFault::charsetMismatch:
            return Kind::charsetMismatch;
        case AnswerFault::notTextInCharset:
            return Kind::notTextInCharset;
        case AnswerFault::outOfWritersForm:
            break;
    }
    return Kind::outOfWritersForm;
}

}  // namespace chatterwick::tool

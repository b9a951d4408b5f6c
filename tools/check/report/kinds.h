#pragma once
// Every kind of fault or note the validator tells, and its row: the stable
// name a report tells it by ("kind" in the JSON), its words for the verdict,
// its rank and its role. A kind is added here and in the table of
// kinds.cpp, nowhere else; a kind without its row does not compile.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hostkit/answer_reader.h"

namespace chatterwick::tool {

enum class Kind : std::uint8_t {
    // Faults, the worst first: what a host's user suffers.
    cannotOpen,
    crash,
    crashAfterUnload,
    crashAfterRelease,
    hang,
    slowRequest,
    slow,
    callerRegisters,
    stackPointer,
    directionFlag,
    floatingPointControl,
    doubleFree,
    freeOfNoBlock,
    writePastEnd,
    useAfterFree,
    answerNotABlock,
    answerMoveable,
    answerTooShort,
    noTerminatingZero,
    negativeCount,
    blockNotFreed,
    leak,
    heapGrowth,
    threadLeftRunning,
    processLeftRunning,
    windowLeft,
    classLeft,
    leftOpen,
    processState,
    hostEnded,
    closedHostFile,
    charsetDisagreement,
    filesLost,
    sessionFile,
    unmetExpectation,
    forgedVerdict,
    noVerdict,
    versionForm,
    notRefused,
    // Faults of the answer's form, after them all: to a host they are all
    // the same harm.
    noBlock,
    impossibleCount,
    countMismatch,
    noStatusLine,
    lineEnding,
    noClosingLine,
    wrongProtocol,
    badStatus,
    unknownStatus,
    wrongReason,
    headerWithoutColon,
    noCharsetLine,
    unknownCharset,
    notTextInCharset,
    outOfWritersForm,
    // What harms no host but the strict level fails.
    loadResult,
    unloadResult,
    noVersion,
    charsetMismatch,
    replacedCharacters,
    standardStreamReopened,
};

// The number of kinds: one past the last.
constexpr std::size_t KIND_COUNT = static_cast<std::size_t>(Kind::standardStreamReopened) + 1;

enum class Role : std::uint8_t {
    fault,  // fails the check at every level
    form,   // a fault of the answer's form: its words say which
    note,   // harms no host: fails only at strict
};

// The languages the verdict is told in.
enum class Language : std::uint8_t { english, japanese };

// What a kind does to a host, as its user is told, in each language.
struct KindWords {
    std::string_view english;
    std::string_view japanese;
};

struct KindRow {
    Kind kind;
    std::string_view name;  // "double-free"
    Role role;
    // The verdict's order, the worst first; kinds of one rank keep the order
    // they were seen in.
    int rank;
    KindWords words;
};

const KindRow& rowOf(Kind kind);
std::string_view nameOf(Kind kind);
// The kind a name tells, as a child sends it; nothing for a name of no kind.
std::optional<Kind> kindNamed(std::string_view name);
// The verdict's words for the kind: "frees a block twice, which corrupts the
// host's memory".
std::string wordsOf(Kind kind, Language language = Language::english);

// The kind of a fault the kit's reader finds in an answer.
Kind kindOf(hostkit::AnswerFault fault);

}  // namespace chatterwick::tool

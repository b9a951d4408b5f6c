#pragma once
// The one reader of a plug-in's answers. The block the request export
// returned, then the PLUGIN/2.0 answer in it:
//
//   answer  = status-line *(header CRLF) CRLF    every line ended by CR LF
//   status  = "PLUGIN/2.0" SP code SP reason CRLF
//             the code in plain decimal, the reason the code's phrase
//   header  = name ":" [SP] value
//             one "Charset: <Shift_JIS | ISO-2022-JP | EUC-JP | UTF-8>"
//
// The lines are cut on the bytes: the status line, the line ends and the
// header names are ASCII in each of the four charsets. The values are text in
// the charset the Charset line names, and every byte must follow its rules.
// A fault is a kind and the piece of the answer it is about; words for
// people are the caller's (its report).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/charset.h"

namespace chatterwick::hostkit {

enum class AnswerFault {
    // Of the block and count that the request export handed back.
    noBlock,            // a null block
    impossibleCount,    // a negative count, or one beyond any answer
    countMismatch,      // the block is shorter than its count and the zero after it
    noTerminatingZero,  // no zero byte at index count
    // Of the answer in it.
    noStatusLine,   // no bytes, or an empty first line
    lineEnding,     // a CR or an LF outside a CR LF pair, or a last line without one
    noClosingLine,  // the answer does not end with the empty line
    wrongProtocol,  // the first line does not begin with "PLUGIN/2.0 "
    badStatus,      // no code in plain decimal, a blank and a reason after it
    unknownStatus,  // a code the protocol does not know
    wrongReason,    // a reason that is not the code's phrase
    headerWithoutColon,
    noCharsetLine,
    unknownCharset,    // a Charset line that names none of the four
    charsetMismatch,   // a Charset line that names another charset than expected
    notTextInCharset,  // bytes that are no text in the charset named
    outOfWritersForm,  // a line where the framework's writer puts none (writersFormFault)
};

// A stable name of the kind ("no-status-line"), for JSON and tests.
std::string_view faultName(AnswerFault fault);

struct FaultFound {
    AnswerFault kind;
    std::u16string piece;     // the line, reason or name it is about (may be empty)
    std::int64_t number = 0;  // the status code or the count it is about

    friend bool operator==(const FaultFound&, const FaultFound&) = default;
};

struct AnswerHeader {
    std::u16string name;
    std::optional<std::u16string> value;  // nullopt for a line without a colon

    friend bool operator==(const AnswerHeader&, const AnswerHeader&) = default;
};

struct Answer {
    std::optional<std::int32_t> status;  // nullopt when there is no status line to read
    std::u16string reason;
    // The charset its Charset line names; else the one a request would be
    // read in (the "charset:" marker, Shift_JIS without one).
    CharsetIndex charset = SHIFT_JIS;
    std::vector<AnswerHeader> headers;  // in order, the Charset line among them

    // The value of the first header of the name.
    std::optional<std::u16string> header(std::u16string_view name) const;
    // Reference0, Reference1, ... as long as they follow one another.
    std::vector<std::u16string> references() const;
};

// What the reader expects of the Charset line: the request's charset, and
// whether UTF-8 may stand instead (the version answer names it whatever the
// request's charset). Without a charset any of the four may stand.
struct AnswerExpectation {
    std::optional<CharsetIndex> charset;
    bool utf8Too = false;
};

// The answer as far as it can be read, and its first fault (none when it is
// well formed). Reading goes on past a fault where it can, for a display of a
// broken answer: any line end cuts a line, a header line without a colon is
// kept.
struct AnswerRead {
    Answer answer;
    std::optional<FaultFound> fault;

    bool wellFormed() const { return !fault; }
};

AnswerRead readAnswer(std::string_view bytes, const AnswerExpectation& expected = {});

// The text of bytes in the charset, or nullopt when they do not follow its rules.
std::optional<std::u16string> textIn(std::string_view bytes, CharsetIndex charset);

// Whether the bytes follow the rules of the charset's code page: which bytes
// stand alone, which lead and which may follow them, and (ISO-2022-JP) which
// escapes switch the sets, that only 7-bit bytes occur and that the text
// ends back in ASCII. Judged on the bytes, not by encoding the text again:
// one text may have several right encodings. A pair inside the rules that
// maps to no character is not seen.
bool followsCharset(std::string_view bytes, CharsetIndex charset);

// Whether this system converts the charset's code page at all (Wine lacks
// code page 50220, ISO-2022-JP).
bool systemConverts(CharsetIndex charset);

// The framework's writer's form of a well-formed answer: the Charset line
// second, then either the version answer's one Value line (in UTF-8), or the
// Reference lines in order, then Target, Event (EventOption), Script
// (ScriptOption), each at most once, in the request's charset.
std::optional<FaultFound> writersFormFault(const Answer& answer, CharsetIndex requestCharset);

// The answer to a request as the framework's writer must give it: read as
// in the request's charset (or UTF-8, for the version answer), then held to
// the writer's form.
AnswerRead readWritersAnswer(std::string_view requestBytes, std::string_view answerBytes);

// The writer's answer with nothing but the status line and the Charset line.
std::string statusOnlyAnswer(CharsetIndex charset, std::int32_t status);

}  // namespace chatterwick::hostkit

// The words for each fault of an answer.

#include "tools/common/answer_words.h"

#include "protocol/response_writer.h"
#include "protocol/status.h"
#include "tools/common/utf8.h"

namespace chatterwick::tool {
namespace {

using hostkit::AnswerFault;

std::string inQuotes(std::u16string_view text) {
    return "\"" + encodeUtf8(text) + "\"";
}

std::string number(const hostkit::FaultFound& fault) {
    return std::to_string(fault.number);
}

std::string phraseOf(std::int64_t code) {
    const auto phrase = knownReasonPhrase(static_cast<std::int32_t>(code));
    return phrase ? inQuotes(*phrase) : std::string("\"\"");
}

std::string charsetNumbered(std::int64_t charset) {
    return encodeUtf8(charsetName(static_cast<CharsetIndex>(charset)));
}

}  // namespace

std::string wordsFor(const hostkit::FaultFound& fault) {
    switch (fault.kind) {
        case AnswerFault::noBlock:
            return "the plug-in returned a null response block (count " + number(fault) + ")";
        case AnswerFault::impossibleCount:
            return "the plug-in returned an impossible response length " + number(fault);
        case AnswerFault::countMismatch:
            return "the response block is shorter than its count";
        case AnswerFault::noTerminatingZero:
            return "no zero byte at index count (" + number(fault) + ")";
        case AnswerFault::noStatusLine:
            return "the answer is empty (no status line)";
        case AnswerFault::lineEnding:
            return "a line of the answer does not end with CR LF";
        case AnswerFault::noClosingLine:
            return "the answer does not end with the empty line";
        case AnswerFault::wrongProtocol:
        case AnswerFault::badStatus:
            return "the status line " + inQuotes(fault.piece) +
                   " is not PLUGIN/2.0, a status code and a reason phrase";
        case AnswerFault::unknownStatus:
            return "the status line names the unknown code " + number(fault);
        case AnswerFault::wrongReason:
            return "the status line's reason " + inQuotes(fault.piece) + " is not the phrase " +
                   phraseOf(fault.number) + " of code " + number(fault);
        case AnswerFault::headerWithoutColon:
            return "the header line " + inQuotes(fault.piece) + " has no colon";
        case AnswerFault::noCharsetLine:
            return "the answer has no Charset line";
        case AnswerFault::unknownCharset:
            return "the Charset line names " + inQuotes(fault.piece) +
                   ", none of the four charsets";
        case AnswerFault::charsetMismatch:
            return "the Charset line names " + inQuotes(fault.piece) + " for a request in " +
                   charsetNumbered(fault.number);
        case AnswerFault::notTextInCharset:
            return "the answer does not decode in " + encodeUtf8(fault.piece) +
                   ", the charset its Charset line names";
        case AnswerFault::outOfWritersForm:
            break;
    }
    return "a line the writer's form does not have: " + inQuotes(fault.piece);
}

std::string wordsFor(const hostkit::RequestFailure& failure) {
    switch (failure.kind) {
        case hostkit::RequestFailure::Kind::noRequestBlock:
            return "no memory for the request block";
        case hostkit::RequestFailure::Kind::requestTooLong:
            return "the request block is too long for its count";
        case hostkit::RequestFailure::Kind::answerBlock:
            break;
    }
    return wordsFor(hostkit::FaultFound{failure.fault, {}, failure.count});
}

}  // namespace chatterwick::tool

// The form in which the framework's writer lays out an answer, checked on
// the read answer rather than by the writer that made it.

#include "hostkit/answer_reader.h"

namespace chatterwick::hostkit {
namespace {

std::u16string referenceName(std::size_t index) {
    const std::string digits = std::to_string(index);
    return u"Reference" + std::u16string(digits.begin(), digits.end());
}

// The headers after the Charset line, from `at`, in the writer's order:
// the references, then each optional header at most once.
std::optional<FaultFound> fullFormFault(const std::vector<AnswerHeader>& headers, std::size_t at) {
    while (at < headers.size() && headers[at].name == referenceName(at - 1)) {
        ++at;
    }
    const auto take = [&](std::u16string_view name, bool valueMayBeEmpty) {
        const bool here = at < headers.size() && headers[at].name == name && headers[at].value &&
                          (valueMayBeEmpty || !headers[at].value->empty());
        at += here ? 1 : 0;
        return here;
    };
    take(u"Target", false);
    if (take(u"Event", false) && at < headers.size() && headers[at].name == u"EventOption") {
        if (headers[at].value != u"notify") {
            return FaultFound{AnswerFault::outOfWritersForm, headers[at].name};
        }
        ++at;
    }
    if (take(u"Script", false)) {
        take(u"ScriptOption", true);
    }
    if (at != headers.size()) {
        return FaultFound{AnswerFault::outOfWritersForm, headers[at].name};
    }
    return std::nullopt;
}

}  // namespace

std::optional<FaultFound> writersFormFault(const Answer& answer, CharsetIndex requestCharset) {
    const std::vector<AnswerHeader>& headers = answer.headers;
    if (headers.empty() || headers.front().name != u"Charset") {
        return FaultFound{AnswerFault::outOfWritersForm, headers.empty() ? u"" : headers[0].name};
    }
    const bool versionForm =
        answer.charset == UTF_8 && headers.size() >= 2 && headers[1].name == u"Value";
    if (versionForm) {
        return headers.size() == 2
                   ? std::nullopt
                   : std::optional(FaultFound{AnswerFault::outOfWritersForm, headers[2].name});
    }
    if (answer.charset != requestCharset) {
        return FaultFound{AnswerFault::charsetMismatch, *headers.front().value, requestCharset};
    }
    return fullFormFault(headers, 1);
}

AnswerRead readWritersAnswer(std::string_view requestBytes, std::string_view answerBytes) {
    const CharsetIndex requested = detectCharset(requestBytes);
    AnswerRead read = readAnswer(answerBytes, {requested, true});
    if (read.wellFormed()) {
        read.fault = writersFormFault(read.answer, requested);
    }
    return read;
}

}  // namespace chatterwick::hostkit

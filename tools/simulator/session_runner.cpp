/*
 * Plays a session's steps one at a time on the plug-in library and the messenger windows, and
 * hands each result to the report. Except for expectations, each step clears the record of what
 * the last one gave, acts, and then publishes the messages that arrived. An expectation is judged
 * against that record, so it has to follow the step it is about. The library is opened by the
 * first step that calls into it, and finish() comes last to end a plug-in still loaded and close
 * the remaining windows.
 */
#include "tools/simulator/session_runner.h"

#include "hostkit/debug_output.h"
#include "hostkit/plugin_calls.h"
#include "protocol/failure_report.h"
#include "tools/common/answer_words.h"
#include "tools/common/utf8.h"

namespace chatterwick::tool {
namespace {

// What the framework reported of a failure it answered during the step.
std::optional<std::u16string> reportedFailure() {
    // Keeps the first failure found; taking the output also empties it for the next step.
    std::optional<std::u16string> words;
    for (const std::u16string& text : hostkit::takeDebugOutput()) {
        if (const auto failure = readFailureReport(text); failure && !words) {
            words = failure->words;
        }
    }
    return words;
}

}  // namespace

// Returns an empty string when the library is open, else the error. After a detach step the next
// call opens the library again and reports it again.
std::string SessionRunner::ensureOpen() {
    if (library_.isOpen()) {
        return {};
    }
    std::string error = library_.open();
    if (error.empty()) {
        hostkit::catchDebugOutput(library_);
        report_.pluginOpened(hostkit::pathText(library_.path()));
    }
    return error;
}

void SessionRunner::showMessages() {
    for (const hostkit::CopyDataRecord& message : windows_.take()) {
        const std::u16string text = message.text();
        report_.message({message, text, hostkit::readStatusFields(text)});
        // Kept for the expectations that may follow this step.
        gave_.messages.push_back(text);
    }
}

std::string SessionRunner::judged(const Step& step) {
    const Judgement judgement = judge(step.expectation, gave_);
    report_.expected(step, judgement);
    return judgement.met ? std::string() : unmetWords(judgement);
}

SessionRunner::Played SessionRunner::run(const Step& step) {
    if (step.kind == StepKind::Expect) {
        // Returns before the record is cleared, so several expectations in a row all judge the
        // same step. The first member of Played holds an error of the step, the second the words
        // of an unmet expectation.
        return {{}, judged(step)};
    }
    gave_ = {};
    std::string error;
    switch (step.kind) {
        case StepKind::Open:
            if (windows_.open(step.windowClass) == nullptr) {
                error = "cannot open a messenger window of class " + encodeUtf8(step.windowClass);
            } else {
                report_.windowStep(step, true);
            }
            break;
        case StepKind::Close:
            report_.windowStep(step, windows_.closeClass(step.windowClass));
            break;
        case StepKind::Load: {
            if (!(error = ensureOpen()).empty()) {
                break;
            }
            const hostkit::LoadAnswer answer = hostkit::callLoad(library_, step.directory);
            loaded_ = true;
            report_.loaded(step, answer.result);
            if (!answer.result) {
                error = "no memory for the directory block";
            }
            break;
        }
        case StepKind::Request: {
            if (!(error = ensureOpen()).empty()) {
                break;
            }
            // Drops what earlier steps left in the debug output, so that a failure found after the
            // call belongs to this request.
            hostkit::takeDebugOutput();
            const hostkit::RequestAnswer answer =
                hostkit::callRequest(library_, step.request.bytes);
            const std::optional<std::u16string> why = reportedFailure();
            gave_.request = true;
            if (answer.response) {
                gave_.answer = hostkit::readAnswer(*answer.response).answer;
            }
            report_.answered(step,
                             {answer.response, gave_.answer.value_or(hostkit::Answer{}), why});
            error = answer.failure ? wordsFor(*answer.failure) : std::string();
            break;
        }
        case StepKind::Unload:
            if (!(error = ensureOpen()).empty()) {
                break;
            }
            report_.unloaded(step, library_.unload());
            // Cleared so that finish() does not unload a second time.
            loaded_ = false;
            break;
        case StepKind::Detach:
            library_.close();
            loaded_ = false;
            report_.detached(step);
            break;
        case StepKind::Expect:
            break;
    }
    // Reached after a failed step too, so messages sent before the failure are still shown.
    showMessages();
    return {error, {}};
}

void SessionRunner::finish() {
    if (loaded_ && library_.isOpen()) {
        // Goes through run() so that this ending is reported like a step of the session, with its
        // messages.
        run(stepOfKind(unloadAtEnd_ ? StepKind::Unload : StepKind::Detach));
    }
    library_.close();
    for (const std::u16string& windowClass : windows_.openClasses()) {
        run(windowStepOf(StepKind::Close, windowClass));
    }
}

}  // namespace chatterwick::tool

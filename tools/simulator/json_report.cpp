// One JSON object a line per step and per messenger message; the schema is
// in the README's section on the host simulator.

#include <string>

#include "hostkit/answer_reader.h"
#include "hostkit/status_text.h"
#include "protocol/response_writer.h"
#include "tools/common/expectation.h"
#include "tools/common/json_text.h"
#include "tools/common/request_block.h"
#include "tools/simulator/report.h"

namespace chatterwick::tool {

using hostkit::StatusFields;
namespace {

// A step whose line is zero or less gets null, so a script can tell it from a step that has a
// place in the session text.
Json lineOf(const Step& step) {
    return step.line > 0 ? Json(step.line) : Json(nullptr);
}

// The keys a step's object starts with; the overrides add their own to the object returned here.
Json stepStart(std::string_view name, const Step& step) {
    return {{"step", name}, {"line", lineOf(step)}};
}

// An array of [name, value] pairs and not an object, so that repeated headers and their order
// survive. A header without a value has null as its second element.
Json headersOf(const hostkit::Answer& answer) {
    Json headers = Json::array();
    for (const hostkit::AnswerHeader& header : answer.headers) {
        headers.push_back(
            {jsonText(header.name), header.value ? jsonText(*header.value) : Json(nullptr)});
    }
    return headers;
}

// Null means that the text did not have the status form; the message's "text" key still carries it
// whole.
Json fieldsOf(const std::optional<StatusFields>& fields) {
    if (!fields) {
        return nullptr;
    }
    // Made as an array from the start, so that no items gives [] and not null.
    Json items = Json::array();
    for (const std::u16string& item : fields->items) {
        items.push_back(jsonText(item));
    }
    return {{"plugin", jsonText(fields->plugin)},
            {"category", jsonText(fields->category)},
            {"on", fields->on},
            {"format", jsonText(fields->format)},
            {"items", std::move(items)}};
}

// Only absent bytes become null; a block that is present but empty still goes through hexOf.
Json hexOrNull(const std::optional<std::string>& bytes) {
    return bytes ? Json(hexOf(*bytes)) : Json(nullptr);
}

class JsonReport final : public Report {
  public:
    explicit JsonReport(std::ostream& out) : out_(out) {}

    void pluginOpened(const std::string& /*path*/) override {}

    void windowStep(const Step& step, bool done) override {
        Json line = stepStart(step.kind == StepKind::Open ? "open" : "close", step);
        line["window_class"] = jsonText(step.windowClass);
        line["ok"] = done;
        emit(line);
    }

    void loaded(const Step& step, std::optional<BOOL> result) override {
        Json line = stepStart("load", step);
        line["directory"] = hexOrNull(step.directory);
        // BOOL is an int, so the result is written as a number and not as true or false; null says
        // there was no result at all.
        line["result"] = result ? Json(*result) : Json(nullptr);
        emit(line);
    }

    void answered(const Step& step, const Answered& answered) override {
        Json line = stepStart("request", step);
        line["charset"] = charsetLabel(step.request.charset);
        // The bytes can be in whatever charset the request names and need not be valid UTF-8, so
        // they go out as hex.
        line["sent"] = hexOf(step.request.bytes);
        const hostkit::Answer& answer = answered.answer;
        line["status"] = answer.status ? Json(*answer.status) : Json(nullptr);
        // The reason follows the status: without a status both are null, even if the answer's
        // reason is an empty string.
        line["reason"] = answer.status ? jsonText(answer.reason) : Json(nullptr);
        line["headers"] = headersOf(answer);
        line["why"] = answered.why ? jsonText(*answered.why) : Json(nullptr);
        // The whole block as it came back, there even when little of it could be read as an
        // answer.
        line["raw"] = hexOrNull(answered.bytes);
        emit(line);
    }

    void unloaded(const Step& step, BOOL result) override {
        Json line = stepStart("unload", step);
        line["result"] = result;
        emit(line);
    }

    void detached(const Step& step) override { emit(stepStart("detach", step)); }

    void message(const Published& published) override {
        // A message has no "line" key; it belongs to the step object written before it, since the
        // runner reports a step first and its messages after.
        const hostkit::CopyDataRecord& message = published.message;
        emit({{"step", "message"},
              {"window_class", jsonText(message.windowClass)},
              {"dwData", message.dwData},
              {"cbData", message.cbData},
              {"text", jsonText(published.text)},
              {"fields", fieldsOf(published.fields)}});
    }

    void expected(const Step& step, const Judgement& judgement) override {
        Json line = stepStart("expect", step);
        line["expected"] = judgement.expected;
        line["got"] = judgement.got;
        line["met"] = judgement.met;
        emit(line);
    }

  private:
    // Flushed line by line, because a crash in the next step ends the process with no chance to
    // write out what is still buffered.
    void emit(const Json& line) { out_ << jsonLine(line) << '\n' << std::flush; }

    // Not owned: the stream has to outlive the report.
    std::ostream& out_;
};

}  // namespace

std::unique_ptr<Report> makeJsonReport(std::ostream& out) {
    return std::make_unique<JsonReport>(out);
}

}  // namespace chatterwick::tool

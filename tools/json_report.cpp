// One JSON object a line per step and per messenger message; the schema is
// in the README's section on the host simulator.

#include <string>

#include "protocol/response_writer.h"
#include "tools/hostkit/response_view.h"
#include "tools/hostkit/status_text.h"
#include "tools/json_text.h"
#include "tools/report.h"
#include "tools/request_block.h"
#include "tools/utf8.h"

namespace chatterwick::tool {

using hostkit::readResponse;
using hostkit::readStatusFields;
using hostkit::ResponseHeader;
using hostkit::ResponseView;
using hostkit::splitLines;
using hostkit::StatusFields;
namespace {

// Returns bare JSON, a number or null, to be pasted in without quotes; a line of 0 or less means
// null.
std::string lineOf(const Step& step) {
    return step.line > 0 ? std::to_string(step.line) : "null";
}

// Leaves the object open: the caller adds its fields and the closing brace. The name goes in
// unescaped, so it must be a plain literal.
std::string stepStart(std::string_view name, const Step& step) {
    return "{\"step\":\"" + std::string(name) + "\",\"line\":" + lineOf(step);
}

std::string headersOf(const ResponseView& view) {
    std::string out = "[";
    for (const ResponseHeader& header : view.headers) {
        // A size above 1 means something already follows the opening bracket, so the comma comes
        // only between entries.
        out += out.size() > 1 ? "," : "";
        // A header without a value keeps its place as a pair with null: [["A","1"],["B",null]].
        out += "[" + jsonString(header.name) + "," +
               (header.value ? jsonString(*header.value) : "null") + "]";
    }
    return out + "]";
}

std::string fieldsOf(const std::optional<StatusFields>& fields) {
    // A message that is not read as status fields still gets its line, with "fields" null.
    if (!fields) {
        return "null";
    }
    std::string items = "[";
    for (const std::u16string& item : fields->items) {
        items += (items.size() > 1 ? "," : "") + jsonString(item);
    }
    items += "]";
    return "{\"plugin\":" + jsonString(fields->plugin) +
           ",\"category\":" + jsonString(fields->category) +
           ",\"on\":" + (fields->on ? "true" : "false") +
           ",\"format\":" + jsonString(fields->format) + ",\"items\":" + items + "}";
}

// Builds its lines by hand as text, one per reported event. Strings of free content go through
// jsonString or hexOf, so a quote or line break in them cannot split a line or end a value early.
// The stream is held by reference and must outlive the report.
class JsonReport final : public Report {
  public:
    explicit JsonReport(std::ostream& out) : out_(out) {}

    // Deliberately silent: the opening of the library is no step and gets no line.
    void pluginOpened(const std::string& /*path*/) override {}

    void windowStep(const Step& step, bool done) override {
        emit(stepStart(step.kind == StepKind::Open ? "open" : "close", step) +
             ",\"window_class\":" + jsonString(step.windowClass) +
             ",\"ok\":" + (done ? "true" : "false") + "}");
    }

    void loaded(const Step& step, std::optional<BOOL> result) override {
        // The directory is written as hex because it is raw bytes that need not be valid text. An
        // empty directory gives "", an absent one null, and an absent result is null too rather
        // than 0.
        emit(stepStart("load", step) +
             ",\"directory\":" + (step.directory ? "\"" + hexOf(*step.directory) + "\"" : "null") +
             ",\"result\":" + (result ? std::to_string(*result) : "null") + "}");
    }

    void answered(const Step& step, const std::optional<std::string>& response) override {
        std::string line = stepStart("request", step) + ",\"charset\":\"" +
                           charsetLabel(step.request.charset) + "\",\"sent\":\"" +
                           hexOf(step.request.bytes) + "\"";
        if (!response) {
            // Without a response the object has the same keys as with one, so a reader need not
            // test for missing fields.
            emit(line + ",\"status\":null,\"reason\":null,\"headers\":[],\"raw\":null}");
            return;
        }
        const ResponseView view = readResponse(*response);
        line += ",\"status\":" + (view.status ? std::to_string(*view.status) : "null");
        // The reason depends on the status having been read, not on its own being empty: with a
        // status, an empty reason is "" and not null.
        line += ",\"reason\":" + (view.status ? jsonString(view.reason) : "null");
        // The raw bytes are reported whatever readResponse made of them.
        emit(line + ",\"headers\":" + headersOf(view) + ",\"raw\":\"" + hexOf(*response) + "\"}");
    }

    void unloaded(const Step& step, BOOL result) override {
        emit(stepStart("unload", step) + ",\"result\":" + std::to_string(result) + "}");
    }

    void detached(const Step& step) override { emit(stepStart("detach", step) + "}"); }

    void message(const hostkit::CopyDataRecord& message) override {
        // Taken once, so that "text" and "fields" describe the same string.
        const std::u16string text = message.text();
        emit("{\"step\":\"message\",\"window_class\":" + jsonString(message.windowClass) +
             ",\"dwData\":" + std::to_string(message.dwData) +
             ",\"cbData\":" + std::to_string(message.cbData) + ",\"text\":" + jsonString(text) +
             ",\"fields\":" + fieldsOf(readStatusFields(text)) + "}");
    }

  private:
    // Flushed line by line, so that a script on a pipe sees a step at once and a later crash does
    // not take finished lines with it.
    void emit(const std::string& line) { out_ << line << '\n' << std::flush; }

    std::ostream& out_;
};

}  // namespace

std::unique_ptr<Report> makeJsonReport(std::ostream& out) {
    return std::make_unique<JsonReport>(out);
}

}  // namespace chatterwick::tool

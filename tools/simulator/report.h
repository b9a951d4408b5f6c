#pragma once
// What the tool tells about each step it plays. Two forms: readable text for
// a person, and one JSON object a line for scripts, both of the same typed
// results: the runner reads each answer and each status text once.

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "hostkit/answer_reader.h"
#include "hostkit/recording_windows.h"
#include "hostkit/status_text.h"
#include "platform/win32_api.h"
#include "tools/common/session.h"

namespace chatterwick::tool {

// What a request step got back.
struct Answered {
    std::optional<std::string> bytes;  // nullopt when the plug-in returned no block
    hostkit::Answer answer;            // read as far as it goes (empty without bytes)
    // What the framework reported of the failure it answered (what the
    // handler threw), when it reported one.
    std::optional<std::u16string> why;
};

// One status message and its fields (nullopt when the text has not the form).
struct Published {
    const hostkit::CopyDataRecord& message;
    std::u16string text;
    std::optional<hostkit::StatusFields> fields;
};

class Report {
  public:
    virtual ~Report() = default;

    virtual void pluginOpened(const std::string& path) = 0;
    // Open and Close steps; opened / closed says whether it worked.
    virtual void windowStep(const Step& step, bool done) = 0;
    // result is nullopt when the directory block could not be had.
    virtual void loaded(const Step& step, std::optional<BOOL> result) = 0;
    virtual void answered(const Step& step, const Answered& answered) = 0;
    virtual void unloaded(const Step& step, BOOL result) = 0;
    virtual void detached(const Step& step) = 0;
    virtual void message(const Published& published) = 0;
    // An expectation judged against the step before it.
    virtual void expected(const Step& step, const Judgement& judgement) = 0;
};

std::unique_ptr<Report> makeReadableReport(std::ostream& out, bool colour);
std::unique_ptr<Report> makeJsonReport(std::ostream& out);

}  // namespace chatterwick::tool

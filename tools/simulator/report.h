#pragma once
// What the tool tells about each step it plays. Two forms: readable text for
// a person, and one JSON object a line for scripts.

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "hostkit/recording_windows.h"
#include "platform/win32_api.h"
#include "tools/common/session.h"

namespace chatterwick::tool {

class Report {
  public:
    virtual ~Report() = default;

    virtual void pluginOpened(const std::string& path) = 0;
    // Open and Close steps; opened / closed says whether it worked.
    virtual void windowStep(const Step& step, bool done) = 0;
    // result is nullopt when the directory block could not be had.
    virtual void loaded(const Step& step, std::optional<BOOL> result) = 0;
    // response is nullopt when the plug-in returned no block.
    virtual void answered(const Step& step, const std::optional<std::string>& response) = 0;
    virtual void unloaded(const Step& step, BOOL result) = 0;
    virtual void detached(const Step& step) = 0;
    virtual void message(const hostkit::CopyDataRecord& message) = 0;
};

std::unique_ptr<Report> makeReadableReport(std::ostream& out, bool colour);
std::unique_ptr<Report> makeJsonReport(std::ostream& out);

}  // namespace chatterwick::tool

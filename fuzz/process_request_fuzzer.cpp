// processRequest on arbitrary bytes, against a loaded plug-in with three
// ghosts and a messenger window. Every answer must be a well-formed response
// in the charset that the request names, and every status text that reaches
// the window must have the fixed form.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "host/plugin_lifetime.h"
#include "hostkit/answer_reader.h"
#include "hostkit/messenger_windows.h"
#include "messenger/talk_texts.h"
#include "protocol/plugin_context.h"
#include "protocol/request_pipeline.h"

namespace {

using namespace chatterwick;

[[noreturn]] void fail(const std::string& problem) {
    std::fprintf(stderr, "finding: %s\n", problem.c_str());
    std::abort();
}

hostkit::MessengerWindows& windows() {
    static hostkit::MessengerWindows open;
    return open;
}

// The same starting picture for every input, so that a finding replays alone.
void resetState() {
    PluginContext& context = *currentContext();
    context.ghosts = {
        {{1, 2}, u"Ann", u"shell", u"a", u""},
        {{}, u"Bee", u"", u"b", u""},
        {{7}, u"Ann again", u"", u"a", u""},
    };
    context.pendingEvents = {};
    talkTexts() = {{u"b", u"hello"}};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!loadPlugin(nullptr, 0) || !windows().open(hostkit::WindowKind::messenger)) {
        fail("the plug-in or its messenger window could not be set up");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    resetState();
    const std::string_view requestBytes(reinterpret_cast<const char*>(data), size);
    const std::string responseBytes = processRequest(std::string(requestBytes));

    const hostkit::AnswerRead read = hostkit::readWritersAnswer(requestBytes, responseBytes);
    if (read.fault) {
        fail("malformed answer: " + std::string(hostkit::faultName(read.fault->kind)));
    }
    const auto status = read.answer.status.value_or(0);
    if (status != 200 && status != 204 && status != 400 && status != 500) {
        fail("an answer with a status that no part of the plug-in gives");
    }
    const auto received = windows().takeReceived();
    if (received.size() > 1) {
        fail("more than one status text for one request");
    }
    for (const auto& message : received) {
        hostkit::StatusText text;
        if (const auto problem = hostkit::statusProblem(message, text)) {
            fail("malformed status text: " + *problem);
        }
        if (!text.switchedOn ||
            text.items != hostkit::expectedItems(currentContext()->ghosts, talkTexts())) {
            fail("the status text does not show the ghosts as they are now");
        }
    }
    return 0;
}

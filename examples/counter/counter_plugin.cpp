// counter: counts the host's seconds and the times it is asked.
//   GET time          Value: the time since load, H:MM:SS, by the seconds counted
//   GET count         Value: how many times count has been asked, this one included;
//                     refused (400) when the host marks the request external
//   OnSecondChange    counts a second and queues the event OnCounterSecond with the
//                     seconds so far; the framework hands it to the host in its
//                     answer to the next OnSecondChange
// Every other request is answered as the framework answers it.

#include <chatterwick/plugin.h>

#include <string>

using namespace chatterwick;

namespace {

std::u16string decimal(unsigned value) {
    return utf16FromUtf8(std::to_string(value));
}

// H:MM:SS of a number of seconds.
std::u16string clockText(unsigned seconds) {
    std::u16string text = decimal(seconds / 3600);
    for (const unsigned part : {seconds / 60 % 60, seconds % 60}) {
        text += u':';
        text += static_cast<char16_t>(u'0' + part / 10);
        text += static_cast<char16_t>(u'0' + part % 10);
    }
    return text;
}

// The plug-in's state, begun afresh by each load.
struct Counter {
    unsigned seconds = 0;
    unsigned asked = 0;

    void countSecond(PluginContext& context) {
        ++seconds;
        queueEvent(context, u"OnCounterSecond", {decimal(seconds)});
    }

    void answerTime(Request& request, Response& response) const {
        if (request.method == u"GET") {
            setValue(response, clockText(seconds));
        }
    }

    void answerCount(Request& request, Response& response) {
        if (request.method != u"GET") {
            return;
        }
        if (headerValue(request, u"SecurityLevel") == u"external") {
            response.status = STATUS_BAD_REQUEST;  // refused: nothing is counted
            return;
        }
        setValue(response, decimal(++asked));
    }
};

Counter counter;

bool startCounting() {
    counter = Counter{};
    return true;
}

// Any callable is a handler; these hold a reference to the counter.
const HandlerRegistration HANDLERS[] = {
    {u"OnSecondChange", [&state = counter](PluginContext& context, Request&,
                                           Response&) { state.countSecond(context); }},
    {u"time", [&state = counter](PluginContext&, Request& request,
                                 Response& response) { state.answerTime(request, response); }},
    {u"count", [&state = counter](PluginContext&, Request& request,
                                  Response& response) { state.answerCount(request, response); }},
};

}  // namespace

const PluginDefinition chatterwick::PLUGIN{
    .versionText = u"Counter/1.0",
    .handlers = HANDLERS,
    .onLoad = startCounting,
};

// Handing events to the host: each OnSecondChange takes the oldest event of
// the queue. The framework's own OnSecondChange handler takes it before this
// plug-in's runs, so the event queued here is answered at the next one.
#include <chatterwick/plugin.h>

using namespace chatterwick;

namespace {

unsigned secondsSeen = 0;

void countSecond(PluginContext& context, Request&, Response&) {
    ++secondsSeen;
    if (secondsSeen % 60 == 0) {
        queueEvent(context, u"OnMinutePassed", {utf16FromUtf8(std::to_string(secondsSeen / 60))});
    }
}

// NOTIFY remind, Reference0 a text: handed back at the next OnSecondChange.
void remind(PluginContext& context, Request& request, Response&) {
    if (!request.references.empty()) {
        queueEvent(context, u"OnReminder", {request.references[0]});
    }
}

const HandlerRegistration HANDLERS[] = {
    {u"OnSecondChange", countSecond},
    {u"remind", remind},
};

bool start() {
    secondsSeen = 0;  // the queue itself is born empty with each load
    return true;
}

}  // namespace

const PluginDefinition chatterwick::PLUGIN{
    .versionText = u"Events/1.0",
    .handlers = HANDLERS,
    .onLoad = start,
};

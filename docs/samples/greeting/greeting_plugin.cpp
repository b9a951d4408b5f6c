// greeting: answers "GET greeting" with "Value: Hello, " and its Reference0.
#include <chatterwick/plugin.h>

using namespace chatterwick;

namespace {

void answerGreeting(PluginContext&, Request& request, Response& response) {
    if (request.method != u"GET") {
        return;  // a NOTIFY is answered 204, as nothing set a status
    }
    std::u16string text = u"Hello, ";
    if (!request.references.empty()) {
        text += request.references[0];
    }
    setValue(response, std::move(text));  // status 200 and the Value line
}

const HandlerRegistration HANDLERS[] = {
    {u"greeting", answerGreeting},
};

}  // namespace

const PluginDefinition chatterwick::PLUGIN{
    .versionText = u"Greeting/1.0",
    .handlers = HANDLERS,
};

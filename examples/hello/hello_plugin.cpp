// hello: answers a GET request with the ID "hello" by "Value: Hello, " and its
// Reference0; every other request as the framework does.

#include <chatterwick/plugin_definition.h>

#include <string>

using namespace chatterwick;

namespace {

void answerHello(PluginContext& /*context*/, Request& request, Response& response) {
    if (request.method != u"GET") {
        return;  // nothing to answer: the framework's answer stands
    }
    const std::u16string name = request.references.empty() ? u"" : request.references[0];
    response.extraHeaders.push_back({u"Value", u"Hello, " + name});
    response.status = STATUS_OK;
}

const HandlerRegistration HANDLERS[] = {
    {u"hello", answerHello},
};

}  // namespace

// The plug-in's one definition: no hooks, one handler, its own version text.
const PluginDefinition chatterwick::PLUGIN{
    .versionText = u"Hello/1.0",
    .handlers = HANDLERS,
};

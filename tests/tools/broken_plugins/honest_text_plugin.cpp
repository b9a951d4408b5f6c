// A sound plug-in on the framework whose answers hold characters that some
// charsets lack: its ID "greeting" is answered with a Japanese name and a
// circled digit, "memo" with an emoji. In a charset without them the
// framework writes the platform's replacement: honest bytes, with nothing for
// the plug-in's author to mend.

#include <chatterwick/plugin_definition.h>

#include <string>

using namespace chatterwick;

namespace {

void answerWith(Response& response, std::u16string value) {
    response.extraHeaders.push_back({u"Value", std::move(value)});
    response.status = STATUS_OK;
}

void answerGreeting(PluginContext& /*context*/, Request& /*request*/, Response& response) {
    answerWith(response, u"髙橋さん ①");
}

void answerMemo(PluginContext& /*context*/, Request& /*request*/, Response& response) {
    answerWith(response, u"📝 memo");
}

const HandlerRegistration HANDLERS[] = {
    {u"greeting", answerGreeting},
    {u"memo", answerMemo},
};

}  // namespace

const PluginDefinition chatterwick::PLUGIN{
    .versionText = u"HonestText/1.0",
    .handlers = HANDLERS,
};

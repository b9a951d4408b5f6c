// Seeing what a handler threw: by default a failure is answered (400 for a
// rejection, 500 for anything else) and nothing more. An observer set on the
// plug-in object is told of each one, with the status it became.
#include <chatterwick/plugin.h>

#include <exception>
#include <stdexcept>
#include <string>

using namespace chatterwick;

namespace {

std::string lastFailure;

void remember(const std::exception_ptr& thrown, std::int32_t status) {
    lastFailure = std::to_string(status) + " ";
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception& failure) {
        lastFailure += failure.what();
    } catch (...) {
        lastFailure += "(not a std::exception)";
    }
}

bool start() {
    currentContext()->failureObserver = remember;
    return true;
}

void fail(PluginContext&, Request&, Response&) {
    throw std::runtime_error("out of order");  // answered 500, bare
}

void answerLastFailure(PluginContext&, Request&, Response& response) {
    setValue(response, utf16FromUtf8(lastFailure));
}

const HandlerRegistration HANDLERS[] = {
    {u"fail", fail},
    {u"lastfailure", answerLastFailure},
};

}  // namespace

const PluginDefinition chatterwick::PLUGIN{
    .versionText = u"Failures/1.0",
    .handlers = HANDLERS,
    .onLoad = start,
};

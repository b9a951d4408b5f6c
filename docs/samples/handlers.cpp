// Handlers of every kind: a function, a lambda that captures, a handler that
// reads the request's further header lines, and the two ways to refuse.
#include <chatterwick/plugin.h>

#include <string>

using namespace chatterwick;

namespace {

struct Notes {
    std::vector<std::u16string> texts;
};
Notes notes;

// NOTIFY note, Reference0 the text: kept. An empty text is refused by
// rejection, before anything changes.
void keepNote(Notes& kept, Request& request, Response& response) {
    if (request.references.empty() || request.references[0].empty()) {
        throw RequestRejected("a note needs its text");  // answered 400, bare
    }
    kept.texts.push_back(request.references[0]);
    response.status = STATUS_NO_CONTENT;
}

// GET notes: the notes kept, one per reference, refused by a status when the
// host marks the request as coming from outside.
void answerNotes(const Notes& kept, Request& request, Response& response) {
    if (headerValue(request, u"SecurityLevel") == u"external") {
        response.status = STATUS_BAD_REQUEST;  // and nothing else changes
        return;
    }
    response.references = kept.texts;
    response.status = STATUS_OK;
}

const HandlerRegistration HANDLERS[] = {
    {u"note", [&kept = notes](PluginContext&, Request& request,
                              Response& response) { keepNote(kept, request, response); }},
    {u"notes", [&kept = notes](PluginContext&, Request& request,
                               Response& response) { answerNotes(kept, request, response); }},
};

}  // namespace

const PluginDefinition chatterwick::PLUGIN{
    .versionText = u"Notes/1.0",
    .handlers = HANDLERS,
};

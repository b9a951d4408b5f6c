// A plug-in's own file and header lines: memos kept in a file of the
// plug-in's own folder, a request's header line read (Priority) and one of
// the plug-in's own answered (X-Memo-Count).
#include <chatterwick/plugin.h>

#include <fstream>
#include <string>
#include <vector>

using namespace chatterwick;

namespace {

std::vector<std::u16string> memos;

// One memo a line, in UTF-8. A file that is missing or cannot be opened
// (a folder that cannot be written, say) is an empty list.
void readMemos(const PluginContext& context) {
    memos.clear();
    std::ifstream in(pluginFilePath(context, u"memos.txt"));
    for (std::string line; std::getline(in, line);) {
        memos.push_back(utf16FromUtf8(line));
    }
}

void writeMemos(const PluginContext& context) {
    std::ofstream out(pluginFilePath(context, u"memos.txt"), std::ios::trunc);
    for (const std::u16string& memo : memos) {
        out << encodeUtf8(memo) << '\n';
    }
}

bool start() {
    readMemos(*currentContext());
    return true;
}

// NOTIFY memo, Reference0 the text; with "Priority: high" it goes first.
void addMemo(PluginContext& context, Request& request, Response& response) {
    if (request.references.empty() || request.references[0].empty()) {
        throw RequestRejected("a memo needs its text");  // 400; the simulator shows why
    }
    const std::optional<std::u16string_view> priority = headerValue(request, u"Priority");
    memos.insert(priority == u"high" ? memos.begin() : memos.end(), request.references[0]);
    writeMemos(context);
    response.status = STATUS_NO_CONTENT;
}

// GET memos: one reference per memo, and their count in a line of its own.
void answerMemos(PluginContext&, Request&, Response& response) {
    response.references = memos;
    const std::string count = std::to_string(memos.size());
    response.extraHeaders.push_back({u"X-Memo-Count", utf16FromUtf8(count)});
    response.status = STATUS_OK;
}

const HandlerRegistration HANDLERS[] = {
    {u"memo", addMemo},
    {u"memos", answerMemos},
};

}  // namespace

const PluginDefinition chatterwick::PLUGIN{
    .versionText = u"Memo/1.0",
    .handlers = HANDLERS,
    .onLoad = start,
};

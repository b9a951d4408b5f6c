// UTF-16 text: literals written u"...", or in UTF-8 with _utf16; text from
// outside (a file, another library) decoded with utf16FromUtf8; a reference
// cut into items at LIST_SEPARATOR (U+0001).
#include <chatterwick/plugin.h>

#include <string>
#include <string_view>
#include <vector>

using namespace chatterwick;

namespace {

std::vector<std::u16string_view> items(std::u16string_view reference) {
    std::vector<std::u16string_view> pieces;
    for (std::size_t start = 0;;) {
        const std::size_t end = reference.find(LIST_SEPARATOR, start);
        pieces.push_back(reference.substr(start, end - start));
        if (end == std::u16string_view::npos) {
            return pieces;
        }
        start = end + 1;
    }
}

// GET firstitem, Reference0 a list: its first item, or a greeting.
void answerFirstItem(PluginContext&, Request& request, Response& response) {
    if (request.references.empty()) {
        setValue(response, "こんにちは"_utf16);  // the same text as u"こんにちは"
        return;
    }
    setValue(response, std::u16string(items(request.references[0]).front()));
}

// GET bytes: text that came from outside as UTF-8; malformed bytes become
// U+FFFD, so the answer is always text.
void answerOutsideText(PluginContext&, Request&, Response& response) {
    const std::string fromOutside = "caf\xc3\xa9 \xff";
    setValue(response, utf16FromUtf8(fromOutside));  // "café \uFFFD"
}

const HandlerRegistration HANDLERS[] = {
    {u"firstitem", answerFirstItem},
    {u"bytes", answerOutsideText},
};

}  // namespace

const PluginDefinition chatterwick::PLUGIN{
    .versionText = u"Texts/1.0",
    .handlers = HANDLERS,
};

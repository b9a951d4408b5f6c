#include "protocol/plugin_helpers.h"

#include <algorithm>
#include <utility>

#include "protocol/status.h"

namespace chatterwick {
namespace {

constexpr std::u16string_view VALUE_NAME = u"Value";

// Folds A to Z alone: Q (0x51) becomes q (0x71), while a full-width Q stays as it is.
char16_t smallLetter(char16_t unit) {
    return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + (u'a' - u'A')) : unit;
}

bool sameNameInAnyCase(std::u16string_view left, std::u16string_view right) {
    return std::ranges::equal(
        left, right, [](char16_t a, char16_t b) { return smallLetter(a) == smallLetter(b); });
}

}  // namespace

// A status chosen earlier is overwritten with 200. The name is matched exactly, so a line named
// "value" does not count as held.
void setValue(Response& response, std::u16string value) {
    response.status = STATUS_OK;
    auto& lines = response.extraHeaders;
    const auto held =
        std::ranges::find_if(lines, [](const HeaderLine& line) { return line.name == VALUE_NAME; });
    if (held != lines.end()) {
        held->value = std::move(value);
        return;
    }
    lines.push_back({std::u16string(VALUE_NAME), std::move(value)});
}

// The view returned points into the request's own line, so it holds only while extraHeaders is
// left unchanged.
std::optional<std::u16string_view> headerValue(const Request& request, std::u16string_view name) {
    for (const HeaderLine& line : request.extraHeaders) {
        if (sameNameInAnyCase(line.name, name)) {
            return line.value;
        }
    }
    return std::nullopt;
}

void queueEvent(PluginContext& context, PendingEvent event) {
    context.pendingEvents.push(std::move(event));
}

void queueEvent(PluginContext& context, std::u16string eventName,
                std::vector<std::u16string> references) {
    queueEvent(context, PendingEvent{std::move(eventName), std::move(references)});
}

std::filesystem::path pluginFilePath(const PluginContext& context, std::u16string_view name) {
    std::u16string path = context.pluginDirectory;
    if (!path.empty() && path.back() != u'\\' && path.back() != u'/') {
        path += static_cast<char16_t>(std::filesystem::path::preferred_separator);
    }
    path += name;
    return std::filesystem::path(path);
}

}  // namespace chatterwick

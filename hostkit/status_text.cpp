/*
 * Turns the bytes of a status message into text and takes that text apart. Reading narrows one
 * view: four fields are cut from its front, then the closing from its end, and the rest is the
 * items text. That rest is cut twice, independently, once at the item separator and once at the
 * field break. The result is filled only after every check has passed, so a rejected text yields
 * no partial fields.
 */
#include "hostkit/status_text.h"

#include <array>
#include <cstring>

namespace chatterwick::hostkit {
namespace {

constexpr std::u16string_view FIELD_END = u"\\0";
constexpr std::u16string_view MESSAGE_END = u"\\0\\0";
constexpr std::u16string_view ITEM_SEPARATOR = u", ";

std::vector<std::u16string> cutItems(std::u16string_view text) {
    std::vector<std::u16string> items;
    if (text.empty()) {
        return items;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(ITEM_SEPARATOR, start);
        // At the last item end is npos, and the huge count makes substr take the rest. "a, b"
        // gives "a" and "b"; a trailing separator gives an empty last item.
        items.emplace_back(text.substr(start, end - start));
        if (end == std::u16string_view::npos) {
            return items;
        }
        start = end + ITEM_SEPARATOR.size();
    }
}

// Cut at each \0; an empty text is one empty value.
std::vector<std::u16string> cutValues(std::u16string_view text) {
    std::vector<std::u16string> values;
    for (;;) {
        const std::size_t end = text.find(FIELD_END);
        // When no break is left, end is npos and the whole remainder becomes the last value.
        values.emplace_back(text.substr(0, end));
        if (end == std::u16string_view::npos) {
            return values;
        }
        text.remove_prefix(end + FIELD_END.size());
    }
}

}  // namespace

std::u16string messageText(const unsigned char* bytes, std::size_t byteCount) {
    std::u16string text(byteCount / 2, u'\0');
    std::memcpy(text.data(), bytes, text.size() * sizeof(char16_t));
    // Only one U+0000 is removed; any before it stays in the text.
    if (!text.empty() && text.back() == u'\0') {
        text.pop_back();
    }
    return text;
}

std::optional<StatusFields> readStatusFields(std::u16string_view text, StatusForm form) {
    std::array<std::u16string_view, 4> fields;
    for (std::u16string_view& field : fields) {
        const std::size_t end = text.find(FIELD_END);
        // The fourth field needs its own break as well, so the format's \0 is already used up and
        // cannot count towards the closing.
        if (end == std::u16string_view::npos) {
            return std::nullopt;
        }
        field = text.substr(0, end);
        text.remove_prefix(end + FIELD_END.size());
    }
    if (fields[2] != u"1" && fields[2] != u"0") {
        return std::nullopt;
    }
    // The longer closing is tested first, since a text ending in \0\0 also ends in \0 and would
    // otherwise lose only half of it.
    if (text.ends_with(MESSAGE_END)) {
        text.remove_suffix(MESSAGE_END.size());
    } else if (form == StatusForm::exact) {
        return std::nullopt;
    } else if (text.ends_with(FIELD_END)) {
        text.remove_suffix(FIELD_END.size());
    }
    StatusFields status;
    status.plugin = fields[0];
    status.category = fields[1];
    status.on = fields[2] == u"1";
    status.format = fields[3];
    status.itemsText = text;
    status.items = cutItems(text);
    status.values = cutValues(text);
    return status;
}

}  // namespace chatterwick::hostkit

#pragma once
// Scanning helpers over UTF-16 units. They know only the digits 0 to 9, so
// that the protocol reads the same text the same way whatever locale the
// process runs under.

#include <cstdint>
#include <string_view>

namespace chatterwick {

// Reads a base-10 number from the start of the text as wcstol does: leading
// white space skipped, one optional sign, digits up to the first other unit;
// a value beyond the signed 32-bit range becomes the nearest bound, and no
// digits at all give 0.
constexpr std::int32_t readSigned32LikeWcstol(std::u16string_view text) {
    constexpr std::int64_t LIMIT = std::int64_t{1} << 31;  // magnitude of the lowest value
    std::size_t i = 0;
    auto isSpace = [](char16_t unit) { return unit == u' ' || (unit >= u'\t' && unit <= u'\r'); };
    while (i < text.size() && isSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        if (magnitude <= LIMIT) {  // once past the range, the bound is all that matters
            magnitude = magnitude * 10 + (text[i] - u'0');
        }
    }
    if (negative) {
        return static_cast<std::int32_t>(-(magnitude < LIMIT ? magnitude : LIMIT));
    }
    return static_cast<std::int32_t>(magnitude < LIMIT ? magnitude : LIMIT - 1);
}

}  // namespace chatterwick

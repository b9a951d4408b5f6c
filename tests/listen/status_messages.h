#pragma once
// Status messages as the plug-in sends them, for the tests that play its part.

#include <string>
#include <string_view>

namespace chatterwick::testing {

// The plug-in's status text with one item text: switched on or off.
inline std::u16string statusText(bool on, std::u16string_view items) {
    return u"Chatterwick\\0Music\\0" + std::u16string(on ? u"1" : u"0") + u"\\0{0}\\0" +
           std::u16string(items) + u"\\0\\0";
}

// The units' bytes, little-endian, with a terminating U+0000 when asked.
inline std::string bytesOf(std::u16string_view text, bool terminated = true) {
    std::string bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    if (terminated) {
        bytes.append(2, '\0');
    }
    return bytes;
}

}  // namespace chatterwick::testing

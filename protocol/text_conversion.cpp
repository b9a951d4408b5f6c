#include "protocol/text_conversion.h"

#include <limits>

#include "platform/win32_api.h"

namespace chatterwick {
namespace {

// Win32 counts in int; a longer text cannot be converted in one call.
template <typename Text>
bool fitsWin32Length(const Text& text) {
    return text.size() <= static_cast<std::size_t>(std::numeric_limits<int>::max());
}

}  // namespace

int encodedLength(std::u16string_view text, unsigned codePage) {
    if (text.empty() || !fitsWin32Length(text)) {
        return 0;
    }
    const int needed =
        WideCharToMultiByte(codePage, 0, platform::wideUnits(text.data()),
                            static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    return needed > 0 ? needed : 0;
}

int encodeInto(std::u16string_view text, unsigned codePage, char* room, int roomBytes) {
    const int written =
        WideCharToMultiByte(codePage, 0, platform::wideUnits(text.data()),
                            static_cast<int>(text.size()), room, roomBytes, nullptr, nullptr);
    return written > 0 ? written : 0;
}

int decodedLength(std::string_view bytes, unsigned codePage) {
    if (bytes.empty() || !fitsWin32Length(bytes)) {
        return 0;
    }
    const int needed =
        MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    return needed > 0 ? needed : 0;
}

int decodeInto(std::string_view bytes, unsigned codePage, char16_t* room, int roomUnits) {
    const int written =
        MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()),
                            platform::wideUnits(room), roomUnits);
    return written > 0 ? written : 0;
}

std::u16string decodeText(std::string_view bytes, unsigned codePage) {
    const int needed = decodedLength(bytes, codePage);
    if (needed == 0) {
        return {};
    }
    std::u16string text(static_cast<std::size_t>(needed), u'\0');
    text.resize(static_cast<std::size_t>(decodeInto(bytes, codePage, text.data(), needed)));
    return text;
}

std::string encodeText(std::u16string_view text, unsigned codePage) {
    const int needed = encodedLength(text, codePage);
    if (needed == 0) {
        return {};
    }
    std::string bytes(static_cast<std::size_t>(needed), '\0');
    bytes.resize(static_cast<std::size_t>(encodeInto(text, codePage, bytes.data(), needed)));
    return bytes;
}

}  // namespace chatterwick

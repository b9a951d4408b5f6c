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

std::u16string decodeText(std::string_view bytes, unsigned codePage) {
    if (bytes.empty() || !fitsWin32Length(bytes)) {
        return {};
    }
    const int byteCount = static_cast<int>(bytes.size());
    const int needed = MultiByteToWideChar(codePage, 0, bytes.data(), byteCount, nullptr, 0);
    if (needed <= 0) {
        return {};
    }
    std::u16string text(static_cast<std::size_t>(needed), u'\0');
    const int written = MultiByteToWideChar(codePage, 0, bytes.data(), byteCount,
                                            platform::wideUnits(text.data()), needed);
    if (written <= 0) {
        return {};
    }
    text.resize(static_cast<std::size_t>(written));
    return text;
}

std::string encodeText(std::u16string_view text, unsigned codePage) {
    if (text.empty() || !fitsWin32Length(text)) {
        return {};
    }
    const auto* units = platform::wideUnits(text.data());
    const int unitCount = static_cast<int>(text.size());
    const int needed =
        WideCharToMultiByte(codePage, 0, units, unitCount, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) {
        return {};
    }
    std::string bytes(static_cast<std::size_t>(needed), '\0');
    const int written =
        WideCharToMultiByte(codePage, 0, units, unitCount, bytes.data(), needed, nullptr, nullptr);
    if (written <= 0) {
        return {};
    }
    bytes.resize(static_cast<std::size_t>(written));
    return bytes;
}

}  // namespace chatterwick

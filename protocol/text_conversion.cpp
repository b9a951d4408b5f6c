#include "protocol/text_conversion.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <type_traits>

#include "platform/win32_api.h"

namespace chatterwick {
namespace {

// Win32 counts in int; a longer text cannot be converted in one call.
template <typename Text>
bool fitsWin32Length(const Text& text) {
    return text.size() <= static_cast<std::size_t>(std::numeric_limits<int>::max());
}

constexpr std::size_t PLAIN_RUN = 64;

// Whether the unit is not plain, as 1 or 0, without a branch: a run of them is
// read several units at a time.
template <typename Unit>
unsigned notPlain(Unit unit) {
    const auto value = static_cast<std::make_unsigned_t<Unit>>(unit);
    return static_cast<unsigned>(value - 0x20U > 0x7EU - 0x20U) &
           static_cast<unsigned>(value != u'\r') & static_cast<unsigned>(value != u'\n');
}

// Runs of 64 units, each read whole; a text that is not plain is left at the
// end of the run that shows it. `each` gets every unit with its position.
template <typename Unit, typename Each>
bool allPlain(std::basic_string_view<Unit> units, Each&& each) {
    for (std::size_t at = 0; at < units.size();) {
        const std::size_t end = std::min(units.size(), at + PLAIN_RUN);
        unsigned found = 0;
        for (; at < end; ++at) {
            found |= notPlain(units[at]);
            each(at, units[at]);
        }
        if (found != 0) {
            return false;
        }
    }
    return true;
}

template <typename Unit>
bool allPlain(std::basic_string_view<Unit> units) {
    return allPlain(units, [](std::size_t, Unit) {});
}

}  // namespace

bool keepsPlainText(unsigned codePage) {
    switch (codePage) {
        case 932:    // Shift_JIS
        case 50220:  // ISO-2022-JP, whose plain text is in its ASCII mode
        case 20932:  // EUC-JP
        case CP_UTF8:
            return true;
        default:
            return false;
    }
}

bool isPlainText(std::string_view bytes) {
    return allPlain(bytes);
}

bool isPlainText(std::u16string_view text) {
    return allPlain(text);
}

bool widenIfPlain(std::string_view bytes, char16_t* room) {
    return allPlain(bytes, [room](std::size_t at, char byte) {
        room[at] = static_cast<char16_t>(static_cast<unsigned char>(byte));
    });
}

void widenPlainText(std::string_view bytes, char16_t* room) {
    for (const char byte : bytes) {
        *room++ = static_cast<char16_t>(byte);
    }
}

void narrowPlainText(std::u16string_view text, char* room) {
    for (const char16_t unit : text) {
        *room++ = static_cast<char>(unit);
    }
}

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

// The runtime's wcstol for the stand-in, with msvcrt's rules: which units are
// white space and which are decimal digits is what msvcrt's wcstol answers,
// under the "C" locale and after setlocale(LC_ALL, "Japanese") alike, as the
// oracle comparison in tests/platform checks unit by unit.

#include <cerrno>
#include <cstdint>
#include <limits>

#include "platform/runtime_api.h"

namespace chatterwick::platform {
namespace {

// The white space skipped before a number: the Unicode space separators and
// the line and paragraph separators, but not U+0085, U+180E or U+FEFF.
bool isWhiteSpace(char16_t unit) {
    switch (unit) {
        case u'\t':
        case u'\n':
        case u'\v':
        case u'\f':
        case u'\r':
        case u' ':
        case u'\u00A0':
        case u'\u1680':
        case u'\u2028':
        case u'\u2029':
        case u'\u202F':
        case u'\u205F':
        case u'\u3000':
            return true;
        default:
            return unit >= u'\u2000' && unit <= u'\u200A';
    }
}

// The zero of each script whose digits are read, each followed by 1 to 9:
// ASCII, Arabic-Indic, Extended Arabic-Indic, Devanagari, Bengali, Gurmukhi,
// Gujarati, Oriya, Telugu, Kannada, Malayalam, Thai, Lao, Tibetan, Myanmar,
// Khmer, Mongolian and full-width. Other decimal digits (Tamil, Limbu, those
// beyond the first plane) are not.
constexpr char16_t DIGIT_ZEROS[] = {
    u'0',      u'\u0660', u'\u06F0', u'\u0966', u'\u09E6', u'\u0A66',
    u'\u0AE6', u'\u0B66', u'\u0C66', u'\u0CE6', u'\u0D66', u'\u0E50',
    u'\u0ED0', u'\u0F20', u'\u1040', u'\u17E0', u'\u1810', u'\uFF10',
};

constexpr int NOT_A_DIGIT = -1;

int digitValue(char16_t unit) {
    for (const char16_t zero : DIGIT_ZEROS) {
        if (unit >= zero && unit - zero <= 9) {
            return unit - zero;
        }
    }
    return NOT_A_DIGIT;
}

constexpr std::int64_t LONG_LOWEST = std::numeric_limits<LONG>::min();
constexpr std::int64_t LONG_HIGHEST = std::numeric_limits<LONG>::max();

}  // namespace

LONG wcstol(const WCHAR* text, WCHAR** end, int base) noexcept {
    auto setEnd = [end](const WCHAR* at) {
        if (end != nullptr) {
            *end = const_cast<WCHAR*>(at);
        }
    };
    if (base != 10) {
        setEnd(text);
        errno = EINVAL;
        return 0;
    }
    const WCHAR* at = text;
    while (isWhiteSpace(*at)) {
        ++at;
    }
    const bool negative = *at == u'-';
    if (*at == u'+' || *at == u'-') {
        ++at;
    }
    const WCHAR* const firstDigit = at;
    // Once past the range the digits still count, but only the bound matters.
    const std::int64_t bound = negative ? -LONG_LOWEST : LONG_HIGHEST;
    std::int64_t magnitude = 0;
    bool beyond = false;
    for (int digit; (digit = digitValue(*at)) != NOT_A_DIGIT; ++at) {
        magnitude = magnitude * 10 + digit;
        if (magnitude > bound) {
            beyond = true;
            magnitude = bound;
        }
    }
    if (at == firstDigit) {
        setEnd(text);
        return 0;
    }
    setEnd(at);
    if (beyond) {
        errno = ERANGE;
    }
    return static_cast<LONG>(negative ? -magnitude : magnitude);
}

}  // namespace chatterwick::platform

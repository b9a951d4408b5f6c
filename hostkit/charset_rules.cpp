// Whether bytes follow the rules of a charset's code page, as a table: for
// Shift_JIS (code page 932) and EUC-JP (code page 20932), which bytes stand
// alone and which lead a pair, with the trails each lead takes; ISO-2022-JP's
// escapes switch between sets; UTF-8 is the framework's own reading.

#include <array>
#include <optional>

#include "hostkit/answer_reader.h"
#include "protocol/utf8_text.h"

namespace chatterwick::hostkit {
namespace {

struct ByteRange {
    unsigned char low;
    unsigned char high;

    bool holds(unsigned char byte) const { return byte >= low && byte <= high; }
};

// A lead byte of a pair and the ranges its trail byte may fall in.
struct PairRule {
    ByteRange lead;
    std::array<ByteRange, 2> trails;
};

// A byte that no pair rule leads stands alone; a lead needs one of its trails.
struct PairCharset {
    std::array<PairRule, 3> pairs;
};

constexpr ByteRange NONE = {1, 0};

constexpr PairCharset SHIFT_JIS_PAIRS = {{{
    {{0x81, 0x9f}, {{{0x40, 0x7e}, {0x80, 0xfc}}}},
    {{0xe0, 0xfc}, {{{0x40, 0x7e}, {0x80, 0xfc}}}},
    {NONE, {{NONE, NONE}}},
}}};

// ASCII, the C1 controls but SS2 (0x8E), 0xA0 and 0xFF stand alone.
constexpr PairCharset EUC_JP_PAIRS = {{{
    {{0x8e, 0x8e}, {{{0xa1, 0xdf}, NONE}}},  // SS2: a half-width kana
    {{0xa1, 0xfe}, {{{0xa1, 0xfe}, {0x21, 0x7e}}}},
    {NONE, {{NONE, NONE}}},
}}};

const PairRule* leadRule(const PairCharset& charset, unsigned char byte) {
    for (const PairRule& rule : charset.pairs) {
        if (rule.lead.holds(byte)) {
            return &rule;
        }
    }
    return nullptr;
}

bool followsPairs(std::string_view text, const PairCharset& charset) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const PairRule* const rule = leadRule(charset, static_cast<unsigned char>(text[i]));
        if (rule == nullptr) {
            continue;
        }
        if (++i >= text.size()) {
            return false;  // a lead at the very end
        }
        const auto trail = static_cast<unsigned char>(text[i]);
        if (!rule->trails[0].holds(trail) && !rule->trails[1].holds(trail)) {
            return false;
        }
    }
    return true;
}

enum class JisSet { ascii, roman, kana, twoBytes };

struct Escape {
    std::string_view after;  // the two bytes after ESC
    JisSet set;
};

constexpr std::array<Escape, 5> ESCAPES = {{
    {"(B", JisSet::ascii},
    {"(J", JisSet::roman},
    {"(I", JisSet::kana},
    {"$@", JisSet::twoBytes},
    {"$B", JisSet::twoBytes},
}};

std::optional<JisSet> escapedSet(std::string_view after) {
    for (const Escape& escape : ESCAPES) {
        if (escape.after == after) {
            return escape.set;
        }
    }
    return std::nullopt;
}

// Only 7-bit bytes; in the two-byte set every pair of bytes 0x21 to 0x7E (CR
// and LF stand alone); the text ends back in ASCII. An ESC that starts no
// escape is the character ESC.
bool followsIso2022Jp(std::string_view text) {
    constexpr ByteRange JIS_BYTE = {0x21, 0x7e};
    JisSet set = JisSet::ascii;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == 0x1b) {
            if (const auto next = escapedSet(text.substr(i + 1, 2))) {
                set = *next;
                i += 2;
            }
        } else if (byte >= 0x80) {
            return false;
        } else if (set == JisSet::twoBytes && byte != '\r' && byte != '\n') {
            if (!JIS_BYTE.holds(byte) || i + 1 >= text.size() ||
                !JIS_BYTE.holds(static_cast<unsigned char>(text[++i]))) {
                return false;
            }
        }
    }
    return set == JisSet::ascii;
}

}  // namespace

bool followsCharset(std::string_view text, CharsetIndex charset) {
    switch (charset) {
        case SHIFT_JIS:
            return followsPairs(text, SHIFT_JIS_PAIRS);
        case EUC_JP:
            return followsPairs(text, EUC_JP_PAIRS);
        case ISO_2022_JP:
            return followsIso2022Jp(text);
        default:
            break;
    }
    return decodeUtf8(text).has_value();
}

}  // namespace chatterwick::hostkit

// The stand-in's wcstol: the digits of other scripts, the platform's white
// space, sign, clamping to LONG's 32 bits, where reading ends and that nothing
// past that is read.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/runtime_api.h"
#include "support/guarded_units.h"

namespace chatterwick::platform {
namespace {

struct WcstolCase {
    std::u16string_view input;
    LONG value;
    std::size_t end;  // units read; 0 also when nothing was
    int error = 0;
};

TEST(StandInWcstol, ReadsAsThePlatformDoes) {
    const WcstolCase cases[] = {
        {u"42", 42, 2},
        {u"-42x", -42, 3},
        {u"+7", 7, 2},
        {u"0", 0, 1},
        {u"-0", 0, 2},
        {u"007", 7, 3},
        // Digits of other scripts, alone and mixed with ASCII.
        {u"\uFF11", 1, 1},
        {u"\uFF19\uFF10", 90, 2},
        {u"\u0661\u0662", 12, 2},
        {u"\u06F3\u0969\u09EF", 339, 3},
        {u"1\uFF12\u0663", 123, 3},
        {u"\u0E55\u0ED6\u0F27\u1048\u17E9\u1810\u0D61", 567890, 6},  // U+0D61 is a letter
        // Decimal digits that are not read: Tamil, Limbu, New Tai Lue, a pair's.
        {u"\u0BE7", 0, 0},
        {u"\u1947", 0, 0},
        {u"\u19D1", 0, 0},
        {u"\U0001D7CF", 0, 0},
        {u"1\u0BE7", 1, 1},
        // White space: ASCII and the Unicode spaces, any number, then a sign.
        {u" \t\n\v\f\r9", 9, 7},
        {u"\u3000\uFF15", 5, 2},
        {u"\u00A0\u00A0-3", -3, 4},
        {u"\u2003+\u0661", 1, 3},
        {u"\u1680\u2000\u200A\u2028\u2029\u202F\u205F8", 8, 8},
        // Not white space: those the platform does not skip, and space after a sign.
        {u"\u0085"
         u"1",
         0, 0},
        {u"\u180E"
         u"1",
         0, 0},
        {u"\uFEFF"
         u"1",
         0, 0},
        {u"\u200B"
         u"1",
         0, 0},
        {u"\u001C"
         u"1",
         0, 0},
        {u"- 1", 0, 0},
        {u"-\u3000"
         u"1",
         0, 0},
        // One sign, and only "+" and "-".
        {u"+-1", 0, 0},
        {u"--1", 0, 0},
        {u"\uFF0D"
         u"1",
         0, 0},
        {u"\u2212"
         u"1",
         0, 0},
        {u"", 0, 0},
        {u"  ", 0, 0},
        {u"-", 0, 0},
        // The bounds of LONG, reached and passed.
        {u"2147483647", 2147483647, 10},
        {u"-2147483648", -2147483647 - 1, 11},
        {u"2147483648", 2147483647, 10, ERANGE},
        {u"-2147483649", -2147483647 - 1, 11, ERANGE},
        {u"\uFF12\uFF11\uFF14\uFF17\uFF14\uFF18\uFF13\uFF16\uFF14\uFF18", 2147483647, 10, ERANGE},
        {u"99999999999999999999999999x", 2147483647, 26, ERANGE},
        {u"-4294967296", -2147483647 - 1, 11, ERANGE},
        {u"00000000000000000000000000000000000002147483647", 2147483647, 47},
    };
    for (const auto& [input, value, end, error] : cases) {
        const std::u16string text(input);
        WCHAR* stop = nullptr;
        errno = 0;
        const LONG read = wcstol(text.c_str(), &stop, 10);
        const int readError = errno;
        const std::string label = ::testing::PrintToString(text);
        EXPECT_EQ(read, value) << label;
        EXPECT_EQ(static_cast<std::size_t>(stop - text.c_str()), end) << label;
        EXPECT_EQ(readError, error) << label;
    }
}

TEST(StandInWcstol, TakesNoEndPointerAndOnlyBaseTen) {
    EXPECT_EQ(wcstol(u" \uFF18", nullptr, 10), 8);
    const std::u16string text = u"10";
    WCHAR* stop = nullptr;
    errno = 0;
    EXPECT_EQ(wcstol(text.c_str(), &stop, 16), 0);
    EXPECT_EQ(stop, text.c_str());
    EXPECT_EQ(errno, EINVAL);
}

// The parser hands wcstol a key that its line continues after the key's
// colon, without a terminating null: reading must end at the first unit that
// continues no number. Each text ends right before a page that cannot be read.
TEST(StandInWcstol, ReadsNothingPastTheUnitThatEndsTheNumber) {
    const std::u16string_view texts[] = {u"12:", u" \u3000-\uFF13:", u"x", u"-:", u"\u0661\u0662x"};
    for (const std::u16string_view text : texts) {
        const testing::GuardedUnits guarded(text);
        const auto* const start = guarded.view().data();
        WCHAR* stop = nullptr;
        wcstol(start, &stop, 10);
        EXPECT_LT(stop, start + text.size()) << ::testing::PrintToString(std::u16string(text));
    }
}

}  // namespace
}  // namespace chatterwick::platform

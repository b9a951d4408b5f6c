// The status text alone: fixed fields, the flag and one item per ghost.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messenger/status_broadcast.h"

namespace chatterwick {
namespace {

// Builds an entry from the two fields that these cases vary; the rest stay at their defaults.
GhostEntry ghost(std::u16string key, std::u16string displayText) {
    GhostEntry entry;
    entry.ghostKey = std::move(key);
    entry.displayText = std::move(displayText);
    return entry;
}

// The table below fills this by position, so the order of the fields must stay as it is. The
// expected text holds each \\0 as a backslash and a zero.
struct StatusTextCase {
    const char* name;
    bool switchOff;
    std::vector<GhostEntry> ghosts;
    TalkTextTable texts;
    std::u16string expected;
};

// Needs no clearing of the shared talk texts, because each case passes its own table to
// buildStatusText.
class StatusText : public ::testing::TestWithParam<StatusTextCase> {};

TEST_P(StatusText, IsBuiltFromTheFlagTheGhostsAndTheirTalkTexts) {
    const StatusTextCase& c = GetParam();
    EXPECT_EQ(buildStatusText(c.switchOff, c.ghosts, c.texts), c.expected);
}

// Items keep the order of the ghosts and are joined by a comma and a space. A talk text that is
// present but empty still counts: a with "" and b without an entry give ", Bee", not "Ay, Bee".
const StatusTextCase STATUS_TEXT_CASES[] = {
    {"NoGhosts", false, {}, {}, u"Chatterwick\\0Music\\01\\0{0}\\0\\0\\0"},
    {"NoGhostsSwitchedOff", true, {}, {}, u"Chatterwick\\0Music\\00\\0{0}\\0\\0\\0"},
    {"TalkTextThenDisplayText",
     false,
     {ghost(u"a", u"Ay"), ghost(u"b", u"Bee")},
     {{u"a", u"hello"}},
     u"Chatterwick\\0Music\\01\\0{0}\\0hello, Bee\\0\\0"},
    {"EmptyTalkTextIsAnEmptyItem",
     false,
     {ghost(u"a", u"Ay"), ghost(u"b", u"Bee")},
     {{u"a", u""}},
     u"Chatterwick\\0Music\\01\\0{0}\\0, Bee\\0\\0"},
    {"SwitchedOffUsesTheSameItems",
     true,
     {ghost(u"a", u"Ay"), ghost(u"b", u"Bee")},
     {{u"a", u"hello"}},
     u"Chatterwick\\0Music\\00\\0{0}\\0hello, Bee\\0\\0"},
    {"DuplicateKeysBothShowTheTalkText",
     false,
     {ghost(u"a", u"Ay"), ghost(u"a", u"Other")},
     {{u"a", u"hi"}},
     u"Chatterwick\\0Music\\01\\0{0}\\0hi, hi\\0\\0"},
    {"KeysDifferingInCaseOrByASpaceDoNotMatch",
     false,
     {ghost(u"Key", u"Upper"), ghost(u"key ", u"Spaced")},
     {{u"key", u"lower"}},
     u"Chatterwick\\0Music\\01\\0{0}\\0Upper, Spaced\\0\\0"},
    {"ItemsPassUnchanged",
     false,
     {ghost(u"a", u"x, y\\0z"), ghost(u"b", u" \u3042\U0001F600 ")},
     {},
     u"Chatterwick\\0Music\\01\\0{0}\\0x, y\\0z,  \u3042\U0001F600 \\0\\0"},
    {"EmptyKeyIsAKeyLikeAnyOther",
     false,
     {ghost(u"", u"Nameless")},
     {{u"", u"quiet"}},
     u"Chatterwick\\0Music\\01\\0{0}\\0quiet\\0\\0"},
};

// Names the tests after the cases, so a name must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, StatusText, ::testing::ValuesIn(STATUS_TEXT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StatusTextLength, MatchesTheUnitsTheMessengerCounts) {
    // The fixed words take 11 + 5 + 1 + 3 = 20 units, and the six separators of two units each add
    // 12.
    EXPECT_EQ(buildStatusText(false, {}, {}).size(), 32u);
    // "hello, Bee" adds 5 + 2 + 3 = 10 units to those 32.
    EXPECT_EQ(buildStatusText(false, {ghost(u"a", u"Ay"), ghost(u"b", u"Bee")}, {{u"a", u"hello"}})
                  .size(),
              42u);
}

}  // namespace
}  // namespace chatterwick

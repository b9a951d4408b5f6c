/*
 * Checks how the references of ghost events turn into entries of PluginContext::ghosts. Reference0
 * is split at U+0001 and converted to unsigned 32-bit numbers, while References 1 to 4 are copied
 * as whole texts. A boot appends an entry, an exit removes the first one with the key in
 * Reference3, and an update refills the first match or appends if there is none. A Reference0 that
 * cannot be converted raises RequestRejected in boots and updates and must leave the list
 * unchanged. Each test builds its own data; only the locale test touches process-wide state, which
 * it puts back.
 */
#include "state/ghost_registry.h"

#include <cstdint>
#include <locale>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "handler_call.h"

namespace chatterwick {
namespace {

using testing::callHandler;
using testing::expectOnlyStatus;
using Values = std::vector<std::uint32_t>;
using Texts = std::vector<std::u16string>;

// The arguments are in another order than the fields: ghost(u"A", u"old", {1, 2}) becomes {{1, 2},
// u"old", u"", u"A", u""}.
GhostEntry ghost(std::u16string key, std::u16string display = u"", Values values = {}) {
    return GhostEntry{std::move(values), std::move(display), u"", std::move(key), u""};
}

// Puts the key at Reference3 and the display text at Reference1. The fixed r2 and r4 fill the
// places that the calling tests do not vary.
Texts bootReferences(std::u16string reference0, std::u16string key,
                     std::u16string display = u"shown") {
    return {std::move(reference0), std::move(display), u"r2", std::move(key), u"r4"};
}

// ---- Reference0 conversion ----

struct Reference0Case {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    std::u16string reference0;
    Values values;
};

class Reference0Accepted : public ::testing::TestWithParam<Reference0Case> {};

TEST_P(Reference0Accepted, BootStoresTheValuesInPieceOrder) {
    PluginContext context;
    callHandler(recordGhostBoot, context, bootReferences(GetParam().reference0, u"k"));
    // An assertion, not an expectation, because the next line reads element 0.
    ASSERT_EQ(context.ghosts.size(), 1u);
    EXPECT_EQ(context.ghosts[0].reference0Values, GetParam().values);
}

// An empty text gives no values at all, not a zero. Leading zeros do not count towards a limit on
// length. A minus sign takes the number from 2^32: -1 becomes 4294967295, -4294967295 becomes 1,
// and -0 stays 0. In the last case each piece has its own sign, and the values keep the order of
// the pieces.
INSTANTIATE_TEST_SUITE_P(
    Pieces, Reference0Accepted,
    ::testing::Values(Reference0Case{"Empty", u"", {}}, Reference0Case{"Zero", u"0", {0}},
                      Reference0Case{"Largest", u"4294967295", {4294967295u}},
                      Reference0Case{"LeadingZeros", u"0004294967295", {4294967295u}},
                      Reference0Case{"ManyLeadingZeros", u"000000000000000000000000007", {7}},
                      Reference0Case{"Plus", u"+5", {5}}, Reference0Case{"PlusZero", u"+0", {0}},
                      Reference0Case{"MinusOneWraps", u"-1", {4294967295u}},
                      Reference0Case{"MinusLargestWraps", u"-4294967295", {1}},
                      Reference0Case{"MinusZero", u"-0", {0}},
                      Reference0Case{"MinusWithLeadingZeros", u"-00000000000004294967295", {1}},
                      Reference0Case{"ThreePieces", u"12\u0001+7\u0001-1", {12, 7, 4294967295u}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RejectedCase {
    const char* name;
    std::u16string reference0;
};

// The table below runs through all four tests of this suite: boot, update of a listed key, update
// of an unlisted key, and the fill function by itself.
class Reference0Rejected : public ::testing::TestWithParam<RejectedCase> {};

TEST_P(Reference0Rejected, BootThrowsAndListsNothing) {
    PluginContext context;
    // One entry is listed beforehand, so the comparison catches a lost or altered entry as well as
    // an added one.
    context.ghosts = {ghost(u"a")};
    const auto before = context.ghosts;
    EXPECT_THROW(callHandler(recordGhostBoot, context, bootReferences(GetParam().reference0, u"b")),
                 RequestRejected);
    EXPECT_EQ(context.ghosts, before);
}

TEST_P(Reference0Rejected, InfoUpdateThrowsAndLeavesTheEntryAsItWas) {
    PluginContext context;
    context.ghosts = {ghost(u"a", u"old", {1, 2}), ghost(u"b")};
    const auto before = context.ghosts;
    EXPECT_THROW(
        callHandler(recordGhostInfoUpdate, context, bootReferences(GetParam().reference0, u"a")),
        RequestRejected);
    EXPECT_EQ(context.ghosts, before);
}

// Covers the appending branch of an update: no half-filled entry for z may remain when the
// conversion throws.
TEST_P(Reference0Rejected, InfoUpdateForAnUnlistedKeyAppendsNothing) {
    PluginContext context;
    context.ghosts = {ghost(u"a")};
    const auto before = context.ghosts;
    EXPECT_THROW(
        callHandler(recordGhostInfoUpdate, context, bootReferences(GetParam().reference0, u"z")),
        RequestRejected);
    EXPECT_EQ(context.ghosts, before);
}

// The fill must convert all of Reference0 before it writes any field. With the pieces 1, 2 and x
// the failure comes only at the third, after two good numbers, and even then neither the values
// nor the texts may have changed.
TEST_P(Reference0Rejected, FillLeavesEveryFieldAsItWas) {
    GhostEntry entry = ghost(u"a", u"old", {1, 2});
    const GhostEntry before = entry;
    EXPECT_THROW(fillGhostEntry(bootReferences(GetParam().reference0, u"new"), entry),
                 RequestRejected);
    EXPECT_EQ(entry, before);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, Reference0Rejected,
    ::testing::Values(
        RejectedCase{"LoneSeparator", u"\u0001"}, RejectedCase{"SeparatorAtStart", u"\u00011"},
        RejectedCase{"SeparatorAtEnd", u"1\u0001"},
        RejectedCase{"TwoSeparatorsInARow", u"1\u0001\u00012"},
        RejectedCase{"BadPieceAfterGoodOnes", u"1\u00012\u0001x"}, RejectedCase{"LonePlus", u"+"},
        RejectedCase{"LoneMinus", u"-"}, RejectedCase{"PlusMinus", u"+-1"},
        RejectedCase{"MinusPlus", u"-+1"}, RejectedCase{"TwoMinus", u"--1"},
        RejectedCase{"TwoPlus", u"++1"}, RejectedCase{"SignAfterDigits", u"1-"},
        RejectedCase{"LeadingSpace", u" 1"}, RejectedCase{"TrailingSpace", u"1 "},
        RejectedCase{"SpaceAfterSign", u"- 1"}, RejectedCase{"DigitGroup", u"1,000"},
        RejectedCase{"Decimal", u"1.0"}, RejectedCase{"Exponent", u"1e3"},
        RejectedCase{"Hex", u"0x10"}, RejectedCase{"Letter", u"a"},
        RejectedCase{"EmbeddedNul", std::u16string(u"1\0"
                                                   u"2",
                                                   3)},
        RejectedCase{"FullWidthDigit", u"\uFF11"}, RejectedCase{"ArabicIndicDigit", u"\u0661"},
        // Low byte 0x32 is "2": narrowing without a check would pass it.
        RejectedCase{"WideUnitWithDigitLowByte", u"1\u0132"},
        RejectedCase{"AboveLargest", u"4294967296"},
        RejectedCase{"MinusAboveLargest", u"-4294967296"},
        RejectedCase{"FarAboveLargest", u"99999999999"},
        RejectedCase{"ZerosThenAboveLargest", u"0004294967296"}),
    [](const auto& info) { return std::string(info.param.name); });

// Grouping from the global locale must not let separators into a number.
struct ThousandsGrouping : std::numpunct<char> {
    char do_thousands_sep() const override { return ','; }
    // The character with the value 3 asks for groups of three digits, so this locale writes 1000
    // as 1,000.
    std::string do_grouping() const override { return "\3"; }
};

TEST(Reference0Conversion, IgnoresTheGlobalLocalesDigitGrouping) {
    // The new locale takes over the facet and deletes it with its last copy, so there is no delete
    // here.
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new ThousandsGrouping));
    PluginContext context;
    EXPECT_THROW(callHandler(recordGhostBoot, context, bootReferences(u"1,000", u"k")),
                 RequestRejected);
    // Runs while the grouping is still in force, so plain digits are shown to pass under it too.
    // The refused boot before it listed nothing, hence one entry in the end.
    callHandler(recordGhostBoot, context, bootReferences(u"1000", u"k"));
    // Restored before the assertion, which would leave the function on failure and hand the
    // changed locale to later tests.
    std::locale::global(previous);
    ASSERT_EQ(context.ghosts.size(), 1u);
    EXPECT_EQ(context.ghosts[0].reference0Values, Values{1000});
}

// ---- Texts and references ----

TEST(FillGhostEntry, CopiesEachReferenceWholeIntoItsField) {
    GhostEntry entry = ghost(u"old", u"old", {9});
    // The separators and outer spaces in the texts must stay: only Reference0 is split, and
    // nothing is trimmed.
    fillGhostEntry({u"3", u"shown\u0001text ", u" two", u"Key", u"four\u0001"}, entry);
    EXPECT_EQ(entry, (GhostEntry{{3}, u"shown\u0001text ", u" two", u"Key", u"four\u0001"}));
}

TEST(FillGhostEntry, IgnoresReferencesAfterReference4) {
    GhostEntry withExtras;
    fillGhostEntry({u"1", u"d", u"r2", u"k", u"r4", u"r5", u"x"}, withExtras);
    EXPECT_EQ(withExtras, (GhostEntry{{1}, u"d", u"r2", u"k", u"r4"}));
}

TEST(FillGhostEntry, TakesMissingReferencesAsEmptyTexts) {
    // Starts with old contents to show that missing references clear their fields rather than
    // leave them alone.
    GhostEntry none = ghost(u"old", u"old", {9});
    fillGhostEntry({}, none);
    EXPECT_EQ(none, GhostEntry{});

    GhostEntry two;
    fillGhostEntry({u"5", u"shown"}, two);
    EXPECT_EQ(two, (GhostEntry{{5}, u"shown", u"", u"", u""}));
}

// ---- Boot ----

TEST(RecordGhostBoot, AppendsDuplicateKeysBesideEachOther) {
    PluginContext context;
    for (const auto& [key, display] :
         {std::pair{u"A", u"first"}, std::pair{u"B", u"b"}, std::pair{u"A", u"second"}}) {
        expectOnlyStatus(callHandler(recordGhostBoot, context, bootReferences(u"", key, display)),
                         204);
    }
    ASSERT_EQ(context.ghosts.size(), 3u);
    EXPECT_EQ(context.ghosts[0].displayText, u"first");
    EXPECT_EQ(context.ghosts[1].ghostKey, u"B");
    EXPECT_EQ(context.ghosts[2].displayText, u"second");
}

TEST(RecordGhostBoot, WithoutReferencesListsAnEmptyEntry) {
    PluginContext context;
    // With no references the key is empty too, and such a boot is accepted like any other.
    expectOnlyStatus(callHandler(recordGhostBoot, context, {}), 204);
    EXPECT_EQ(context.ghosts, std::vector<GhostEntry>{GhostEntry{}});
}

// ---- Exit ----

TEST(RecordGhostExit, RemovesOnlyTheFirstEntryWithTheKey) {
    PluginContext context;
    context.ghosts = {ghost(u"A", u"first"), ghost(u"B"), ghost(u"A", u"second")};
    expectOnlyStatus(callHandler(recordGhostExit, context, bootReferences(u"", u"A")), 204);
    EXPECT_EQ(context.ghosts, (std::vector{ghost(u"B"), ghost(u"A", u"second")}));
}

TEST(RecordGhostExit, OnAnEmptyListWithoutReferencesAnswers204) {
    PluginContext context;
    // An exit that finds nothing to remove is no error.
    expectOnlyStatus(callHandler(recordGhostExit, context, {}), 204);
    EXPECT_TRUE(context.ghosts.empty());
}

TEST(RecordGhostExit, ReadsNeitherReference0NorTheOtherTexts) {
    PluginContext context;
    context.ghosts = {ghost(u"A")};
    // A boot would refuse this Reference0; an exit must not even try to convert it.
    expectOnlyStatus(callHandler(recordGhostExit, context, {u"not a number", u"", u"", u"A"}), 204);
    EXPECT_TRUE(context.ghosts.empty());
}

struct KeyPair {
    const char* name;
    std::u16string listed;
    std::u16string sought;
};

class DifferentKeys : public ::testing::TestWithParam<KeyPair> {};

TEST_P(DifferentKeys, ExitRemovesNothing) {
    PluginContext context;
    context.ghosts = {ghost(GetParam().listed)};
    const auto before = context.ghosts;
    expectOnlyStatus(callHandler(recordGhostExit, context, bootReferences(u"", GetParam().sought)),
                     204);
    EXPECT_EQ(context.ghosts, before);
}

// The counterpart of the exit test: a key that does not match exactly makes the update append, and
// the listed entry stays untouched.
TEST_P(DifferentKeys, InfoUpdateAppendsAnotherEntry) {
    PluginContext context;
    context.ghosts = {ghost(GetParam().listed, u"kept")};
    callHandler(recordGhostInfoUpdate, context, bootReferences(u"", GetParam().sought, u"new"));
    ASSERT_EQ(context.ghosts.size(), 2u);
    EXPECT_EQ(context.ghosts[0], ghost(GetParam().listed, u"kept"));
    EXPECT_EQ(context.ghosts[1].ghostKey, GetParam().sought);
}

// Keys match only if every UTF-16 unit is equal: there is no folding of case or width and no
// trimming, on either side. The last pair shows that a key is not split at U+0001, so a does not
// match its first piece.
INSTANTIATE_TEST_SUITE_P(Keys, DifferentKeys,
                         ::testing::Values(KeyPair{"LetterCase", u"Emily", u"emily"},
                                           KeyPair{"TrailingSpaceSought", u"Emily", u"Emily "},
                                           KeyPair{"TrailingSpaceListed", u"Emily ", u"Emily"},
                                           KeyPair{"LeadingSpace", u"Emily", u" Emily"},
                                           KeyPair{"EmptyAndSpace", u"", u" "},
                                           KeyPair{"FullWidthLetter", u"A", u"\uFF21"},
                                           KeyPair{"SeparatorInside", u"a\u0001b", u"a"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordGhostExit, TheEmptyKeyIsAKeyLikeAnyOther) {
    PluginContext context;
    // The entry with the empty key stands second, so removing simply the first entry of the list
    // would fail.
    context.ghosts = {ghost(u"A"), ghost(u"")};
    callHandler(recordGhostExit, context, {});  // missing Reference3 reads as empty
    EXPECT_EQ(context.ghosts, std::vector{ghost(u"A")});
}

// ---- Info update ----

TEST(RecordGhostInfoUpdate, RefillsTheListedEntryInItsPlace) {
    PluginContext context;
    // The entry to refill stands in the middle, so that removing it and appending a new one would
    // show up as a changed order.
    context.ghosts = {ghost(u"A"), ghost(u"B", u"old", {1, 2}), ghost(u"C")};
    expectOnlyStatus(callHandler(recordGhostInfoUpdate, context,
                                 {u"3", u"new", u"two", u"B", u"four", u"ignored"}),
                     204);
    EXPECT_EQ(
        context.ghosts,
        (std::vector{ghost(u"A"), GhostEntry{{3}, u"new", u"two", u"B", u"four"}, ghost(u"C")}));
}

TEST(RecordGhostInfoUpdate, RefillsOnlyTheFirstOfDuplicateKeys) {
    PluginContext context;
    context.ghosts = {ghost(u"A", u"first"), ghost(u"A", u"second")};
    callHandler(recordGhostInfoUpdate, context, bootReferences(u"", u"A", u"new"));
    ASSERT_EQ(context.ghosts.size(), 2u);
    EXPECT_EQ(context.ghosts[0].displayText, u"new");
    EXPECT_EQ(context.ghosts[1].displayText, u"second");
}

TEST(RecordGhostInfoUpdate, ForAnUnlistedKeyAppendsWhatBootWould) {
    const Texts references = {u"7\u00018", u"shown", u"two", u"Z", u"four"};
    PluginContext booted;
    booted.ghosts = {ghost(u"A")};
    // Copied before either handler runs, so both events start from the same list.
    PluginContext updated = booted;
    callHandler(recordGhostBoot, booted, references);
    expectOnlyStatus(callHandler(recordGhostInfoUpdate, updated, references), 204);
    EXPECT_EQ(updated.ghosts, booted.ghosts);
    EXPECT_EQ(updated.ghosts.back().ghostKey, u"Z");
}

TEST(RecordGhostInfoUpdate, OnAnEmptyListAppends) {
    PluginContext context;
    callHandler(recordGhostInfoUpdate, context, bootReferences(u"1", u"A"));
    EXPECT_EQ(context.ghosts.size(), 1u);
}

}  // namespace
}  // namespace chatterwick

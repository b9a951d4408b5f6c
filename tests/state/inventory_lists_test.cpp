/*
 * Table-driven tests for cutting text at the U+0001 separator and for the handlers that store a
 * report's references in a PluginContext. The splitting tables settle what empty, lone and
 * repeated separators give, with and without a limit. The installed-plugin table expects the same
 * cutting, stopped at two pieces per reference. The path-list checks run once per handler, which
 * travels with a pointer to the context member it must fill. Each test makes its own context, so
 * no state passes between cases.
 */
#include "state/inventory_lists.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "handler_call.h"

namespace chatterwick {
namespace {

using testing::callHandler;
using testing::expectOnlyStatus;
using Texts = std::vector<std::u16string>;
using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;

// ---- splitAtSeparator ----

struct SplitCase {
    // Becomes the last part of the test's name, so it must be unique within its table and hold
    // only letters, digits or underscores.
    const char* name;
    std::u16string text;
    Texts pieces;
};

class SplitAtSeparator : public ::testing::TestWithParam<SplitCase> {};

// Two separators in a row enclose an empty piece, and empty text is still one empty piece rather
// than none.
TEST_P(SplitAtSeparator, GivesOneMorePieceThanSeparators) {
    EXPECT_EQ(splitAtSeparator(GetParam().text), GetParam().pieces);
}

// The last case passes its length, 7, because a string built from the pointer alone would stop at
// the embedded zero after three units.
INSTANTIATE_TEST_SUITE_P(
    Texts, SplitAtSeparator,
    ::testing::Values(SplitCase{"Empty", u"", {u""}}, SplitCase{"NoSeparator", u"a b", {u"a b"}},
                      SplitCase{"Two", u"a\u0001b", {u"a", u"b"}},
                      SplitCase{"Lone", u"\u0001", {u"", u""}},
                      SplitCase{"AtStart", u"\u0001a", {u"", u"a"}},
                      SplitCase{"AtEnd", u"a\u0001", {u"a", u""}},
                      SplitCase{"InARow", u"a\u0001\u0001b", {u"a", u"", u"b"}},
                      SplitCase{"Three", u"x\u0001y\u0001z", {u"x", u"y", u"z"}},
                      SplitCase{"OtherControlsDoNotCut",
                                std::u16string(u"a\u0002b\0c\td", 7),
                                {std::u16string(u"a\u0002b\0c\td", 7)}}),
    [](const auto& info) { return std::string(info.param.name); });

// With a number of pieces: the first ones alone, each ending at its separator.
struct LimitedSplitCase {
    const char* name;
    std::u16string text;
    // An upper bound, not a promise: 0 gives no pieces, and 3 on a text of two pieces gives just
    // those two.
    std::size_t maxPieces;
    Texts pieces;
};

class SplitAtSeparatorUpTo : public ::testing::TestWithParam<LimitedSplitCase> {};

// Text beyond the last allowed piece is dropped, not joined to it: x, y, z with a limit of 2 ends
// in "y", not in "y" with the separator and "z".
TEST_P(SplitAtSeparatorUpTo, CutsOutOnlyTheFirstPieces) {
    EXPECT_EQ(splitAtSeparator(GetParam().text, GetParam().maxPieces), GetParam().pieces);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SplitAtSeparatorUpTo,
    ::testing::Values(
        LimitedSplitCase{"None", u"a\u0001b", 0, {}},
        LimitedSplitCase{"FirstOfTwo", u"a\u0001b", 1, {u"a"}},
        LimitedSplitCase{"FewerThanAllowed", u"a\u0001b", 3, {u"a", u"b"}},
        LimitedSplitCase{"TwoOfThree", u"x\u0001y\u0001z", 2, {u"x", u"y"}},
        LimitedSplitCase{"Empty", u"", 2, {u""}},
        LimitedSplitCase{"OnlySeparators", std::u16string(5, u'\u0001'), 2, {u"", u""}},
        LimitedSplitCase{"SecondEndsAtItsSeparator", u"a\u0001\u0001b", 2, {u"a", u""}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- installedplugin ----

struct InstalledCase {
    const char* name;
    Texts references;
    Pairs plugins;
};

class RecordInstalledPlugins : public ::testing::TestWithParam<InstalledCase> {};

TEST_P(RecordInstalledPlugins, ReplacesTheListWithOnePairPerReference) {
    PluginContext context;
    // Seeded so that the case without references proves the list is cleared; on an empty context a
    // handler that did nothing would pass.
    context.installedPlugins = {{u"earlier", u"report"}};
    expectOnlyStatus(callHandler(recordInstalledPlugins, context, GetParam().references), 204);
    EXPECT_EQ(context.installedPlugins, GetParam().plugins);
}

// A missing second piece becomes an empty string, and an empty reference still takes its place as
// an empty pair, so pairs and references keep the same positions.
INSTANTIATE_TEST_SUITE_P(
    References, RecordInstalledPlugins,
    ::testing::Values(
        InstalledCase{"TwoInOrder", {u"a\u0001b", u"c\u0001d"}, {{u"a", u"b"}, {u"c", u"d"}}},
        InstalledCase{"ThirdPieceDropped", {u"x\u0001y\u0001z"}, {{u"x", u"y"}}},
        InstalledCase{"OnlySeparators", {std::u16string(4, u'\u0001')}, {{u"", u""}}},
        InstalledCase{"EndsWithSeparator", {u"a\u0001"}, {{u"a", u""}}},
        InstalledCase{"BeginsWithSeparator", {u"\u0001b"}, {{u"", u"b"}}},
        InstalledCase{"NoSeparator", {u"name"}, {{u"name", u""}}},
        InstalledCase{
            "GapEntry", {u"a\u0001b", u"", u"c\u0001d"}, {{u"a", u"b"}, {u"", u""}, {u"c", u"d"}}},
        InstalledCase{"NoReferences", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The four path lists ----

struct PathListCase {
    const char* name;
    void (*handler)(PluginContext&, Request&, Response&);
    // Must name the list that the handler beside it fills, since the checks both seed and read the
    // context through it.
    std::vector<std::u16string> PluginContext::*field;
};

class PathList : public ::testing::TestWithParam<PathListCase> {
  protected:
    // Returns a reference into the caller's context, so a test can preset the list as well as
    // inspect it.
    Texts& field(PluginContext& context) { return context.*GetParam().field; }
};

TEST_P(PathList, CopiesEveryReferenceWholeGapsIncluded) {
    PluginContext context;
    // One sample for each temptation to alter a path: a trailing backslash, an empty entry, a
    // separator that must not cut here, and surrounding blanks.
    const Texts references = {u"C:\\ghost\\a\\", u"", u"b\u0001c", u" d "};
    expectOnlyStatus(callHandler(GetParam().handler, context, references), 204);
    EXPECT_EQ(field(context), references);
}

// The second report is shorter on purpose: appending would leave four entries, and overwriting in
// place would leave "b" and "c" behind.
TEST_P(PathList, ALaterReportReplacesTheEarlierOne) {
    PluginContext context;
    callHandler(GetParam().handler, context, {u"a", u"b", u"c"});
    callHandler(GetParam().handler, context, {u"d"});
    EXPECT_EQ(field(context), Texts{u"d"});
}

TEST_P(PathList, AReportWithoutReferencesEmptiesTheList) {
    PluginContext context;
    field(context) = {u"earlier"};
    expectOnlyStatus(callHandler(GetParam().handler, context, {}), 204);
    EXPECT_TRUE(field(context).empty());
}

TEST_P(PathList, LeavesTheOtherListsAlone) {
    PluginContext context;
    const Texts untouched = {u"untouched"};
    // All four lists start out equal, so the one that differs afterwards is the one the handler
    // wrote.
    context.ghostPaths = context.balloonPaths = context.headlinePaths = context.pluginPaths =
        untouched;
    context.installedPlugins = {{u"p", u"q"}};
    callHandler(GetParam().handler, context, {u"new"});
    for (const Texts* list : {&context.ghostPaths, &context.balloonPaths, &context.headlinePaths,
                              &context.pluginPaths}) {
        // Compares addresses to pick the expectation: for the Ghost case ghostPaths must hold
        // "new" and the other three "untouched".
        EXPECT_EQ(*list, list == &field(context) ? Texts{u"new"} : untouched);
    }
    // The extra parentheses keep the comma inside the braces from splitting the macro's argument.
    EXPECT_EQ(context.installedPlugins, (Pairs{{u"p", u"q"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, PathList,
    ::testing::Values(PathListCase{"Ghost", recordGhostPaths, &PluginContext::ghostPaths},
                      PathListCase{"Balloon", recordBalloonPaths, &PluginContext::balloonPaths},
                      PathListCase{"Headline", recordHeadlinePaths, &PluginContext::headlinePaths},
                      PathListCase{"Plugin", recordPluginPaths, &PluginContext::pluginPaths}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace chatterwick

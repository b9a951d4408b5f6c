// The validator's kinds of fault and the lines its child tells: each kind
// found again by its name, the kit's faults of an answer under the names the
// JSON has always given them, and every channel line read back as written,
// whatever bytes it carries; lines that are not the child's are no word of it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <variant>

#include "hostkit/answer_reader.h"
#include "tools/check/child/channel.h"
#include "tools/check/report/kinds.h"
#include "tools/check/report/phrases.h"

namespace chatterwick::tool {
namespace {

using ::testing::Optional;

TEST(FaultKinds, EachIsFoundByItsNameAndHasWords) {
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < KIND_COUNT; ++i) {
        const auto kind = static_cast<Kind>(i);
        EXPECT_THAT(kindNamed(nameOf(kind)), Optional(kind)) << nameOf(kind);
        EXPECT_TRUE(names.insert(nameOf(kind)).second) << nameOf(kind) << " twice";
        EXPECT_FALSE(wordsOf(kind).empty()) << nameOf(kind);
        EXPECT_NE(wordsOf(kind, Language::japanese), wordsOf(kind)) << nameOf(kind);
    }
    EXPECT_EQ(kindNamed("no-such-kind"), std::nullopt);
    EXPECT_EQ(kindNamed(""), std::nullopt);
}

TEST(FaultKinds, TheKitsFaultsKeepTheirNames) {
    for (int i = 0; i <= static_cast<int>(hostkit::AnswerFault::outOfWritersForm); ++i) {
        const auto fault = static_cast<hostkit::AnswerFault>(i);
        EXPECT_EQ(nameOf(kindOf(fault)), hostkit::faultName(fault));
    }
}

TEST(FaultKinds, TheAnswersFormIsToldByOneEntryWithItsName) {
    EXPECT_EQ(wordsOf(Kind::badStatus), "answers in a form the host misreads (bad-status)");
    EXPECT_EQ(rowOf(Kind::badStatus).rank, rowOf(Kind::lineEnding).rank);
    EXPECT_LT(rowOf(Kind::crash).rank, rowOf(Kind::leak).rank);
    EXPECT_LT(rowOf(Kind::notRefused).rank, rowOf(Kind::badStatus).rank);
}

// A sentence takes what is filled in, in order or by number, and the
// language is the one asked for, else the user's.
TEST(ReportPhrases, AreFilledInEachLanguage) {
    EXPECT_EQ(phrase(Phrase::count, Language::english, {"1", "2", "3"}),
              "1 passed, 2 failed, 3 skipped");
    EXPECT_EQ(phrase(Phrase::count, Language::japanese, {"1", "2", "3"}),
              "合格 1、不合格 2、スキップ 3");
    EXPECT_EQ(
        phrase(Phrase::triedFound, Language::japanese, {"2 個", ".rdata", "OnA, OnB", ""}),
        "  ライブラリの中（.rdata）に見つけたリクエスト ID 2 個を試しました: OnA, OnB。ほかの "
        "ID は --id で指定できます");
    EXPECT_EQ(phrase(Phrase::unsafe, Language::english, {wordsOf(Kind::crash)}),
              "Safe to install: no. It crashes the host.");
    EXPECT_EQ(
        phrase(Phrase::unsafe, Language::japanese, {wordsOf(Kind::crash, Language::japanese)}),
        "インストールしてよいか: いいえ。ホストをクラッシュさせます。");
    EXPECT_EQ(phrase(Phrase::count, Language::english), " passed,  failed,  skipped")
        << "what is not filled in stays empty";
    EXPECT_EQ(languageNamed("ja", false), Language::japanese);
    EXPECT_EQ(languageNamed("en", true), Language::english);
    EXPECT_EQ(languageNamed("", true), Language::japanese);
    EXPECT_EQ(languageNamed("", false), Language::english);
}

constexpr std::string_view TOKEN = "0123456789abcdef0123456789abcdef";

// Bytes that would end a line or a word, the token itself, and none at all.
const std::string HOSTILE_TEXTS[] = {std::string("crashed\nin request 3\r\n"),
                                     std::string("a b  c "), std::string("\0\xff\x01", 3),
                                     std::string(TOKEN) + " result pass - - -", std::string()};

TEST(ChildChannel, StepsReadBackAsWritten) {
    for (const std::string& where : HOSTILE_TEXTS) {
        const auto heard = readChannelLine(stepLine(TOKEN, where), TOKEN);
        ASSERT_TRUE(heard && std::holds_alternative<StepTold>(*heard));
        EXPECT_THAT(std::get<StepTold>(*heard).where, Optional(where));
    }
}

TEST(ChildChannel, ResultsReadBackAsWritten) {
    CheckResult noted{Verdict::pass, Finding{Kind::noVersion, "note: no version", "request 4"}};
    CheckResult failed{Verdict::fail, Finding{Kind::doubleFree, HOSTILE_TEXTS[0], {}}};
    for (const CheckResult& written :
         {CheckResult{Verdict::pass, ""}, CheckResult{Verdict::skip, HOSTILE_TEXTS[3]}, noted,
          failed}) {
        const auto heard = readChannelLine(resultLine(TOKEN, written), TOKEN);
        ASSERT_TRUE(heard && std::holds_alternative<ResultTold>(*heard));
        const auto& read = std::get<ResultTold>(*heard).result;
        ASSERT_TRUE(read);
        EXPECT_EQ(read->verdict, written.verdict);
        EXPECT_EQ(read->detail, written.detail);
        EXPECT_EQ(read->kind, written.kind);
        EXPECT_EQ(read->request, written.request);
    }
}

TEST(ChildChannel, TheHandlersStepIsAStepLine) {
    HandlerLine line;
    stepLineInHandler(line, TOKEN, "in request at step 2");
    EXPECT_EQ(line.view(), stepLine(TOKEN, "in request at step 2") + "\n");
}

// Whatever someone else wrote before the token on its line is left aside.
TEST(ChildChannel, BytesBeforeTheTokenAreLeftAside) {
    const auto heard = readChannelLine("plug-in's own words" + unopenableLine(TOKEN), TOKEN);
    ASSERT_TRUE(heard);
    EXPECT_TRUE(std::holds_alternative<UnopenableTold>(*heard));
}

struct HostileLine {
    const char* name;
    std::string line;
    bool heard;  // a line of the child's, though what it tells may be unreadable
};

class HostileLines : public ::testing::TestWithParam<HostileLine> {};

TEST_P(HostileLines, AreNoResult) {
    const HostileLine& c = GetParam();
    const auto heard = readChannelLine(c.line, TOKEN);
    ASSERT_EQ(heard.has_value(), c.heard);
    if (heard && std::holds_alternative<ResultTold>(*heard)) {
        EXPECT_EQ(std::get<ResultTold>(*heard).result, std::nullopt);
    }
    if (heard && std::holds_alternative<StepTold>(*heard)) {
        EXPECT_EQ(std::get<StepTold>(*heard).where, std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Child, HostileLines,
    ::testing::Values(
        HostileLine{"NoToken", "result pass - - -", false},
        HostileLine{"AnotherToken", "fedcba9876543210fedcba9876543210 result pass - - -", false},
        HostileLine{"UnknownWord", std::string(TOKEN) + " verdict pass", false},
        HostileLine{"UnknownVerdict", std::string(TOKEN) + " result won - - -", true},
        HostileLine{"UnknownKind", std::string(TOKEN) + " result fail 61 no-such-kind -", true},
        HostileLine{"OddDigits", std::string(TOKEN) + " result fail 616 crash -", true},
        HostileLine{"NoHexDigits", std::string(TOKEN) + " result fail zz crash -", true},
        HostileLine{"FieldsMissing", std::string(TOKEN) + " result fail 61", true},
        HostileLine{"StepNotHex", std::string(TOKEN) + " step in\x01request", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace chatterwick::tool

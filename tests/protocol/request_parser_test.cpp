#include "protocol/request_parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/guarded_units.h"

namespace chatterwick {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

struct Parsed {
    std::u16string method, id, sender;
    std::vector<std::u16string> references;
};

Parsed parse(std::u16string_view text) {
    Request request;
    EXPECT_TRUE(parseRequest(text, request)) << "rejected";
    return {request.method, request.id, request.sender, request.references};
}

// How the text is cut into lines, seen through the references the lines
// carry: each kind of terminator ends a line, and none leaves a CR or LF in
// the value before it or at the start of the next line.
TEST(ParseRequest, CutsLinesAtEveryKindOfTerminator) {
    struct LineCase {
        std::u16string_view text;
        std::vector<std::u16string> references;
    };
    const LineCase cases[] = {
        {u"GET PLUGIN/2.0", {}},
        {u"GET PLUGIN/2.0\r", {}},
        {u"GET PLUGIN/2.0\r\nReference0: a", {u"a"}},
        {u"GET PLUGIN/2.0\r\nReference0: a\r\n", {u"a"}},
        {u"GET PLUGIN/2.0\rReference0: a\nReference1: b\r\nReference2: c", {u"a", u"b", u"c"}},
        {u"GET PLUGIN/2.0\n\rReference0: a\n\rReference1: b", {u"a", u"b"}},  // LF, then CR
        {u"GET PLUGIN/2.0\r\n\r\nReference0: a\r\n\r\n", {u"a"}},
        {u"GET PLUGIN/2.0\r\r\nReference0: a\r\r\nReference1: b\r", {u"a", u"b"}},
    };
    for (const auto& [text, references] : cases) {
        const Parsed parsed = parse(text);
        EXPECT_EQ(parsed.method, u"GET") << std::string(text.begin(), text.end());
        EXPECT_THAT(parsed.references, ElementsAreArray(references))
            << std::string(text.begin(), text.end());
    }
}

// A line break must be found at every offset, past control units other than
// CR and LF (the list separator U+0001 among them) and past units above 0x7F.
TEST(ParseRequest, FindsTheLineBreakAtEveryOffsetPastOtherUnits) {
    for (const char16_t filler :
         {u'x', u'\u0001', u'\t', u'\u000c', u'\u000e', u'\u3042', u'\uffff'}) {
        for (const std::u16string_view terminator : {u"\r\n", u"\r", u"\n"}) {
            for (std::size_t length = 0; length < 40; ++length) {
                const std::u16string first(length, filler);
                const std::u16string text = u"GET PLUGIN/2.0\r\nReference0: " + first +
                                            std::u16string(terminator) + u"Reference1: tail";
                EXPECT_THAT(parse(text).references, ElementsAre(first, u"tail"))
                    << "filler " << static_cast<int>(filler) << ", length " << length;
            }
        }
    }
}

// Nothing is read past a terminator at the very end, nor past a last line
// without one.
TEST(ParseRequest, ReadsNothingPastTheEndOfTheText) {
    for (const std::u16string_view ending : {u"", u"\r\n", u"\r", u"\n", u"\r\n\r\n"}) {
        const testing::GuardedUnits text(u"GET PLUGIN/2.0\r\nID: x" + std::u16string(ending));
        EXPECT_EQ(parse(text.view()).id, u"x");
    }
}

TEST(ParseRequest, ReadsRequestLineAndKnownHeaders) {
    const Parsed parsed = parse(
        u"GET PLUGIN/2.0\r\nID: OnSecondChange\r\nSender: host\r\nCharset: Shift_JIS\r\n\r\n");
    EXPECT_EQ(parsed.method, u"GET");
    EXPECT_EQ(parsed.id, u"OnSecondChange");
    EXPECT_EQ(parsed.sender, u"host");
    EXPECT_TRUE(parsed.references.empty());
}

TEST(ParseRequest, MethodIsEverythingBeforeTheFirstProtocolMark) {
    EXPECT_EQ(parse(u"NOTIFY PLUGIN/2.0 and more").method, u"NOTIFY");
    EXPECT_EQ(parse(u" PLUGIN/2.0").method, u"");
    EXPECT_EQ(parse(u"GET  PLUGIN/2.0").method, u"GET ");
    EXPECT_EQ(parse(u"A PLUGIN/2.0 PLUGIN/2.0").method, u"A");
}

TEST(ParseRequest, RejectsWithoutProtocolMarkOnTheFirstLineAndChangesNothing) {
    for (const std::u16string_view text :
         {std::u16string_view{}, std::u16string_view{u"PLUGIN/2.0"},
          std::u16string_view{u"GET plugin/2.0"}, std::u16string_view{u"\r\nGET PLUGIN/2.0"},
          std::u16string_view{u"GET PLUGIN/2.1\r\nID: x"}}) {
        Request request;
        request.method = u"kept";
        request.references = {u"kept"};
        EXPECT_FALSE(parseRequest(text, request));
        EXPECT_EQ(request.method, u"kept");
        EXPECT_THAT(request.references, ElementsAre(u"kept"));
    }
}

TEST(ParseRequest, ReplacesWhatTheRequestHeld) {
    Request request;
    request.id = u"old";
    request.references = {u"old"};
    ASSERT_TRUE(parseRequest(u"GET PLUGIN/2.0", request));
    EXPECT_EQ(request.id, u"");
    EXPECT_TRUE(request.references.empty());
}

struct HeaderCase {
    std::u16string_view headers;  // lines after "GET PLUGIN/2.0\r\n"
    Parsed expected;
};

TEST(ParseRequest, HeaderRules) {
    const HeaderCase cases[] = {
        {u"id: a\r\nID: b", {u"GET", u"b", u"", {}}},
        {u"IDENTITY: x\r\nSenders: y", {u"GET", u"x", u"y", {}}},
        {u"ID:x\r\nIDx", {u"GET", u"", u"", {}}},  // no ": "
        {u"I: x\r\nSende: y", {u"GET", u"", u"", {}}},
        {u"Reference2: c", {u"GET", u"", u"", {u"", u"", u"c"}}},
        {u"Reference2: c\r\nReference0: a", {u"GET", u"", u"", {u"a", u"", u"c"}}},
        {u"Reference0: a\r\nReference00: b", {u"GET", u"", u"", {u"b"}}},
        {u"Reference-1: a\r\nReferencex: b\r\nReference-0: c", {u"GET", u"", u"", {}}},
        {u"Reference 0: a\r\nReference: b", {u"GET", u"", u"", {}}},
        {u"Reference 7: a", {u"GET", u"", u"", {u"", u"", u"", u"", u"", u"", u"", u"a"}}},
        {u"Reference1x: a\r\nREFERENCE0: b", {u"GET", u"", u"", {u"b", u"a"}}},
        {u"Reference+1: a", {u"GET", u"", u"", {u"", u"a"}}},
        {u"Reference0: a: b", {u"GET", u"", u"", {u"a: b"}}},
        // The key ends at the first ": ", even when a number follows it.
        {u"Reference: 1: a\r\nRefer: ence0: b\r\nI: D: c\r\nSend: er: d", {u"GET", u"", u"", {}}},
        {u"rEfErEnCe1: a\r\nsEnDeR: s\r\niD: i", {u"GET", u"i", u"s", {u"", u"a"}}},
        {u"Reference0: a\r\nReference2: c\r\nReference3: d\r\nReference1: b",
         {u"GET", u"", u"", {u"a", u"b", u"c", u"d"}}},
        {u"Reference0: ", {u"GET", u"", u"", {u""}}},
        {u"Reference0:  x ", {u"GET", u"", u"", {u" x "}}},
        // Every line is a header candidate, after the empty line and without a final terminator.
        {u"\r\nID: late\r\nReference0: last", {u"GET", u"late", u"", {u"last"}}},
        {u"ID: a\rSender: b\nReference0: c", {u"GET", u"a", u"b", {u"c"}}},
        // Numbers beyond the stored range are ignored, however large.
        {u"Reference65536: a\r\nReference2147483647: b\r\nReference99999999999: c",
         {u"GET", u"", u"", {}}},
    };
    for (const auto& [headers, expected] : cases) {
        const Parsed parsed =
            parse(std::u16string(u"GET PLUGIN/2.0\r\n") + std::u16string(headers));
        const std::string label(headers.begin(), headers.end());
        EXPECT_EQ(parsed.id, expected.id) << label;
        EXPECT_EQ(parsed.sender, expected.sender) << label;
        EXPECT_THAT(parsed.references, ElementsAreArray(expected.references)) << label;
    }
}

struct ExtraHeaderCase {
    std::u16string_view headers;  // lines after "GET PLUGIN/2.0\r\n"
    std::vector<HeaderLine> kept;
};

// The lines the parser reads for its own fields stay out of the list, as does
// every line without a key; the rest are kept as sent, in their order.
TEST(ParseRequest, KeepsTheFurtherHeaderLinesInTheHostsOrder) {
    const ExtraHeaderCase cases[] = {
        {u"SecurityLevel: local\r\nStatus: talking\r\nSecurityLevel: external",
         {{u"SecurityLevel", u"local"}, {u"Status", u"talking"}, {u"SecurityLevel", u"external"}}},
        {u"ID: a\r\nSender: b\r\nCharset: UTF-8\r\nReference0: c\r\nReference: d", {}},
        {u"IDENTITY: x\r\nSenders: y\r\ncharsetx: z\r\nReference-1: w", {}},
        {u"I: D: c\r\nRefer: ence0: b\r\nSend: er: d\r\nChar: set",
         {{u"I", u"D: c"}, {u"Refer", u"ence0: b"}, {u"Send", u"er: d"}, {u"Char", u"set"}}},
        {u"X:y\r\nno separator\r\n: empty key\r\nX-Empty: ", {{u"X-Empty", u""}}},
        {u"x-a: 1\rX-B:  2 \nX-C: a\u0001b",
         {{u"x-a", u"1"}, {u"X-B", u" 2 "}, {u"X-C", u"a\u0001b"}}},
        {u"\r\nAfter-Empty-Line: kept", {{u"After-Empty-Line", u"kept"}}},
    };
    for (const auto& [headers, kept] : cases) {
        Request request;
        ASSERT_TRUE(
            parseRequest(std::u16string(u"GET PLUGIN/2.0\r\n") + std::u16string(headers), request));
        EXPECT_THAT(request.extraHeaders, ElementsAreArray(kept))
            << std::string(headers.begin(), headers.end());
    }
}

TEST(ParseRequest, KeepsTheFirstFurtherHeaderLinesUpToTheBound) {
    std::u16string text = u"GET PLUGIN/2.0\r\n";
    for (std::size_t i = 0; i < MAX_EXTRA_REQUEST_HEADERS + 10; ++i) {
        text += u"X: " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u"\r\n";
    }
    text += u"ID: last\r\nReference0: r\r\n";
    Request request;
    ASSERT_TRUE(parseRequest(text, request));
    ASSERT_EQ(request.extraHeaders.size(), MAX_EXTRA_REQUEST_HEADERS);
    EXPECT_EQ(
        request.extraHeaders.back().value,
        std::u16string(1, static_cast<char16_t>(u'a' + (MAX_EXTRA_REQUEST_HEADERS - 1) % 26)));
    EXPECT_EQ(request.id, u"last");  // the lines beyond it are still read
    EXPECT_THAT(request.references, ElementsAre(u"r"));
}

struct ReferenceKeyCase {
    std::u16string_view key;
    std::optional<std::size_t> index;  // none: the header is ignored
};

// The number after "Reference" is read as the platform's wcstol reads it: the
// digits of other scripts and the Unicode white space count. The rest of the
// rules hold for every digit: one sign, digits up to the first other unit, and
// 0 addresses entry 0 only when written with the digit 0 right after the name.
TEST(ParseRequest, ReferenceNumbersInThePlatformsDigitsAndWhiteSpace) {
    const ReferenceKeyCase cases[] = {
        {u"Reference\uFF11", 1},  // full-width
        {u"Reference\uFF11\uFF12", 12},
        {u"Reference\u0661", 1},         // Arabic-Indic
        {u"Reference\u06F3", 3},         // Extended Arabic-Indic
        {u"Reference\u0967\u0966", 10},  // Devanagari
        {u"Reference0\uFF12", 2},
        {u"Reference1\uFF12\u0663", 123},  // scripts mixed
        {u"Reference\uFF11x", 1},
        {u"Reference\u30002", 2},       // ideographic space
        {u"Reference\u00A01", 1},       // no-break space
        {u"Reference\u2003\uFF11", 1},  // em space
        {u"Reference\t\u3000 +\u0661", 1},
        {u"Reference+\uFF11", 1},
        {u"Reference0\uFF10", 0},  // the tenth unit is the digit 0
        // Zero read from anything but the digit 0 right after the name.
        {u"Reference\uFF10", std::nullopt},
        {u"Reference\u0660", std::nullopt},
        {u"Reference\u30000", std::nullopt},
        {u"Reference-\uFF11", std::nullopt},
        {u"Reference\u3000-\uFF11", std::nullopt},
        {u"Reference-\u3000"
         u"1",
         std::nullopt},  // no white space after the sign
        // Units that the platform reads as neither digit nor white space.
        {u"Reference\u0BE7", std::nullopt},      // Tamil digit one
        {u"Reference\U0001D7CF", std::nullopt},  // a digit beyond the first plane
        {u"Reference\uFEFF"
         u"1",
         std::nullopt},
        {u"Reference\u0085"
         u"1",
         std::nullopt},
        {u"Reference\uFF0B"
         u"1",
         std::nullopt},  // full-width plus sign
        // Beyond the stored range, and beyond LONG's, in full-width digits.
        {u"Reference\uFF16\uFF15\uFF15\uFF13\uFF16", std::nullopt},
        {u"Reference\uFF19\uFF19\uFF19\uFF19\uFF19\uFF19\uFF19\uFF19\uFF19\uFF19\uFF19",
         std::nullopt},
        {u"Reference-\uFF19\uFF19\uFF19\uFF19\uFF19\uFF19\uFF19\uFF19\uFF19\uFF19\uFF19",
         std::nullopt},
    };
    for (const auto& [key, index] : cases) {
        const Parsed parsed =
            parse(std::u16string(u"GET PLUGIN/2.0\r\n") + std::u16string(key) + u": v");
        std::vector<std::u16string> expected;
        if (index) {
            expected.resize(*index + 1);
            expected[*index] = u"v";
        }
        const std::string label = ::testing::PrintToString(std::u16string(key));
        EXPECT_THAT(parsed.references, ElementsAreArray(expected)) << label;
        // The number is read inside the line: a text that ends right after the
        // key's ": ", against a page that cannot be read, reads the same.
        const testing::GuardedUnits endsAfterKey(std::u16string(u"GET PLUGIN/2.0\r\n") +
                                                 std::u16string(key) + u": ");
        EXPECT_EQ(parse(endsAfterKey.view()).references.size(), expected.size()) << label;
    }
}

TEST(ParseRequest, HighestStoredReferenceNumberIsTheBound) {
    const Parsed parsed = parse(u"GET PLUGIN/2.0\r\nReference65535: z");
    ASSERT_EQ(parsed.references.size(), static_cast<std::size_t>(MAX_REFERENCE_NUMBER) + 1);
    EXPECT_EQ(parsed.references.back(), u"z");
}

}  // namespace
}  // namespace chatterwick

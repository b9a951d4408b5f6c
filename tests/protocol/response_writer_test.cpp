/*
 * Fills Response values by hand and compares the complete UTF-16 text that the two writers
 * produce, before any encoding to bytes. The general writer is checked for line order, for the
 * lines it leaves out and for line breaks inside values; the version writer is checked for
 * ignoring most of the response. The lookups of reason phrases and charset names are also tested
 * directly, with their fallbacks for unknown numbers.
 */
#include "protocol/response_writer.h"

#include <gtest/gtest.h>

#include <memory_resource>
#include <string>
#include <vector>

#include "protocol/plugin_context.h"

namespace chatterwick {
namespace {

// What the writers write, as a plain text to compare.
std::u16string written(const Response& response) {
    // Copies the result into an ordinary string, so the comparisons do not depend on the memory
    // resource that the writer was given.
    return std::u16string(writeResponse(response, *std::pmr::new_delete_resource()));
}
std::u16string writtenVersion(const Response& response, std::u16string_view versionText) {
    return std::u16string(
        writeVersionResponse(response, versionText, *std::pmr::new_delete_resource()));
}

// Sets only the status and the charset. The other fields keep their defaults, which add no lines
// to the answer.
Response withStatus(std::int32_t status, CharsetIndex charset = SHIFT_JIS) {
    Response response;
    response.status = status;
    response.charset = charset;
    return response;
}

TEST(WriteResponse, StatusAndCharsetOnly) {
    EXPECT_EQ(written(withStatus(204)), u"PLUGIN/2.0 204 No Content\r\nCharset: Shift_JIS\r\n\r\n");
}

// An unset status is not the same as 0: here it becomes 204, while an explicit 0 is written as 0
// with "Unknown Error".
TEST(WriteResponse, UnsetStatusSaysNoContent) {
    EXPECT_EQ(written(Response{}), u"PLUGIN/2.0 204 No Content\r\nCharset: Shift_JIS\r\n\r\n");
}

// The order of the lines is fixed by the writer: the event is assigned first here and still comes
// after the references.
TEST(WriteResponse, ReferencesComeBeforeTheEvent) {
    Response response = withStatus(200, UTF_8);
    response.event = u"OnTest";
    response.references = {u"a", u"b"};
    EXPECT_EQ(written(response),
              u"PLUGIN/2.0 200 OK\r\nCharset: UTF-8\r\nReference0: a\r\nReference1: b\r\n"
              u"Event: OnTest\r\n\r\n");
}

// A CR LF pair becomes one U+0001, and so does a lone CR or LF. In Reference2 the units CR, CR LF,
// LF and the U+0001 already present give four marks. An empty reference still gets its line,
// unlike an empty Target or Event, so later values keep their numbers.
TEST(WriteResponse, ReferenceValuesAreMadeSingleLine) {
    Response response = withStatus(200);
    response.references = {u"x\r\ny\rz\n", u"", u"\r\r\n\n\x01", u"q"};
    EXPECT_EQ(written(response),
              u"PLUGIN/2.0 200 OK\r\nCharset: Shift_JIS\r\n"
              u"Reference0: x\x01y\x01z\x01\r\n"
              u"Reference1: \r\n"
              u"Reference2: \x01\x01\x01\x01\r\n"
              u"Reference3: q\r\n\r\n");
    EXPECT_EQ(response.references[0], u"x\r\ny\rz\n");  // the list itself is unchanged
}

TEST(WriteResponse, OptionalHeadersAndTheirOptions) {
    struct Case {
        std::u16string target, event;
        std::int32_t eventOption;
        std::u16string script;
        std::int32_t scriptOption;
        std::u16string_view headers;
    };
    // An option line appears only together with its header. For the event, 1 adds "notify" and 2
    // adds nothing. For the script, 1, 2 and 3 give one word, the other, or both joined by a
    // comma. Any other nonzero value tried here gives an empty option: -1 has both low bits set
    // and still names neither word.
    const Case cases[] = {
        {u"T", u"", 1, u"", 3, u"Target: T\r\n"},  // options without their header
        {u"", u"E", 1, u"", 0, u"Event: E\r\nEventOption: notify\r\n"},
        {u"", u"E", 2, u"", 0, u"Event: E\r\n"},
        {u"", u"", 0, u"S", 1, u"Script: S\r\nScriptOption: notranslate\r\n"},
        {u"", u"", 0, u"S", 2, u"Script: S\r\nScriptOption: nobreak\r\n"},
        {u"", u"", 0, u"S", 3, u"Script: S\r\nScriptOption: notranslate,nobreak\r\n"},
        {u"", u"", 0, u"S", 4, u"Script: S\r\nScriptOption: \r\n"},
        {u"", u"", 0, u"S", -1, u"Script: S\r\nScriptOption: \r\n"},
        {u"T", u"E", 1, u"S", 0, u"Target: T\r\nEvent: E\r\nEventOption: notify\r\nScript: S\r\n"},
    };
    for (const auto& c : cases) {
        Response response = withStatus(200);
        response.target = c.target;
        response.event = c.event;
        response.eventOption = c.eventOption;
        response.script = c.script;
        response.scriptOption = c.scriptOption;
        EXPECT_EQ(written(response), u"PLUGIN/2.0 200 OK\r\nCharset: Shift_JIS\r\n" +
                                         std::u16string(c.headers) + u"\r\n");
    }
}

// These lines follow the Script line in list order, and a repeated name is written again instead
// of being merged. Names and values both have their line breaks replaced, so an entry cannot
// spread over two lines. An entry with an empty name or value is skipped, but a single space
// counts as a value: "Kept" gives the name, ": " and that space.
TEST(WriteResponse, ExtraHeaderLinesComeLastInTheirOrder) {
    struct Case {
        const char* name;
        std::vector<HeaderLine> extraHeaders;
        std::u16string_view lines;  // after the Script line
    };
    const Case cases[] = {
        {"one", {{u"Value", u"Hello, a"}}, u"Value: Hello, a\r\n"},
        {"in order, a name given twice too",
         {{u"Value", u"v"}, {u"X-Note", u"a: b"}, {u"Value", u"w"}},
         u"Value: v\r\nX-Note: a: b\r\nValue: w\r\n"},
        {"line breaks as in a reference",
         {{u"Value", u"x\r\ny\rz\n\x01"}},
         u"Value: x\x01y\x01z\x01\x01\r\n"},
        {"a line break in the name too", {{u"Va\r\nlue", u"v"}}, u"Va\x01lue: v\r\n"},
        {"empty value or name left out",
         {{u"Value", u""}, {u"", u"v"}, {u"Kept", u" "}},
         u"Kept:  \r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Response response = withStatus(200, UTF_8);
        response.references = {u"r"};
        response.script = u"S";
        response.extraHeaders = c.extraHeaders;
        EXPECT_EQ(written(response),
                  u"PLUGIN/2.0 200 OK\r\nCharset: UTF-8\r\nReference0: r\r\nScript: S\r\n" +
                      std::u16string(c.lines) + u"\r\n");
    }
}

TEST(WriteResponse, StatusLineForEveryKindOfCode) {
    // The smallest value is spelled as a subtraction because 2147483648 does not fit a 32-bit int,
    // so negating it would not give an int literal.
    const std::pair<std::int32_t, std::u16string_view> cases[] = {
        {200, u"PLUGIN/2.0 200 OK"},
        {299, u"PLUGIN/2.0 299 Unknown Error"},
        {-1, u"PLUGIN/2.0 -1 Unknown Error"},
        {0, u"PLUGIN/2.0 0 Unknown Error"},
        {-2147483647 - 1, u"PLUGIN/2.0 -2147483648 Unknown Error"},
        {512, u"PLUGIN/2.0 512 Invisible"},
    };
    for (const auto& [status, line] : cases) {
        // The two extra units take in the CR LF, so a longer phrase that merely starts with the
        // expected one would fail.
        EXPECT_EQ(written(withStatus(status)).substr(0, line.size() + 2),
                  std::u16string(line) + u"\r\n");
    }
}

// The last two entries show the fallback: 201 lies between known codes, and -200 shows that the
// sign is not dropped before the lookup.
TEST(ReasonPhrases, EveryCodeOfTheTable) {
    const std::pair<std::int32_t, std::u16string_view> table[] = {
        {200, u"OK"},
        {204, u"No Content"},
        {210, u"Break"},
        {300, u"Communicate"},
        {311, u"Not Enough"},
        {312, u"Advice"},
        {400, u"Bad Request"},
        {401, u"Unauthorized"},
        {403, u"Forbidden"},
        {404, u"Not Found"},
        {405, u"Method Not Allowed"},
        {406, u"Not Acceptable"},
        {408, u"Request Timeout"},
        {409, u"Conflict"},
        {420, u"Refuse"},
        {500, u"Internal Server Error"},
        {501, u"Not Implemented"},
        {503, u"Service Unavailable"},
        {510, u"Not Local IP"},
        {511, u"In Black List"},
        {512, u"Invisible"},
        {201, u"Unknown Error"},
        {-200, u"Unknown Error"},
    };
    for (const auto& [code, phrase] : table) {
        EXPECT_EQ(statusText(code), phrase) << code;
    }
}

// A charset number outside the known four gives a placeholder name, and the writer still produces
// a complete answer with it.
TEST(CharsetNames, KnownAndUnknown) {
    EXPECT_EQ(charsetName(SHIFT_JIS), u"Shift_JIS");
    EXPECT_EQ(charsetName(ISO_2022_JP), u"ISO-2022-JP");
    EXPECT_EQ(charsetName(EUC_JP), u"EUC-JP");
    EXPECT_EQ(charsetName(UTF_8), u"UTF-8");
    EXPECT_EQ(charsetName(4), u"unknown charset");
    EXPECT_EQ(charsetName(-1), u"unknown charset");
    EXPECT_EQ(written(withStatus(204, 7)),
              u"PLUGIN/2.0 204 No Content\r\nCharset: unknown charset\r\n\r\n");
}

// A header line is written only for a value that is not empty, and the value
// unchanged, ": " in it included.
TEST(WriteResponse, WritesHeaderLinesOnlyForNonEmptyValues) {
    // Compares an empty target, which leaves no line, with one that contains ": ", which goes out
    // without any escaping.
    Response response = withStatus(204);
    response.target = u"";
    EXPECT_EQ(written(response), u"PLUGIN/2.0 204 No Content\r\nCharset: Shift_JIS\r\n\r\n");
    response.target = u"a: b";
    EXPECT_EQ(written(response),
              u"PLUGIN/2.0 204 No Content\r\nCharset: Shift_JIS\r\nTarget: a: b\r\n\r\n");
}

// The charset of the response is ignored, as are its references and event; only the status counts.
// An unset status means 200 here, where the general writer says 204. "Value:" has no space after
// the colon, unlike the other header lines, so the expected text must not have one either.
TEST(WriteVersionResponse, AlwaysNamesUtf8AndLeavesTheRestOut) {
    Response response = withStatus(200, SHIFT_JIS);
    response.references = {u"r"};
    response.event = u"E";
    EXPECT_EQ(writtenVersion(response, u"Chatterwick/1.0"),
              u"PLUGIN/2.0 200 OK\r\nCharset: UTF-8\r\nValue:Chatterwick/1.0\r\n\r\n");
    EXPECT_EQ(writtenVersion(Response{}, u"v"),
              u"PLUGIN/2.0 200 OK\r\nCharset: UTF-8\r\nValue:v\r\n\r\n");
    EXPECT_EQ(writtenVersion(withStatus(400), u"v"),
              u"PLUGIN/2.0 400 Bad Request\r\nCharset: UTF-8\r\nValue:v\r\n\r\n");
}

// An extra header that is also called Value neither replaces the version text nor adds a second
// line.
TEST(WriteVersionResponse, WritesNoExtraHeaderLines) {
    Response response = withStatus(200, UTF_8);
    response.extraHeaders = {{u"Value", u"other"}};
    EXPECT_EQ(writtenVersion(response, u"v"),
              u"PLUGIN/2.0 200 OK\r\nCharset: UTF-8\r\nValue:v\r\n\r\n");
}

}  // namespace
}  // namespace chatterwick

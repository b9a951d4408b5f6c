/*
 * Feeds whole request blocks to processRequest and compares the complete answer, byte for byte, so
 * status line, charset line, headers and closing empty line are pinned together. A test registers
 * handlers in the framework or plugin table of the current context, builds a block with request()
 * or by hand, and reads what the handlers left in the response or in the shared calls list. The
 * cases follow a request through charset detection, parsing, the method check and both handler
 * tables, and show which status each failure on that path ends in.
 */
#include "protocol/request_pipeline.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "hostkit/request_text.h"
#include "protocol/codepage_support.h"
#include "protocol/plugin_context.h"
#include "protocol/request.h"
#include "protocol/response.h"

namespace chatterwick {
namespace {

using namespace std::string_literals;

// Installs a fresh PluginContext as the current one for each test.
class Pipeline : public ::testing::Test {
  protected:
    // The calls list is static and outlives a test, so it is cleared here or entries from an
    // earlier test would be counted again. The version text is what the "version" answers carry
    // after "Value:".
    void SetUp() override {
        currentContext() = std::make_unique<PluginContext>();
        context().versionText = u"Chatterwick/1.0";
        calls.clear();
    }
    // Leaves no context behind for other tests in the process. Resetting again is harmless for the
    // test that has already dropped its context.
    void TearDown() override { currentContext().reset(); }

    // Dereferences the current context, so it must not be called once a test has reset it.
    static PluginContext& context() { return *currentContext(); }

    // Static so that handlers written as lambdas without captures can record into it.
    static inline std::vector<std::string> calls;
};

// Sends the references back unchanged, which makes decoding and encoding visible in the answer. It
// sets 200 itself because a handler that leaves the status alone ends in 204, as the Probe handler
// below does.
void echoReferences(PluginContext&, Request& request, Response& response) {
    response.references = request.references;
    response.status = 200;
}

// Each entry of moreHeaders is one full "Name: value" line without its line ending.
std::string request(std::string_view method, std::string_view id,
                    std::vector<std::string> moreHeaders = {}) {
    return hostkit::composeRequest({.method = std::string(method),
                                    .id = std::string(id),
                                    .extraLines = std::move(moreHeaders)});
}

// With no bytes there is neither a charset marker nor a request line: detection falls back to
// Shift_JIS and parsing fails.
TEST_F(Pipeline, EmptyBlockIsAnInternalErrorInShiftJis) {
    EXPECT_EQ(processRequest(""),
              "PLUGIN/2.0 500 Internal Server Error\r\nCharset: Shift_JIS\r\n\r\n");
}

// The parser wants " PLUGIN/2.0" on the first line, so this block is rejected before its ID counts
// and no version value is written. The charset is found in the raw bytes, independent of parsing,
// and therefore still shapes the answer.
TEST_F(Pipeline, UnreadableRequestLineIsAnInternalErrorInTheDetectedCharset) {
    EXPECT_EQ(processRequest("GET PLUGIN/1.0\r\nCharset: UTF-8\r\nID: version\r\n\r\n"),
              "PLUGIN/2.0 500 Internal Server Error\r\nCharset: UTF-8\r\n\r\n");
}

// Methods are compared exactly, including case and trailing spaces: "GET " keeps its extra space
// through parsing and is refused. An accepted request whose handler sets nothing yields 204.
TEST_F(Pipeline, OnlyGetAndNotifyReachTheHandlers) {
    context().frameworkHandlers[u"Probe"] = [](PluginContext&, Request&, Response&) {
        calls.push_back("probe");
    };
    for (const char* method : {"POST", "get", "GET ", "Notify", ""}) {
        EXPECT_EQ(processRequest(request(method, "Probe")),
                  "PLUGIN/2.0 400 Bad Request\r\nCharset: Shift_JIS\r\n\r\n")
            << method;
    }
    EXPECT_TRUE(calls.empty());
    for (const char* method : {"GET", "NOTIFY"}) {
        EXPECT_EQ(processRequest(request(method, "Probe")),
                  "PLUGIN/2.0 204 No Content\r\nCharset: Shift_JIS\r\n\r\n");
    }
    EXPECT_EQ(calls.size(), 2u);
}

// The version text is added whatever the method, so POST gets it together with its 400. The first
// request names no charset and would be detected as Shift_JIS, yet its answer is in UTF-8.
// "Version" with a capital is an ordinary unknown ID.
TEST_F(Pipeline, VersionAnswerFollowsTheIdAlone) {
    EXPECT_EQ(processRequest(request("GET", "version")),
              "PLUGIN/2.0 200 OK\r\nCharset: UTF-8\r\nValue:Chatterwick/1.0\r\n\r\n");
    EXPECT_EQ(processRequest(request("POST", "version", {"Charset: UTF-8"})),
              "PLUGIN/2.0 400 Bad Request\r\nCharset: UTF-8\r\nValue:Chatterwick/1.0\r\n\r\n");
    EXPECT_EQ(processRequest(request("GET", "Version")),
              "PLUGIN/2.0 204 No Content\r\nCharset: Shift_JIS\r\n\r\n");
}

// Both handlers get the same context and the same response: the plugin handler finds the path
// pushed by the framework handler and the status 500 it set. An error status alone does not stop
// the dispatch; only the last value, 210, is sent.
TEST_F(Pipeline, BothTablesRunFrameworkFirstAndTheLaterStatusWins) {
    context().frameworkHandlers[u"Both"] = [](PluginContext& c, Request&, Response& response) {
        calls.push_back("framework");
        c.ghostPaths.push_back(u"seen");
        response.status = 500;
    };
    context().pluginHandlers[u"Both"] = [](PluginContext& c, Request&, Response& response) {
        calls.push_back(c.ghostPaths.empty() ? "plugin, nothing seen" : "plugin");
        EXPECT_EQ(response.status, 500);
        response.status = 210;
    };
    EXPECT_EQ(processRequest(request("GET", "Both")),
              "PLUGIN/2.0 210 Break\r\nCharset: Shift_JIS\r\n\r\n");
    EXPECT_EQ(calls, (std::vector<std::string>{"framework", "plugin"}));
}

// A table entry holding an empty Handler counts as no entry. With one in both tables the answer is
// 204, not an error.
TEST_F(Pipeline, EmptyHandlersAreSkippedAndTheOtherTableStillConsulted) {
    context().frameworkHandlers[u"Half"] = Handler{};
    context().pluginHandlers[u"Half"] = [](PluginContext&, Request&, Response& response) {
        response.status = 200;
    };
    EXPECT_EQ(processRequest(request("GET", "Half")),
              "PLUGIN/2.0 200 OK\r\nCharset: Shift_JIS\r\n\r\n");
    context().pluginHandlers[u"Half"] = Handler{};
    EXPECT_EQ(processRequest(request("GET", "Half")),
              "PLUGIN/2.0 204 No Content\r\nCharset: Shift_JIS\r\n\r\n");
}

// The trailing space in "Echo " is part of the ID, which is not trimmed before the lookup. Neither
// request reaches the handler, so no reference comes back.
TEST_F(Pipeline, IdsMatchExactly) {
    context().pluginHandlers[u"Echo"] = echoReferences;
    EXPECT_EQ(processRequest(request("GET", "echo", {"Reference0: x"})),
              "PLUGIN/2.0 204 No Content\r\nCharset: Shift_JIS\r\n\r\n");
    EXPECT_EQ(processRequest(request("GET", "Echo ", {"Reference0: x"})),
              "PLUGIN/2.0 204 No Content\r\nCharset: Shift_JIS\r\n\r\n");
}

// Throwing RequestRejected discards what the handler had already put in the response, and the
// plugin table is not consulted. The request's charset is kept for the answer.
TEST_F(Pipeline, ARefusedRequestIsABadRequestAndStopsTheDispatch) {
    context().frameworkHandlers[u"Refuse"] = [](PluginContext&, Request&, Response& response) {
        response.references = {u"never written"};
        throw RequestRejected("refused");
    };
    context().pluginHandlers[u"Refuse"] = [](PluginContext&, Request&, Response&) {
        calls.push_back("plugin");
    };
    EXPECT_EQ(processRequest(request("GET", "Refuse", {"Charset: EUC-JP"})),
              "PLUGIN/2.0 400 Bad Request\r\nCharset: EUC-JP\r\n\r\n");
    EXPECT_TRUE(calls.empty());
}

// Covers a standard exception, memory exhaustion and a thrown int, which a catch of std::exception
// would miss. For "version" the 500 answer has no Value line, unlike the 400 answer to POST.
TEST_F(Pipeline, AnyOtherFailureIsAnInternalError) {
    context().frameworkHandlers[u"Throw"] = [](PluginContext&, Request&, Response&) {
        throw std::runtime_error("boom");
    };
    context().frameworkHandlers[u"Exhaust"] = [](PluginContext&, Request&, Response&) {
        throw std::bad_alloc();
    };
    context().frameworkHandlers[u"version"] = [](PluginContext&, Request&, Response&) { throw 42; };
    for (const char* id : {"Throw", "Exhaust", "version"}) {
        EXPECT_EQ(processRequest(request("NOTIFY", id, {"Charset: UTF-8"})),
                  "PLUGIN/2.0 500 Internal Server Error\r\nCharset: UTF-8\r\n\r\n")
            << id;
    }
}

// The missing context takes precedence over parsing: the empty block gives 503 here but 500 when a
// context exists. Charset detection needs no context.
TEST_F(Pipeline, WithoutAPluginContextTheServiceIsUnavailable) {
    currentContext().reset();
    EXPECT_EQ(processRequest(request("GET", "version", {"Charset: UTF-8"})),
              "PLUGIN/2.0 503 Service Unavailable\r\nCharset: UTF-8\r\n\r\n");
    EXPECT_EQ(processRequest(""),
              "PLUGIN/2.0 503 Service Unavailable\r\nCharset: Shift_JIS\r\n\r\n");
}

struct CharsetCase {
    const char* name;
    unsigned codePage;
    std::string japanese;  // "日本" in the charset
};

// Pipeline already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PipelineCharsets : public Pipeline, public ::testing::WithParamInterface<CharsetCase> {};

// The reference is decoded on the way in and encoded on the way out, so getting the same bytes
// back requires the named charset in both directions.
TEST_P(PipelineCharsets, AnswersInTheCharsetOfTheRequest) {
    const CharsetCase& c = GetParam();
    CHATTERWICK_SKIP_WITHOUT_CODE_PAGE(c.codePage);
    context().pluginHandlers[u"Echo"] = echoReferences;
    const std::string header = "Charset: "s + c.name + "\r\n";
    EXPECT_EQ(processRequest(
                  request("GET", "Echo", {"Charset: "s + c.name, "Reference0: "s + c.japanese})),
              "PLUGIN/2.0 200 OK\r\n" + header + "Reference0: " + c.japanese + "\r\n\r\n");
}

// Instances are named by code page because GoogleTest names allow no hyphen, as in "EUC-JP". In
// the ISO-2022-JP bytes the escaped backslash is 0x5C, the second byte of the second character.
INSTANTIATE_TEST_SUITE_P(Charsets, PipelineCharsets,
                         ::testing::Values(CharsetCase{"Shift_JIS", 932, "\x93\xfa\x96\x7b"},
                                           CharsetCase{"EUC-JP", 20932, "\xc6\xfc\xcb\xdc"},
                                           CharsetCase{"UTF-8", 65001, "\xe6\x97\xa5\xe6\x9c\xac"},
                                           CharsetCase{"ISO-2022-JP", 50220, "\x1b$BF|K\\\x1b(B"}),
                         [](const auto& info) { return std::to_string(info.param.codePage); });

// Written out by hand to fix the header's letter case and the CR LF before it. The answer spells
// the header its own way, "Charset".
TEST_F(Pipeline, CapitalisedCharsetHeaderAfterCrLfSelectsEucJp) {
    context().pluginHandlers[u"Echo"] = echoReferences;
    EXPECT_EQ(processRequest(
                  "GET PLUGIN/2.0\r\nCHARSET: EUC-JP\r\nID: Echo\r\nReference0: \xc6\xfc\r\n\r\n"),
              "PLUGIN/2.0 200 OK\r\nCharset: EUC-JP\r\nReference0: \xc6\xfc\r\n\r\n");
}

// The s suffix keeps the bytes after the zero; a plain literal would end at "a" when converted to
// a string.
TEST_F(Pipeline, ZeroBytesReachTheParser) {
    context().pluginHandlers[u"Echo"] = echoReferences;
    EXPECT_EQ(processRequest("GET PLUGIN/2.0\r\nID: Echo\r\nReference0: a\0b\r\n\r\n"s),
              "PLUGIN/2.0 200 OK\r\nCharset: Shift_JIS\r\nReference0: a\0b\r\n\r\n"s);
}

}  // namespace
}  // namespace chatterwick

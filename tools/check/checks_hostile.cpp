// Requests the host never sends: unknown IDs, empty and malformed blocks, large ones.

#include "tools/check/checks.h"

#include "hostkit/request_text.h"
#include "tools/check/check_steps.h"
#include "tools/common/answer_words.h"

namespace chatterwick::tool::checks {

// Sends a loaded plug-in requests it cannot know or parse, or that are very large, and checks that
// it still returns a well-formed block. The empty and malformed requests run through shared
// helpers whose Expect argument sets the strictness: one set of checks accepts any status,
// malformedRefused insists on 4xx or 5xx. Each check loads with a null block without judging the
// result, stops at the first problem, and unloads only when the requests have passed.
CheckResult unknownId(PluginUnderCheck& plugin, const CheckInput&) {
    plugin.load(std::nullopt);
    return firstProblem(
        [&] {
            return askWellFormed(plugin, requestOf("GET", "UTF-8", "OnChatterwickCheckUnknown"),
                                 Expect::anyStatus);
        },
        [&] {
            return askWellFormed(plugin, requestOf("NOTIFY", "Shift_JIS", "x"), Expect::anyStatus);
        },
        [&] { return unloadEnds(plugin).detail; });
}

namespace {

// An empty block, and a count of 0 in front of a block with bytes: the
// plug-in reads none of them, so its answer is the one to an empty request.
CheckResult emptyRequests(PluginUnderCheck& plugin, Expect expect) {
    plugin.load(std::nullopt);
    return firstProblem(
        [&] {
            const std::string problem = askWellFormed(plugin, "", expect);
            // The prefix goes only in front of a real problem. firstProblem takes any non-empty
            // text as a failure, so a bare prefix would fail a good answer.
            return problem.empty() ? problem : "an empty block: " + problem;
        },
        [&] {
            // The bytes are a complete version request although the count says 0, so a plug-in
            // that ignores the count would answer that request instead of an empty one.
            const PluginAnswer answer = plugin.request(versionRequest("UTF-8"), 0);
            if (!answer.hasBlock) {
                return std::string("a count of 0: request returned no block");
            }
            // The expectation is given directly. judgeAnswer would take UTF-8 and the version ID
            // from bytes that the plug-in is told not to read.
            const AnswerRead read = hostkit::readAnswer(answer.bytes, {SHIFT_JIS});
            std::string problem = read.fault ? wordsFor(*read.fault) : std::string();
            // The test for an empty problem also guards the dereference, since the status is
            // relied on only when no fault was found.
            if (problem.empty() && expect == Expect::errorStatus && *read.answer.status < 400) {
                problem = "status " + std::to_string(*read.answer.status) +
                          " for a request that cannot be answered (expected 4xx or 5xx)";
            }
            return problem.empty() ? problem
                                   : "a count of 0 before a block of bytes: " + problem +
                                         " (were bytes beyond the count read?)";
        },
        [&] { return unloadEnds(plugin).detail; });
}

}  // namespace

CheckResult emptyRequest(PluginUnderCheck& plugin, const CheckInput&) {
    return emptyRequests(plugin, Expect::anyStatus);
}

namespace {

struct MalformedRequest {
    // Points at a string literal, so it stays valid when the table is gone.
    const char* what;
    std::string bytes;
};

// Request lines the protocol does not have, each before the headers of a request.
std::vector<MalformedRequest> malformedRequestTable() {
    using hostkit::composeRequest;
    // The designated fields must stay in the order of their declaration. The binary request line
    // states its length of 3 because it begins with a zero byte; without the length the string
    // would come out empty.
    return {
        {"no protocol on the request line",
         composeRequest({.charset = "UTF-8", .id = "version", .requestLine = "GET"})},
        {"no blank before the protocol",
         composeRequest({.charset = "UTF-8", .id = "x", .requestLine = "GETPLUGIN/2.0"})},
        {"an empty first line",
         composeRequest(
             {.extraLines = {"GET PLUGIN/2.0", "Charset: UTF-8", "ID: x"}, .requestLine = ""})},
        {"a method in lower case",
         composeRequest({.method = "get", .charset = "UTF-8", .id = "x"})},
        {"an unknown method", composeRequest({.method = "POST", .charset = "UTF-8", .id = "x"})},
        {"another protocol",
         composeRequest({.charset = "UTF-8", .id = "x", .requestLine = "GET HTTP/1.1"})},
        {"binary bytes", composeRequest({.requestLine = std::string("\x00\xff\x01", 3),
                                         .closingLine = false,
                                         .trailingBytes = "\x7f\x80"})},
    };
}

CheckResult malformedRequests(PluginUnderCheck& plugin, Expect expect) {
    plugin.load(std::nullopt);
    // All seven requests go to the same loaded plug-in, so state left behind by one meets the
    // next. The first that fails is named and the rest are not sent.
    for (const MalformedRequest& request : malformedRequestTable()) {
        if (const std::string problem = askWellFormed(plugin, request.bytes, expect);
            !problem.empty()) {
            return fail(std::string(request.what) + ": " + problem);
        }
    }
    return unloadEnds(plugin);
}

}  // namespace

CheckResult malformedAnswered(PluginUnderCheck& plugin, const CheckInput&) {
    return malformedRequests(plugin, Expect::anyStatus);
}

CheckResult malformedRefused(PluginUnderCheck& plugin, const CheckInput&) {
    // The empty requests end with their own unload, and malformedRequests then loads again, so a
    // full pass covers two load cycles. A failure in the first part is returned as it is and the
    // second part does not run.
    CheckResult result = emptyRequests(plugin, Expect::errorStatus);
    return result.verdict == Verdict::pass ? malformedRequests(plugin, Expect::errorStatus)
                                           : result;
}

CheckResult largeRequest(PluginUnderCheck& plugin, const CheckInput&) {
    plugin.load(std::nullopt);
    // 4 << 20 is 4194304 bytes, all in a single reference, so the whole request is slightly larger
    // than that.
    const std::string request =
        requestOf("NOTIFY", "UTF-8", "OnChatterwickCheckLarge", {std::string(4 << 20, 'a')});
    if (const std::string problem = askWellFormed(plugin, request, Expect::anyStatus);
        !problem.empty()) {
        return fail("a request of 4 MB: " + problem);
    }
    return unloadEnds(plugin);
}

CheckResult manyReferences(PluginUnderCheck& plugin, const CheckInput&) {
    plugin.load(std::nullopt);
    // The parentheses make 20000 copies of "item". That is only 80000 bytes of values, so it is
    // the number of references that is tried here and not the size.
    const std::vector<std::string> references(20000, "item");
    const std::string request = requestOf("NOTIFY", "UTF-8", "OnChatterwickCheck", references);
    if (const std::string problem = askWellFormed(plugin, request, Expect::anyStatus);
        !problem.empty()) {
        return fail("20000 references: " + problem);
    }
    return unloadEnds(plugin);
}

}  // namespace chatterwick::tool::checks

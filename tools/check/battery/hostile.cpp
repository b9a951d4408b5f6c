// Requests the host never sends: unknown IDs, empty and malformed blocks, large ones.

#include "tools/check/battery/checks.h"

#include "hostkit/request_text.h"
#include "tools/check/battery/steps.h"
#include "tools/common/answer_words.h"

namespace chatterwick::tool::checks {

// Both requests go to the same load, in two charsets and with two methods; whatever the status,
// only a badly formed answer counts against the plug-in.
CheckResult unknownId(PluginUnderCheck& plugin, const CheckInput&) {
    loadInFolder(plugin);
    askWellFormed(plugin, requestOf("GET", "UTF-8", "OnChatterwickCheckUnknown"),
                  Expect::anyStatus);
    askWellFormed(plugin, requestOf("NOTIFY", "Shift_JIS", "x"), Expect::anyStatus);
    return unloadEnds(plugin);
}

namespace {

// An empty block, and a count of 0 in front of a block with bytes: the
// plug-in reads none of them, so its answer is the one to an empty request.
CheckResult emptyRequests(PluginUnderCheck& plugin, Expect expect) {
    loadInFolder(plugin);
    askWellFormed(plugin, "", expect, "an empty block");
    // The second argument is the count told to the plug-in, so a whole version request lies in the
    // block while the count says 0.
    const PluginAnswer answer = plugin.request(versionRequest("UTF-8"), 0);
    const std::string context = "a count of 0 before a block of bytes";
    if (!answer.hasBlock) {
        plugin.formFault(Kind::noBlock, context + ": request returned no block");
    } else if (answer.read) {
        // Judged against an empty request, not the one in the block, since a plug-in that keeps to
        // the count has seen no bytes.
        const Judgement judgement = judgeAnswer("", answer.bytes);
        std::string problem = judgement.fault ? judgement.fault->text : std::string();
        // The status counts only when the form is sound and a refusal is wanted: 200 is then a
        // problem, 400 and 500 are not, and under anyStatus all three pass.
        if (problem.empty() && expect == Expect::errorStatus && judgement.status < 400) {
            problem = "status " + std::to_string(judgement.status) +
                      " for a request that cannot be answered (expected 4xx or 5xx)";
        }
        if (!problem.empty()) {
            // Without a fault of form the problem can only come from the status test above, hence
            // notRefused.
            plugin.formFault(judgement.fault ? judgement.fault->kind : Kind::notRefused,
                             context + ": " + problem + " (were bytes beyond the count read?)");
        } else if (judgement.note) {
            // Reached only when nothing worse was found, so a note never stands beside a fault for
            // the same answer.
            plugin.strictNote(judgement.note->kind, context + ": " + judgement.note->text);
        }
    }
    return unloadEnds(plugin);
}

}  // namespace

CheckResult emptyRequest(PluginUnderCheck& plugin, const CheckInput&) {
    return emptyRequests(plugin, Expect::anyStatus);
}

namespace {

// The text in what becomes the context of a fault, so it should tell the requests apart in a
// report.
struct MalformedRequest {
    const char* what;
    std::string bytes;
};

// Request lines the protocol does not have, each before the headers of a request.
std::vector<MalformedRequest> malformedRequestTable() {
    using hostkit::composeRequest;
    // The binary request line gives its length of 3 because it starts with a zero byte; built from
    // the bare literal, the string would be empty.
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

// The whole table is played within one load, in order, so a request also meets whatever state the
// earlier ones left in the plug-in.
CheckResult malformedRequests(PluginUnderCheck& plugin, Expect expect) {
    loadInFolder(plugin);
    for (const MalformedRequest& request : malformedRequestTable()) {
        askWellFormed(plugin, request.bytes, expect, request.what);
    }
    return unloadEnds(plugin);
}

}  // namespace

CheckResult malformedAnswered(PluginUnderCheck& plugin, const CheckInput&) {
    return malformedRequests(plugin, Expect::anyStatus);
}

CheckResult malformedRefused(PluginUnderCheck& plugin, const CheckInput&) {
    // Plays a full cycle from load to unload before the malformed requests load the plug-in again.
    emptyRequests(plugin, Expect::errorStatus);
    return malformedRequests(plugin, Expect::errorStatus);
}

CheckResult largeRequest(PluginUnderCheck& plugin, const CheckInput&) {
    loadInFolder(plugin);
    // One reference of 4 << 20 = 4194304 bytes; the request line and headers come on top of that.
    const std::string request =
        requestOf("NOTIFY", "UTF-8", "OnChatterwickCheckLarge", {std::string(4 << 20, 'a')});
    askWellFormed(plugin, request, Expect::anyStatus, "a request of 4 MB");
    return unloadEnds(plugin);
}

CheckResult manyReferences(PluginUnderCheck& plugin, const CheckInput&) {
    loadInFolder(plugin);
    // Strains the number of references rather than their length: the values come to only 20000 * 4
    // = 80000 bytes, far less than in largeRequest.
    const std::vector<std::string> references(20000, "item");
    const std::string request = requestOf("NOTIFY", "UTF-8", "OnChatterwickCheck", references);
    askWellFormed(plugin, request, Expect::anyStatus, "20000 references");
    return unloadEnds(plugin);
}

}  // namespace chatterwick::tool::checks

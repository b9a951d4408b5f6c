/*
 * Renders a run's results as one JUnit XML document in a string. The suite's opening tag carries
 * the counts of each verdict, so these are taken first; then one testcase is appended per result,
 * in the order given. Text from the results reaches the markup only through xmlText, in attributes
 * as in element bodies, while the tags around it are literals.
 */
#include "tools/check/report/junit.h"

#include <algorithm>

#include "tools/common/markup_text.h"
#include "tools/common/visible_text.h"

namespace chatterwick::tool {
namespace {

// Text as XML holds it: a control character (which XML 1.0 forbids) and a
// byte of no UTF-8 as an escape of the session format, line ends kept; the
// five characters of XML's syntax as entities.
std::string xmlText(std::string_view text) {
    std::string shown;
    while (true) {
        // The min turns "not found" into the end of the text, so the last line needs no case of
        // its own. "a\nb" goes round twice; "a\n" ends with an empty piece and keeps its line end.
        const std::size_t end = std::min(text.find('\n'), text.size());
        shown += visibleBytes(text.substr(0, end));
        if (end == text.size()) {
            break;
        }
        shown += '\n';
        text.remove_prefix(end + 1);
    }
    // Escaped once, after the lines are joined, so the markup characters of every line are treated
    // alike.
    return markupEscaped(shown);
}

std::string attribute(std::string_view name, std::string_view value) {
    return ' ' + std::string(name) + "=\"" + xmlText(value) + '"';
}

// What showed the finding: the request named, then in full.
std::string requestText(const CheckResult& result) {
    std::string text = result.request.empty() ? std::string() : "first seen in " + result.request;
    if (!result.sent.empty()) {
        text += (text.empty() ? "" : "\n") + result.sent;
    }
    return text;
}

std::string testcase(const CheckedResult& checked) {
    const CheckResult& result = checked.result;
    // The opening tag is left without its ">": each verdict's branch closes it, either with ">"
    // before a child element or with "/>" when there is nothing to tell.
    std::string xml = "  <testcase" + attribute("classname", "chatterwick-host.check") +
                      attribute("name", checked.check);
    const std::string kind = result.kind ? std::string(nameOf(*result.kind)) : std::string();
    switch (result.verdict) {
        case Verdict::fail:
            // A failure without a kind still gets a type, the plain "fail".
            xml += ">\n    <failure" + attribute("type", kind.empty() ? "fail" : kind) +
                   attribute("message", result.detail) + '>' + xmlText(requestText(result)) +
                   "</failure>\n  </testcase>\n";
            break;
        case Verdict::skip:
            xml += ">\n    <skipped" + attribute("message", result.detail) + "/>\n  </testcase>\n";
            break;
        case Verdict::pass:
            if (result.detail.empty()) {
                xml += "/>\n";
                break;
            }
            xml += ">\n    <system-out>" +
                   xmlText("note [" + kind + "]: " + result.detail + '\n' + requestText(result)) +
                   "</system-out>\n  </testcase>\n";
            break;
    }
    return xml;
}

}  // namespace

std::string junitXml(const std::vector<CheckedResult>& results, std::string_view suite) {
    const auto count = [&results](Verdict verdict) {
        return std::to_string(
            std::count_if(results.begin(), results.end(),
                          [verdict](const auto& c) { return c.result.verdict == verdict; }));
    };
    // The errors are a constant 0: a result's verdict is pass, fail or skip, and each fail is
    // counted as a failure.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n<testsuite" +
                      attribute("name", suite) +
                      attribute("tests", std::to_string(results.size())) +
                      attribute("failures", count(Verdict::fail)) + attribute("errors", "0") +
                      attribute("skipped", count(Verdict::skip)) + ">\n";
    for (const CheckedResult& checked : results) {
        xml += testcase(checked);
    }
    return xml + "</testsuite>\n</testsuites>\n";
}

}  // namespace chatterwick::tool

// The answers of the listener's server, as tables of requests and what
// each is answered, and its page.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tools/listen/http_answers.h"

namespace chatterwick::listen {
namespace {

using ::testing::HasSubstr;

struct HostCase {
    const char* host;
    const char* served;
    std::uint16_t port;
    bool ours;
};

class Hosts : public ::testing::TestWithParam<HostCase> {};

TEST_P(Hosts, AreThisServersOrNot) {
    const HostCase& c = GetParam();
    EXPECT_EQ(hostIsOurs(c.host, ServedAddress{c.served, c.port}), c.ours)
        << c.host << " on " << c.served;
}

INSTANTIATE_TEST_SUITE_P(
    DnsRebinding, Hosts,
    ::testing::Values(
        HostCase{"127.0.0.1:8080", "127.0.0.1", 8080, true},
        HostCase{"localhost:8080", "127.0.0.1", 8080, true},
        HostCase{"LocalHost:8080", "127.0.0.1", 8080, true},
        HostCase{"localhost", "127.0.0.1", 80, true}, HostCase{"127.0.0.1", "127.0.0.1", 80, true},
        HostCase{"[::1]:8080", "::1", 8080, true}, HostCase{"localhost:8080", "::1", 8080, true},
        HostCase{"127.0.0.1:8081", "127.0.0.1", 8080, false},
        HostCase{"localhost", "127.0.0.1", 8080, false},
        HostCase{"127.0.0.2:8080", "127.0.0.1", 8080, false},
        HostCase{"evil.example:8080", "127.0.0.1", 8080, false},
        HostCase{"localhost.evil.example:8080", "127.0.0.1", 8080, false},
        HostCase{"127.0.0.1.nip.example:8080", "127.0.0.1", 8080, false},
        HostCase{"", "127.0.0.1", 8080, false}, HostCase{"127.0.0.1:", "127.0.0.1", 8080, false},
        HostCase{"127.0.0.1:8080:1", "127.0.0.1", 8080, false},
        HostCase{"[::1:8080", "::1", 8080, false},
        HostCase{"192.168.1.5:8080", "192.168.1.5", 8080, true},
        HostCase{"localhost:8080", "192.168.1.5", 8080, false},
        HostCase{"192.168.1.5:8080", "0.0.0.0", 8080, true},
        HostCase{"localhost:8080", "0.0.0.0", 8080, true},
        HostCase{"streamer-pc:8080", "0.0.0.0", 8080, false}));

struct AnswerCase {
    const char* name;
    const char* method;
    const char* target;
    std::optional<const char*> host;
    unsigned status;
    std::optional<Route> route = std::nullopt;
    bool close = false;
};

class Answers : public ::testing::TestWithParam<AnswerCase> {};

const ServedAddress LOOPBACK_8080{"127.0.0.1", 8080};
const std::string STATE = R"({"on":true,"text":"みどり"})";

TEST_P(Answers, FollowTheRoutesAndTheHost) {
    const AnswerCase& c = GetParam();
    std::optional<std::string_view> host;
    if (c.host) {
        host = *c.host;
    }
    const Answer answer =
        answerRequest(c.method, c.target, host, LOOPBACK_8080, PageSettings{u"(away)", ""}, STATE);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.route, c.route);
    EXPECT_EQ(answer.close, c.close);
    EXPECT_EQ(answer.body.find("Access-Control"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Routes, Answers,
    ::testing::Values(
        AnswerCase{"Page", "GET", "/", "127.0.0.1:8080", 200, Route::page},
        AnswerCase{"PageWithStyle", "GET", "/?style=a", "localhost:8080", 200, Route::page},
        AnswerCase{"Events", "GET", "/events", "127.0.0.1:8080", 200, Route::events},
        AnswerCase{"Status", "GET", "/status", "127.0.0.1:8080", 200, Route::status},
        AnswerCase{"StatusByHead", "HEAD", "/status", "127.0.0.1:8080", 200, Route::status},
        AnswerCase{"NoSuchRoute", "GET", "/index.html", "127.0.0.1:8080", 404},
        AnswerCase{"RouteWithATrailingSlash", "GET", "/status/", "127.0.0.1:8080", 404},
        AnswerCase{"Post", "POST", "/status", "127.0.0.1:8080", 405, std::nullopt, true},
        AnswerCase{"Options", "OPTIONS", "/events", "127.0.0.1:8080", 405, std::nullopt, true},
        AnswerCase{"ForeignHost", "GET", "/status", "evil.example:8080", 421, std::nullopt, true},
        AnswerCase{"ForeignHostFirst", "POST", "/nothing", "evil.example", 421, std::nullopt, true},
        AnswerCase{"NoHost", "GET", "/", std::nullopt, 400, std::nullopt, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Answers, StatusAndEventsCarryTheState) {
    const PageSettings page{u"(away)", ""};
    const auto host = std::optional<std::string_view>("127.0.0.1:8080");
    const Answer status = answerRequest("GET", "/status", host, LOOPBACK_8080, page, STATE);
    EXPECT_EQ(status.body, STATE + "\n");
    EXPECT_EQ(status.contentType, "application/json; charset=utf-8");
    const Answer events = answerRequest("GET", "/events", host, LOOPBACK_8080, page, STATE);
    EXPECT_EQ(events.body, "retry: 2000\n\ndata: " + STATE + "\n\n");
    EXPECT_EQ(events.contentType, "text/event-stream; charset=utf-8");
    EXPECT_EQ(eventBytes("{}"), "data: {}\n\n");
}

TEST(Page, HoldsTheOffTextAndTheCssWithoutLettingThemOut) {
    const std::string html =
        pageHtml(PageSettings{u"<b>&\"みどり\"</b>", "#text { color: red; } </style><script>"},
                 "body { font-size: 80px } </style>");
    EXPECT_THAT(html,
                HasSubstr(R"(<div id="text">&lt;b&gt;&amp;&quot;みどり&quot;&lt;/b&gt;</div>)"));
    EXPECT_THAT(html, HasSubstr(R"(#text { color: red; } \3c /style>\3c script>)"));
    EXPECT_THAT(html, HasSubstr(R"(body { font-size: 80px } \3c /style>)"));
    EXPECT_EQ(html.find("<script>"), html.rfind("<script>"));  // only the page's own
    EXPECT_THAT(html, HasSubstr("new EventSource(\"/events\")"));
    EXPECT_EQ(html.find("http"), std::string::npos);  // nothing from the network
}

TEST(Page, QueryValuesArePercentDecoded) {
    EXPECT_EQ(queryValue("/?style=a%20b+c%3B%e3%81%bf", "style"), "a b c;み");
    EXPECT_EQ(queryValue("/?x=1&style=%7Bcolor%3Ared%7D&y", "style"), "{color:red}");
    EXPECT_EQ(queryValue("/?style", "style"), "");
    EXPECT_EQ(queryValue("/?style=%zz%4", "style"), "%zz%4");
    EXPECT_EQ(queryValue("/?styles=a", "style"), std::nullopt);
    EXPECT_EQ(queryValue("/", "style"), std::nullopt);
}

}  // namespace
}  // namespace chatterwick::listen

// The answers of the listener's server, as tables of requests and what
// each is answered, and its page.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tools/listen/http_answers.h"
#include "tools/listen/page_files.h"

namespace chatterwick::listen {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Checks what the listener's server answers by calling its functions directly, with no socket
// opened. Tables cover which Host values count as the server's own, which status and route a
// request gets, and how the browser's word on the asking site changes that. Most requests are
// judged against the same address, page and state, defined once for the tests. Further tests look
// at the page itself: its escaping, its look from settings and URL, its content policy, the files
// its CSS names and how query values are decoded.
struct HostCase {
    // The value of the Host field as the client sends it, with its port if it has one.
    const char* host;
    const char* served;
    // A Host without a port means port 80, the default of HTTP: plain `localhost` is accepted with
    // 80 here and refused with 8080.
    std::uint16_t port;
    bool ours;
};

// Carries no state; a row is one independent question to hostIsOurs.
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
        HostCase{"streamer-pc:8080", "0.0.0.0", 8080, false},
        // Short, whole-number, octal and hexadecimal forms of 127.0.0.1, which
        // Windows's own reader takes: refused on every platform alike.
        HostCase{"127.1:8080", "127.0.0.1", 8080, false},
        HostCase{"2130706433:8080", "127.0.0.1", 8080, false},
        HostCase{"0x7f.0.0.1:8080", "127.0.0.1", 8080, false},
        HostCase{"0177.0.0.1:8080", "127.0.0.1", 8080, false},
        HostCase{"127.0.0.01:8080", "127.0.0.1", 8080, false},
        HostCase{"127.0.0.1.:8080", "127.0.0.1", 8080, false},
        HostCase{"127.0.0.256:8080", "127.0.0.1", 8080, false},
        HostCase{"127.1:8080", "0.0.0.0", 8080, false},
        HostCase{"[::1%1]:8080", "::1", 8080, false}, HostCase{"::1:8080", "::1", 8080, false},
        HostCase{"[::ffff:127.0.0.1]:8080", "127.0.0.1", 8080, false}));

// One request and its expected answer. The defaults of the last two fields suit different rows: an
// answer from a route states its route, a refusal that ends the connection states both.
struct AnswerCase {
    const char* name;
    const char* method;
    const char* target;
    // nullopt sends no Host field at all, which is not the same as sending an empty one.
    std::optional<const char*> host;
    unsigned status;
    // Left at nullopt by the rows that expect an error, since no route has then answered.
    std::optional<Route> route = std::nullopt;
    // Whether the connection must end after the answer. In the table the 400, 405 and 421 rows
    // expect that; the 404 rows leave the connection open.
    bool close = false;
};

// Serves the table only. The plain tests further down that are also called Answers do not derive
// from it, and the table's tests are listed apart from them, under Routes/Answers.
class Answers : public ::testing::TestWithParam<AnswerCase> {};

const ServedAddress LOOPBACK_8080{"127.0.0.1", 8080};
// Holds text outside ASCII so that a change to its bytes on the way into a body would show.
const std::string STATE = R"({"on":true,"text":"みどり"})";

// A request as a browser's own page sends it.
RequestHead headOf(std::string_view method, std::string_view target,
                   std::optional<std::string_view> host) {
    // The last three values say who asks, in the order site, mode, destination. With "same-origin"
    // the request passes the check on foreign sites, so rows built here test only host, method and
    // route.
    RequestHead head{method, target, {}, "same-origin", "cors", "empty"};
    // Without a host the list stays empty, which the row NoHost expects to be answered with 400.
    if (host) {
        head.hosts.push_back(*host);
    }
    return head;
}

PageSettings pageWithAFont() {
    PageSettings page{u"(away)", "", {}, {}};
    // The key is the path with its escapes decoded and without the leading slash: a request for
    // /fonts/my%20font.woff2 finds "fonts/my font.woff2". The content is given here, so no file
    // has to exist on disk.
    page.files["fonts/my font.woff2"] = PageFile{"font/woff2", "FONT"};
    return page;
}

// Compares status, route and closing separately, so that a failure shows which part of the answer
// is off.
TEST_P(Answers, FollowTheRoutesAndTheHost) {
    const AnswerCase& c = GetParam();
    const Answer answer =
        answerRequest(headOf(c.method, c.target, c.host), LOOPBACK_8080, pageWithAFont(), STATE);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.route, c.route);
    EXPECT_EQ(answer.close, c.close);
    EXPECT_EQ(answer.body.find("Access-Control"), std::string::npos);
}

// The row ForeignHostFirst fixes the order of the checks: a POST to an unknown path with a foreign
// host gets 421, not 405 or 404. The host is thus judged before anything else about the request is
// given away.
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
        AnswerCase{"NoHost", "GET", "/", std::nullopt, 400, std::nullopt, true},
        AnswerCase{"FileTheCssNames", "GET", "/fonts/my%20font.woff2", "127.0.0.1:8080", 200,
                   Route::file},
        AnswerCase{"FileItDoesNotName", "GET", "/fonts/other.woff2", "127.0.0.1:8080", 404},
        AnswerCase{"FileOutOfTheFolder", "GET", "/../page.css", "127.0.0.1:8080", 404}),
    [](const auto& info) { return std::string(info.param.name); });

// What a browser says of whose page asked, and what the server makes of it.
struct FetchCase {
    const char* name;
    const char* target;
    // What the browser sends as Sec-Fetch-Site: "none" when the user opened the address directly,
    // "cross-site" when another site's page asked. An empty text stands for a browser that does
    // not send it.
    const char* site;
    const char* mode;
    // What the answer is for: "document" is a tab of its own, "iframe" a frame inside another
    // page.
    const char* dest;
    unsigned status;
};

class FetchSites : public ::testing::TestWithParam<FetchCase> {};

// Uses a good host and GET throughout, so a 403 can only come from the three fields on the asking
// site.
TEST_P(FetchSites, AnotherSitesPageGetsNothingButATab) {
    const FetchCase& c = GetParam();
    const RequestHead head{"GET", c.target, {"127.0.0.1:8080"}, c.site, c.mode, c.dest};
    EXPECT_EQ(answerRequest(head, LOOPBACK_8080, pageWithAFont(), STATE).status, c.status);
}

// From another site only one combination passes: navigating a whole tab to the page at "/". The
// same navigation into an iframe gets 403, and so does a tab sent to /events. A browser that says
// nothing is served, as older ones do not send these fields.
INSTANTIATE_TEST_SUITE_P(
    Listen, FetchSites,
    ::testing::Values(
        FetchCase{"SourceOpenedByTheProgram", "/", "none", "navigate", "document", 200},
        FetchCase{"OldBrowserSaysNothing", "/events", "", "", "", 200},
        FetchCase{"PagesOwnStream", "/events", "same-origin", "cors", "empty", 200},
        FetchCase{"PagesOwnFont", "/fonts/my%20font.woff2", "same-origin", "cors", "font", 200},
        FetchCase{"TabSentByTheZipsPageFile", "/?size=40", "cross-site", "navigate", "document",
                  200},
        FetchCase{"FrameOfAnotherSite", "/", "cross-site", "navigate", "iframe", 403},
        FetchCase{"StreamForAnotherSite", "/events", "cross-site", "cors", "empty", 403},
        FetchCase{"StatusForAnotherSite", "/status", "cross-site", "no-cors", "empty", 403},
        FetchCase{"FontForAnotherSite", "/fonts/my%20font.woff2", "cross-site", "cors", "font",
                  403},
        FetchCase{"TabToTheStream", "/events", "cross-site", "navigate", "document", 403}),
    [](const auto& info) { return std::string(info.param.name); });

// The first field is good in both requests, so reading just that one would wrongly give 200.
TEST(Answers, EveryHostFieldCounts) {
    RequestHead head = headOf("GET", "/status", "127.0.0.1:8080");
    head.hosts.push_back("127.0.0.1:8080");
    // Even two equal fields are refused: a request must have exactly one.
    EXPECT_EQ(answerRequest(head, LOOPBACK_8080, pageWithAFont(), STATE).status, 400);
    head.hosts.back() = "evil.example:8080";
    // 400 and not 421, which shows that the number of fields is judged before what they say.
    EXPECT_EQ(answerRequest(head, LOOPBACK_8080, pageWithAFont(), STATE).status, 400);
}

TEST(Answers, StatusAndEventsCarryTheState) {
    const PageSettings page = pageWithAFont();
    // Typed in full because headOf takes an optional view, and the same value serves three
    // requests.
    const auto host = std::optional<std::string_view>("127.0.0.1:8080");
    const Answer status = answerRequest(headOf("GET", "/status", host), LOOPBACK_8080, page, STATE);
    EXPECT_EQ(status.body, STATE + "\n");
    EXPECT_EQ(status.contentType, "application/json; charset=utf-8");
    const Answer events = answerRequest(headOf("GET", "/events", host), LOOPBACK_8080, page, STATE);
    // The retry line tells the browser to reconnect 2000 ms after a lost stream. The empty lines
    // matter: one ends each block, and without the last the browser would not deliver the state.
    EXPECT_EQ(events.body, "retry: 2000\n\ndata: " + STATE + "\n\n");
    EXPECT_EQ(events.contentType, "text/event-stream; charset=utf-8");
    // Later events carry only the data block; the retry time is part of the first answer alone.
    EXPECT_EQ(eventBytes("{}"), "data: {}\n\n");
    const Answer font =
        answerRequest(headOf("GET", "/fonts/my%20font.woff2", host), LOOPBACK_8080, page, STATE);
    EXPECT_EQ(font.contentType, "font/woff2");
    EXPECT_EQ(font.body, "FONT");
}

TEST(Page, HoldsTheOffTextAndTheCssWithoutLettingThemOut) {
    // Tries to leave the places the texts are put in: markup in the off text, and a closing style
    // tag both in the CSS and, percent-encoded, in the URL.
    const std::string html = pageHtml(
        PageSettings{u"<b>&\"みどり\"</b>", "#text { color: red; } </style><script>", {}, {}},
        "/?style=body%20%7B%20font-size%3A%2080px%20%7D%20%3C%2Fstyle%3E");
    EXPECT_THAT(
        html,
        HasSubstr(
            R"(<div id="text"><span>&lt;b&gt;&amp;&quot;みどり&quot;&lt;/b&gt;</span></div>)"));
    // `\3c ` is CSS's escape for `<`, its space ending the escape. CSS still reads the same
    // character, but the HTML parser no longer sees the end of the style element.
    EXPECT_THAT(html, HasSubstr(R"(#text { color: red; } \3c /style>\3c script>)"));
    EXPECT_THAT(html, HasSubstr(R"(body { font-size: 80px } \3c /style>)"));
    // Equal first and last positions mean that the tag occurs no more than once.
    EXPECT_EQ(html.find("<script>"), html.rfind("<script>"));  // only the page's own
    EXPECT_THAT(html, HasSubstr("new EventSource(\"/events\")"));
    EXPECT_EQ(html.find("http"), std::string::npos);  // nothing from the network
}

// The look's settings, from the listener's options and from the URL alike.
struct LookCase {
    // The name of the setting, not of the test: this table gives no name function, so its tests
    // are numbered.
    const char* name;
    const char* value;
    bool taken;
};

class LookSettings : public ::testing::TestWithParam<LookCase> {};

TEST_P(LookSettings, AreTakenOrRefused) {
    const LookCase& c = GetParam();
    PageLook look;
    // setLook returns an empty text when it takes the value and a message when it refuses it.
    EXPECT_EQ(setLook(look, c.name, c.value).empty(), c.taken) << c.name << "=" << c.value;
}

// Sizes and outlines are tried at and just past their limits, such as outline 51 where 50 is the
// most, and with or without px. #abcd is a colour and #abcde is not, as no hex form has five
// digits. Values that would end a CSS declaration are refused, and so is a setting with an unknown
// name.
INSTANTIATE_TEST_SUITE_P(
    Listen, LookSettings,
    ::testing::Values(LookCase{"size", "40", true}, LookCase{"size", "40px", true},
                      LookCase{"size", "0", false}, LookCase{"size", "1001", false},
                      LookCase{"size", "4e1", false}, LookCase{"size", "40;}body{", false},
                      LookCase{"outline", "0", true}, LookCase{"outline", "6px", true},
                      LookCase{"outline", "51", false}, LookCase{"outline", "-1", false},
                      LookCase{"color", "#fff4c2", true}, LookCase{"color", "fff4c2", true},
                      LookCase{"color", "#abcd", true}, LookCase{"color", "Gold", true},
                      LookCase{"color", "#abcde", false}, LookCase{"color", "red;x", false},
                      LookCase{"color", "url(x)", false}, LookCase{"outline-color", "navy", true},
                      LookCase{"outline-color", "", false}, LookCase{"align", "center", true},
                      LookCase{"align", "middle", false}, LookCase{"fit", "wrap", true},
                      LookCase{"fit", "ellipsis", true}, LookCase{"fit", "shrink", true},
                      LookCase{"fit", "scroll", true}, LookCase{"fit", "squeeze", false},
                      LookCase{"shadow", "1", false}));

TEST(Page, LookComesFromTheSettingsWithTheUrlOverThem) {
    PageSettings page{u"", "", {}, {}};
    // ASSERT, since the page below means nothing if the settings were not taken.
    ASSERT_EQ(setLook(page.look, "size", "40"), "");
    ASSERT_EQ(setLook(page.look, "color", "gold"), "");
    const std::string own = pageHtml(page, "/");
    EXPECT_THAT(own, HasSubstr(":root { --size: 40px; --color: gold; }"));
    EXPECT_THAT(own, HasSubstr(R"(data-fit="wrap")"));
    // size replaces the 40 of the settings, outline and align are added, and `x;y` is not a
    // colour, so gold stays.
    const std::string url = pageHtml(page, "/?size=24&outline=6&align=right&fit=shrink&color=x;y");
    EXPECT_THAT(url, HasSubstr(":root { --size: 24px; --color: gold; --outline: 6px; "
                               "--align: right; }"));
    // The fit is written as an attribute and not among the properties of :root; without a setting
    // it is wrap, as checked above.
    EXPECT_THAT(url, HasSubstr(R"(data-fit="shrink")"));
    // What is not a value of a setting reaches nothing.
    EXPECT_EQ(url.find("x;y"), std::string::npos);
}

TEST(Page, PolicyLetsTheStreamersFilesInAndNoFrameAround) {
    PageSettings page = pageWithAFont();
    // The one file is a font, yet images get 'self' too: having files at all opens both.
    EXPECT_THAT(pagePolicy(page), HasSubstr("img-src data: 'self'; font-src 'self'"));
    EXPECT_THAT(pagePolicy(page), HasSubstr("frame-ancestors 'none'"));
    page.files.clear();
    // The semicolon right after `data:` proves that 'self' is gone once the page has no files.
    EXPECT_THAT(pagePolicy(page), HasSubstr("img-src data:;"));
    EXPECT_EQ(pagePolicy(page).find("'self'; font"), std::string::npos);
    EXPECT_EQ(pagePolicy(page).find("font-src"), std::string::npos);
}

TEST(PageFiles, AreTheFontsAndImagesThatTheCssNamesInItsFolder) {
    // Mixes names to take with ones to skip. The font appears twice, the second time in capitals
    // with single quotes and spaces; the second block holds a data URL, absolute addresses and
    // paths, and paths with dot parts or a backslash.
    const std::string css = R"(@font-face { src: url("fonts/My Font.woff2") format("woff2"),
        URL( 'fonts/My Font.woff2' ); }
      body { background: url(back.png); }
      a { background: url(data:image/png;base64,AAAA), url(http://evil.example/x.png),
          url(/etc/passwd), url(../up.png), url(a/./b.png), url(C:\secret.png),
          url(//evil.example/y.png), url(notes.txt); })";
    // A repeated name is listed once, in order of first appearance. notes.txt is listed as well,
    // because only the form of the path counts here; its kind is left to fileContentType.
    EXPECT_THAT(namedFiles(css),
                ElementsAreArray({"fonts/My Font.woff2", "back.png", "notes.txt"}));
    // The ending is compared without regard to case, and an unknown one gives an empty type.
    EXPECT_EQ(fileContentType("fonts/My Font.WOFF2"), "font/woff2");
    EXPECT_EQ(fileContentType("back.png"), "image/png");
    EXPECT_EQ(fileContentType("notes.txt"), "");
}

TEST(Page, QueryValuesArePercentDecoded) {
    // A plus becomes a space like %20, and %e3%81%bf are the three UTF-8 bytes of one character.
    EXPECT_EQ(queryValue("/?style=a%20b+c%3B%e3%81%bf", "style"), "a b c;み");
    EXPECT_EQ(queryValue("/?x=1&style=%7Bcolor%3Ared%7D&y", "style"), "{color:red}");
    // A name without a value gives an empty text, which differs from the nullopt of a name that is
    // not there.
    EXPECT_EQ(queryValue("/?style", "style"), "");
    // Broken escapes stay as written: %zz has no hex digits and %4 ends too early.
    EXPECT_EQ(queryValue("/?style=%zz%4", "style"), "%zz%4");
    // The whole name must match, so `styles` does not count as `style`.
    EXPECT_EQ(queryValue("/?styles=a", "style"), std::nullopt);
    EXPECT_EQ(queryValue("/", "style"), std::nullopt);
}

}  // namespace
}  // namespace chatterwick::listen

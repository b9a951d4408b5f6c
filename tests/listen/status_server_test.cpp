// The listener's server, spoken to over loopback.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hostkit/plugin_library.h"
#include "http_client.h"
#include "listen_fixtures.h"
#include "listener_thread.h"
#include "platform/peer_api.h"
#include "simulator_window.h"
#include "status_messages.h"
#include "tools/listen/http_answers.h"
#include "tools/listen/listener.h"
#include "tools/listen/status_reading.h"

namespace chatterwick::listen {
namespace {

using testing::exchange;
using ::testing::HasSubstr;
using testing::HttpClient;
using testing::ListenerThread;
using testing::request;
using testing::statusText;
using testing::windowsOfClass;

// The expected JSON goes through the same readMessage and jsonStatusLine that the listener's code
// provides, so a test compares the bytes on the wire with what the same message reads as in this
// process. A message with nothing to show gives an empty string.
std::string stateLine(bool on, const std::u16string& text) {
    const Reading reading = readMessage(messageOf(statusText(on, text)));
    return reading.shown ? jsonStatusLine(*reading.shown) : "";
}

// Each test gets a listener of its own on its own thread. Port 0 lets the system pick a free one,
// so a test must ask port() for the number and can't assume it.
class ServedListener : public ::testing::Test {
  protected:
    ServedListener()
        : listener_({"--class", "ListenServed", "--serve", "127.0.0.1:0", "--off-text", "(away)"},
                    u"ListenServed") {}
    // A fatal failure here keeps the test body from running, so no test talks to a window or a
    // port that isn't there.
    void SetUp() override {
        ASSERT_NE(listener_.window(), nullptr);
        ASSERT_NE(listener_.port(), 0) << listener_.err();
    }
    std::uint16_t port() const { return listener_.port(); }

    ListenerThread listener_;
};

TEST_F(ServedListener, StatusAndEventsFollowEveryMessage) {
    // The state before any message has come: off, with the --off-text in place of a text and the
    // other fields empty.
    const std::string before =
        R"j({"on":false,"text":"(away)","sender":"","category":"","format":"","values":[]})j";
    const std::string status = exchange(port(), request(port(), "GET", "/status"));
    EXPECT_THAT(status, ::testing::StartsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_THAT(status, HasSubstr("\r\nCache-Control: no-store\r\n"));
    // The blank line in front and the newline behind pin both ends, so the body is exactly this
    // one JSON line.
    EXPECT_THAT(status, ::testing::EndsWith("\r\n\r\n" + before + "\n"));
    EXPECT_EQ(status.find("Access-Control"), std::string::npos);

    HttpClient first(port());
    first.send(request(port(), "GET", "/events"));
    // An empty line ends an event, so waiting for both newlines waits for the whole event. What
    // follows needs this stream open, hence the ASSERT.
    ASSERT_TRUE(first.readUntil("data: " + before + "\n\n"));
    EXPECT_THAT(first.received(), HasSubstr("Content-Type: text/event-stream"));

    // Text outside ASCII, a quote, an ampersand and angle brackets all have to come through the
    // JSON and the stream unchanged in meaning.
    const std::u16string text = u"Listening to the rain ♪, みどり & \"<b>\"";
    listener_.send(statusText(true, text));
    // The event is awaited before /status is asked, so the answer below must already show the new
    // state.
    EXPECT_TRUE(first.readUntil("data: " + stateLine(true, text) + "\n\n"));
    EXPECT_THAT(exchange(port(), request(port(), "GET", "/status")),
                ::testing::EndsWith(stateLine(true, text) + "\n"));

    // A second client hears the state at once, then both hear each message.
    HttpClient second(port());
    second.send(request(port(), "GET", "/events"));
    EXPECT_TRUE(second.readUntil("data: " + stateLine(true, text) + "\n\n"));
    listener_.send(statusText(false, u"みどり"));
    EXPECT_TRUE(first.readUntil("data: " + stateLine(false, u"みどり") + "\n\n"));
    EXPECT_TRUE(second.readUntil("data: " + stateLine(false, u"みどり") + "\n\n"));
}

TEST_F(ServedListener, PageIsServedWithItsOffText) {
    // The query does not change the route: "/?style=a" is answered with the page as "/" is.
    const std::string page = exchange(port(), request(port(), "GET", "/?style=a"));
    EXPECT_THAT(page, ::testing::StartsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_THAT(page, HasSubstr("Content-Type: text/html; charset=utf-8\r\n"));
    EXPECT_THAT(page, HasSubstr("Content-Security-Policy: default-src 'none'"));
    EXPECT_THAT(page, HasSubstr(R"j(<div id="text"><span>(away)</span></div>)j"));
    // HEAD announces the length of the page that pageHtml builds for the same off text, yet sends
    // no body.
    const std::string head = exchange(port(), request(port(), "HEAD", "/"));
    EXPECT_THAT(
        head, HasSubstr("Content-Length: " +
                        std::to_string(pageHtml(PageSettings{u"(away)", "", {}, {}}, "/").size())));
    EXPECT_THAT(head, ::testing::EndsWith("\r\n\r\n"));  // the header and nothing more
}

struct RefusalCase {
    const char* name;
    std::string bytes;  // "PORT" stands for the server's port
    const char* statusLine;
    // Whether the server must end the connection after its answer; when false, the test leaves
    // that unchecked.
    bool closes;
};

class ServedRefusals : public ServedListener, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ServedRefusals, AreAnsweredAndTheServerGoesOn) {
    const RefusalCase& c = GetParam();
    std::string bytes = c.bytes;
    for (std::size_t at; (at = bytes.find("PORT")) != std::string::npos;) {
        bytes.replace(at, 4, std::to_string(port()));
    }
    HttpClient client(port());
    client.send(bytes);
    // Waits for the end of the header and not for the close, because not every case expects a
    // close.
    ASSERT_TRUE(client.readUntil("\r\n\r\n")) << client.received();
    EXPECT_THAT(client.received(), ::testing::StartsWith(std::string(c.statusLine) + "\r\n"));
    EXPECT_EQ(client.received().find("Access-Control"), std::string::npos);
    if (c.closes) {
        // An empty string to readUntil waits for the server to close the connection.
        EXPECT_TRUE(client.readUntil(""));
    }
    // A new connection shows that the refusal ended at most its own connection, not the server.
    EXPECT_THAT(exchange(port(), request(port(), "GET", "/status")),
                ::testing::StartsWith("HTTP/1.1 200 OK"));
}

// The name and its separator take 8 bytes and the line end 2, so this field alone is
// MAX_HEADER_BYTES + 10 bytes long and passes the limit whatever else the request holds.
const std::string LONG_FIELD = "X-Long: " + std::string(MAX_HEADER_BYTES, 'x') + "\r\n";

// The foreign hosts carry the right port, so the name alone must bring the 421. An unknown route
// is the one case here that does not demand a close. The names become parts of the test names, so
// they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Listen, ServedRefusals,
    ::testing::Values(
        RefusalCase{"ForeignHost", "GET /status HTTP/1.1\r\nHost: evil.example:PORT\r\n\r\n",
                    "HTTP/1.1 421 Misdirected Request", true},
        RefusalCase{"ForeignHostOnTheEvents",
                    "GET /events HTTP/1.1\r\nHost: rebound.example:PORT\r\n\r\n",
                    "HTTP/1.1 421 Misdirected Request", true},
        RefusalCase{"NoHost", "GET /status HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request", true},
        RefusalCase{"NotHttp", "hello there\r\n\r\n", "HTTP/1.1 400 Bad Request", true},
        RefusalCase{"BadVersion", "GET / HTTP/9.9\r\nHost: 127.0.0.1:PORT\r\n\r\n",
                    "HTTP/1.1 400 Bad Request", true},
        RefusalCase{"Body",
                    "GET /status HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nContent-Length: 3\r\n\r\nabc",
                    "HTTP/1.1 400 Bad Request", true},
        RefusalCase{"HeaderTooLong",
                    "GET / HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n" + LONG_FIELD + "\r\n",
                    "HTTP/1.1 431 Request Header Fields Too Large", true},
        RefusalCase{"Post", "POST /status HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n\r\n",
                    "HTTP/1.1 405 Method Not Allowed", true},
        RefusalCase{"NoSuchRoute", "GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n\r\n",
                    "HTTP/1.1 404 Not Found", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServedListener, ClientsBeyondTheLimitAreRefusedTheNewestFirst) {
    std::vector<std::unique_ptr<HttpClient>> clients;
    // An event stream stays open and so keeps its place. Waiting for its first event makes sure
    // that this client was admitted before the next one connects.
    for (std::size_t i = 0; i < MAX_CLIENTS; ++i) {
        clients.push_back(std::make_unique<HttpClient>(port()));
        clients.back()->send(request(port(), "GET", "/events"));
        ASSERT_TRUE(clients.back()->readUntil("data: ")) << "client " << i;
    }
    // A request of another site is refused as such, before it would take a place.
    HttpClient foreign(port());
    // The Host is the server's own, so only the Sec-Fetch-Site field can bring the 403. With all
    // places taken, a later check would have answered 503 instead.
    foreign.send("GET /events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) +
                 "\r\nSec-Fetch-Site: cross-site\r\n\r\n");
    ASSERT_TRUE(foreign.readUntil(""));
    EXPECT_THAT(foreign.received(), ::testing::StartsWith("HTTP/1.1 403 Forbidden\r\n"));
    HttpClient refused(port());
    refused.send(request(port(), "GET", "/status"));
    ASSERT_TRUE(refused.readUntil(""));
    EXPECT_THAT(refused.received(), ::testing::StartsWith("HTTP/1.1 503 Service Unavailable\r\n"));
    // One leaves: its place is free again.
    clients.pop_back();
    // The server learns of the departure in its own time, so admission is tried again: up to 600
    // attempts with 100 ms between them, about a minute of waiting. Each attempt's client is gone
    // at the end of its round and does not hold a place against the next.
    bool admitted = false;
    for (int attempt = 0; attempt < 600 && !admitted; ++attempt) {
        HttpClient next(port());
        next.send(request(port(), "GET", "/status"));
        // The result is left aside, as only the status line received decides.
        next.readUntil("");
        admitted = next.received().starts_with("HTTP/1.1 200 OK");
        if (!admitted) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    EXPECT_TRUE(admitted);
}

// Connections that never send a whole request (a byte now and then) give
// their places up, the oldest first, to those that do.
TEST_F(ServedListener, SlowConnectionsNeverKeepASourceOut) {
    std::vector<std::unique_ptr<HttpClient>> slow;
    // Sixteen more than MAX_UNREAD, so some have to give way even before the real source connects.
    // Each stops in the middle of a field name and never completes its header.
    for (std::size_t i = 0; i < MAX_UNREAD + 16; ++i) {
        slow.push_back(std::make_unique<HttpClient>(port()));
        slow.back()->send("GET /events HTTP/1.1\r\nHo");
    }
    HttpClient source(port());
    source.send(request(port(), "GET", "/events"));
    EXPECT_TRUE(source.readUntil("data: ", std::chrono::seconds(5))) << source.received();
    // The first ones went first.
    EXPECT_TRUE(slow.front()->readUntil("", std::chrono::seconds(5)));
    // It was closed without an answer, for it never finished a request that could be answered.
    EXPECT_EQ(slow.front()->received(), "");
}

TEST_F(ServedListener, AnswersAreForThisServersOwnPagesOnly) {
    const std::string page = exchange(port(), request(port(), "GET", "/"));
    EXPECT_THAT(page, HasSubstr("frame-ancestors 'none'"));
    EXPECT_THAT(page, HasSubstr("\r\nX-Frame-Options: DENY\r\n"));
    // "/nothing" has no route, so the header is required on a 404 too.
    for (const char* target : {"/", "/events", "/status", "/nothing"}) {
        HttpClient client(port());
        client.send(request(port(), "GET", target));
        // Only the header is awaited, because /events keeps its stream open.
        ASSERT_TRUE(client.readUntil("\r\n\r\n")) << target;
        EXPECT_THAT(client.received(),
                    HasSubstr("\r\nCross-Origin-Resource-Policy: same-origin\r\n"))
            << target;
    }
    // Two Host fields are refused even though both name this server and agree.
    EXPECT_THAT(
        exchange(port(), "GET /status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) +
                             "\r\nHost: 127.0.0.1:" + std::to_string(port()) + "\r\n\r\n"),
        ::testing::StartsWith("HTTP/1.1 400 "));
}

TEST_F(ServedListener, ClientThatReadsNothingIsDroppedAndNeverHoldsTheWindow) {
    HttpClient reader(port());
    reader.send(request(port(), "GET", "/events"));
    ASSERT_TRUE(reader.readUntil("data: "));
    // It reads no more: each message's event (about 2 MiB) piles up until it is dropped.
    constexpr int MESSAGES = 16;
    // 1,048,576 characters, or 2 MiB as UTF-16. Sixteen such messages are meant to outgrow what
    // the server will hold for one client.
    const std::u16string text(std::size_t{1} << 20, u'a');
    std::size_t sent = 0;
    for (int i = 0; i < MESSAGES; ++i) {
        // The window must take each message within SEND_LIMIT although a client has stopped
        // reading.
        EXPECT_TRUE(listener_.sendWithin(statusText(true, text), SEND_LIMIT)) << "message " << i;
        // Counts the JSON lines only, without their "data: " framing, so it is less than a client
        // that got every event would have received.
        sent += stateLine(true, text).size();
    }
    listener_.send(statusText(true, u"after"));
    // The server goes on for everyone else.
    HttpClient other(port());
    other.send(request(port(), "GET", "/events"));
    EXPECT_TRUE(other.readUntil("data: " + stateLine(true, u"after") + "\n\n"));
    // What it has not read ends short of all the events: the server closed it.
    EXPECT_TRUE(reader.readUntil(""));
    // Fewer bytes than that lower bound prove that events are missing.
    EXPECT_LT(reader.received().size(), sent);
    EXPECT_THAT(listener_.err(), HasSubstr("a client of /events fell more than"));
}

TEST(ServedListenerStart, AddressInUseEndsItWithStatusOne) {
    ListenerThread first({"--class", "ListenPortA", "--serve", "127.0.0.1:0"}, u"ListenPortA");
    ASSERT_NE(first.port(), 0);
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    // The listener runs on this thread with streams of the test's own, and is expected to return
    // instead of serving.
    const tool::ToolIo io{in, out, err, false, false, hostkit::executableDirectory()};
    EXPECT_EQ(runListener({"--class", "ListenPortB", "--serve", std::to_string(first.port())}, io),
              1);
    EXPECT_THAT(err.str(), HasSubstr("cannot serve on 127.0.0.1:" + std::to_string(first.port()) +
                                     ": the port " + std::to_string(first.port()) +
                                     " is in use by another program"));
    EXPECT_THAT(err.str(), HasSubstr("choose another with --serve"));
    // A failed start leaves no window behind that could still receive messages.
    EXPECT_TRUE(windowsOfClass(u"ListenPortB").empty());
}

TEST(ServedListenerStart, PageCssThatCannotBeReadEndsItWithStatusOne) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    const tool::ToolIo io{in, out, err, false, false, hostkit::executableDirectory()};
    // Port 0 rules out a port conflict, so the unreadable CSS is what ends the run.
    EXPECT_EQ(
        runListener(
            {"--class", "ListenCss", "--serve", "0", "--page-css", "no-such-folder/page.css"}, io),
        1);
    EXPECT_THAT(err.str(), HasSubstr("cannot read no-such-folder"));
}

TEST(ServedListenerStart, ShowHoldsATextUntilAMessageComes) {
    ListenerThread listener(
        {"--class", "ListenShow", "--serve", "127.0.0.1:0", "--show", "みどり ♪"}, u"ListenShow");
    ASSERT_NE(listener.port(), 0) << listener.err();
    const std::string status =
        exchange(listener.port(), request(listener.port(), "GET", "/status"));
    // The closing brace is left out, so only the start of the object is compared.
    EXPECT_THAT(status, HasSubstr(R"j({"on":true,"text":"みどり ♪")j"));
    EXPECT_EQ(listener.out(), "on: みどり ♪\n");
    listener.send(statusText(false, u"Emily"));
    // The listener is closed before its output is compared for the last time. The shown text and
    // the message each give one line, the earlier one staying.
    listener.close();
    EXPECT_EQ(listener.out(), "on: みどり ♪\noff: Emily\n");
}

// The fonts and images that the streamer's CSS names, from its folder.
class PageFilesServed : public TextFile {
  protected:
    void SetUp() override {
        // Comes first, since the lines below write into the folder of the base fixture.
        TextFile::SetUp();
        std::filesystem::create_directories(folder_ / "fonts");
        write(folder_ / "page.css",
              "@font-face { font-family: Mine; src: url('fonts/mine.woff2'); }\n"
              "body { background: url(notes.txt); }\n");
        write(folder_ / "fonts" / "mine.woff2", "wOF2 font bytes");
        write(folder_ / "notes.txt", "not for the page");
    }
    // Binary mode keeps Windows from turning "\n" into "\r\n". The temporary stream closes at the
    // end of the statement, so the file is complete on return.
    static void write(const std::filesystem::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
};

TEST_F(PageFilesServed, AreTheOnesItNamesAndNoOther) {
    ListenerThread listener({"--class", "ListenFiles", "--serve", "127.0.0.1:0", "--page-css",
                             hostkit::pathText(folder_ / "page.css")},
                            u"ListenFiles");
    const std::uint16_t port = listener.port();
    ASSERT_NE(port, 0) << listener.err();
    const std::string font = testing::exchange(port, request(port, "GET", "/fonts/mine.woff2"));
    EXPECT_THAT(font, ::testing::StartsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_THAT(font, HasSubstr("Content-Type: font/woff2\r\n"));
    EXPECT_THAT(font, ::testing::EndsWith("\r\n\r\nwOF2 font bytes"));
    // In turn: a file the CSS names but of the wrong kind, the CSS itself, a folder, and a path
    // that climbs back to the CSS.
    for (const char* other : {"/notes.txt", "/page.css", "/fonts/", "/fonts/../page.css"}) {
        EXPECT_THAT(testing::exchange(port, request(port, "GET", other)),
                    ::testing::StartsWith("HTTP/1.1 404 "))
            << other;
    }
    EXPECT_THAT(testing::exchange(port, request(port, "GET", "/")), HasSubstr("font-src 'self'"));
    // The unsuitable name is reported, but does not stop the listener from starting.
    EXPECT_THAT(listener.err(), HasSubstr("names notes.txt, which is not a font or an image"));
}

TEST(ServedListenerStart, OtherComputersAreWarnedOf) {
    ListenerThread listener({"--class", "ListenWide", "--serve", "0.0.0.0:0"}, u"ListenWide");
    ASSERT_NE(listener.window(), nullptr);
    EXPECT_THAT(listener.err(), HasSubstr("warning: 0.0.0.0 is reached from other computers"));
}

}  // namespace
}  // namespace chatterwick::listen

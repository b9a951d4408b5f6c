#pragma once
// What the listener's server answers, as plain functions of a request's
// method, target and Host header: the route, whether the Host names this
// server, the page with the streamer's CSS, and the bytes of the event
// stream. The sockets are status_server.cpp's.
//
// Routes: "/" the page, "/events" the event stream (text/event-stream),
// "/status" the last message's JSON object, and the fonts and images that
// the streamer's CSS names, by the paths it names them; anything else 404, a method other
// than GET and HEAD 405, a Host that is not this server's 421 (a page of
// another site that a DNS name led here reads nothing).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/listen/page.h"

namespace chatterwick::listen {

// Limits, each against a client that sends or reads without end.
// A request's line and header fields: a browser's are well under 2 KiB.
inline constexpr std::size_t MAX_HEADER_BYTES = 8 * 1024;
// Connections that have sent a whole request and are being answered (or
// follow the stream); a request beyond them gets 503. A streaming program
// holds one or two.
inline constexpr std::size_t MAX_CLIENTS = 32;
// Connections that have not sent a whole request yet (new ones, and kept
// ones between two requests): beyond them the one that has waited longest
// is closed, so that slow or silent connections never keep a source out.
// A browser's request comes whole within milliseconds of its connection;
// the more wait here, the fewer a newcomer finds before it in the system's
// queue of connections not yet taken (under Wine, 64 left a newcomer 1.7 s
// behind 1,000 slow ones). Half of a common limit of 1,024 descriptors.
inline constexpr std::size_t MAX_UNREAD = 512;
// What one event-stream client may fall behind, in bytes of events queued
// for it behind the one being written: a piece that comes while it is still
// taking another and would put it further behind drops it at once, so that
// a client that reads nothing holds at most this much beside one piece.
inline constexpr std::size_t MAX_PENDING_BYTES = std::size_t{1} << 20;

// The address the server listens on, as the Host check needs it.
struct ServedAddress {
    std::string address;  // as the system writes it: "127.0.0.1", "::1", "0.0.0.0"
    std::uint16_t port = 0;
};

// True for 127.0.0.0/8 and ::1: no other computer reaches the server there.
bool isLoopbackAddress(std::string_view address);

// True when a Host header names this server: its address or, on a loopback
// or unspecified address, "localhost", with its port (none stands for 80).
// On an unspecified address (every interface) any IP address is taken, but
// never another name.
bool hostIsOurs(std::string_view host, const ServedAddress& served);

enum class Route { page, events, status, file };

// The answer to one request before it meets a socket.
struct Answer {
    unsigned status = 200;
    std::optional<Route> route;  // set when the status is 200
    std::string contentType;     // of the body; empty when it has none
    std::string body;            // /events: the stream's first bytes
    bool close = false;          // the connection ends after it
    // Readable by any page: the refusal of another site's request, which says
    // nothing but that the listener runs (the zip's page file waits for it).
    bool anyPage = false;
};

// What of a request decides its answer. A browser says with Sec-Fetch-Site
// whose page asked: "same-origin" (the page itself), "none" (the user, or the
// program that shows the source), "cross-site" (a page of another site).
struct RequestHead {
    std::string_view method;
    std::string_view target;
    std::vector<std::string_view> hosts;  // every Host field, in order
    std::string_view fetchSite;           // Sec-Fetch-Site; empty when absent
    std::string_view fetchMode;           // Sec-Fetch-Mode
    std::string_view fetchDest;           // Sec-Fetch-Dest
};

// A refusal in plain words with its status; the connection ends after it.
Answer refusal(unsigned status, std::string_view why);

// The answer to a request. `stateJson` is the last message's object (or the
// state before any). Another site's page gets nothing but a refusal, except a
// navigation of a whole tab to the page (which shows it to the user and lets
// that site read nothing): a page can neither frame this server's page nor
// hold its places with requests of its own.
Answer answerRequest(const RequestHead& request, const ServedAddress& served,
                     const PageSettings& page, const std::string& stateJson);

// The value of one query parameter of a request target, percent-decoded;
// nullopt when the target has none of that name.
std::optional<std::string> queryValue(std::string_view target, std::string_view name);

// One event of the stream for one message's JSON object (which is one line).
std::string eventBytes(std::string_view json);

// What the stream sends to a client that has heard nothing for a while, so
// that it and anything between see that the connection lives.
inline constexpr std::string_view KEEP_ALIVE_COMMENT = ": keep-alive\n\n";

}  // namespace chatterwick::listen

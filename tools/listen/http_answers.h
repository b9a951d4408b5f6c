#pragma once
// What the listener's server answers, as plain functions of a request's
// method, target and Host header: the route, whether the Host names this
// server, the page with the streamer's CSS, and the bytes of the event
// stream. The sockets are status_server.cpp's.
//
// Routes: "/" the page, "/events" the event stream (text/event-stream),
// "/status" the last message's JSON object; anything else 404, a method other
// than GET and HEAD 405, a Host that is not this server's 421 (a page of
// another site that a DNS name led here reads nothing).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace chatterwick::listen {

// Limits, each against a client that sends or reads without end.
// A request's line and header fields: a browser's are well under 2 KiB.
inline constexpr std::size_t MAX_HEADER_BYTES = 8 * 1024;
// Connections at once, of every route; the newest beyond them gets 503. A
// streaming program holds one or two.
inline constexpr std::size_t MAX_CLIENTS = 32;
// What one event-stream client may fall behind, in bytes of events not yet
// written to it (beyond the event being written): a client further behind is
// dropped, so that a client that reads nothing holds at most this much.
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

// What the page holds besides its own markup.
struct PageSettings {
    std::u16string offText;  // shown while the plug-in is off or the listener cannot be reached
    std::string css;         // the streamer's, from --page-css
};

enum class Route { page, events, status };

// The answer to one request before it meets a socket.
struct Answer {
    unsigned status = 200;
    std::optional<Route> route;  // set when the status is 200
    std::string contentType;     // of the body; empty when it has none
    std::string body;            // /events: the stream's first bytes
    bool close = false;          // the connection ends after it
};

// A refusal in plain words with its status; the connection ends after it.
Answer refusal(unsigned status, std::string_view why);

// The answer to a request; `host` is nullopt when it had no Host header.
// `stateJson` is the last message's object (or the state before any).
Answer answerRequest(std::string_view method, std::string_view target,
                     std::optional<std::string_view> host, const ServedAddress& served,
                     const PageSettings& page, const std::string& stateJson);

// The page: the built-in markup with the off text, the streamer's CSS and the
// CSS that the URL's ?style= carries.
std::string pageHtml(const PageSettings& page, std::string_view urlStyle);

// The value of one query parameter of a request target, percent-decoded;
// nullopt when the target has none of that name.
std::optional<std::string> queryValue(std::string_view target, std::string_view name);

// One event of the stream for one message's JSON object (which is one line).
std::string eventBytes(std::string_view json);

// What the stream sends to a client that has heard nothing for a while, so
// that it and anything between see that the connection lives.
inline constexpr std::string_view KEEP_ALIVE_COMMENT = ": keep-alive\n\n";

}  // namespace chatterwick::listen

#include "tools/listen/http_answers.h"

#include <algorithm>
#include <cctype>
#include <charconv>
// Asio of Boost 1.74 uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio/ip/address.hpp>

#include "tools/common/utf8.h"

namespace chatterwick::listen {
namespace {

// Tells a browser to try a dropped stream again after this many milliseconds.
constexpr std::string_view STREAM_RETRY = "retry: 2000\n\n";

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// An IPv4 address as browsers and inet_pton write it: four decimal numbers
// of 0 to 255 without leading zeros. Windows's own reader also takes
// "127.1", "2130706433" and "0x7f.0.0.1", which no browser sends as such.
std::optional<boost::asio::ip::address_v4> dottedQuad(std::string_view text) {
    boost::asio::ip::address_v4::bytes_type bytes{};
    for (std::size_t part = 0; part < bytes.size(); ++part) {
        const std::size_t dot = part + 1 < bytes.size() ? text.find('.') : text.size();
        if (dot == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view digits = text.substr(0, dot);
        unsigned value = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (digits.empty() || digits.size() > 3 || (digits.size() > 1 && digits[0] == '0') ||
            error != std::errc() || end != digits.data() + digits.size() || value > 255) {
            return std::nullopt;
        }
        bytes[part] = static_cast<unsigned char>(value);
        text.remove_prefix(std::min(dot + 1, text.size()));
    }
    return boost::asio::ip::address_v4(bytes);
}

// The address that a Host header's name gives: an IPv6 one only in
// brackets, an IPv4 one only as a dotted quad; nullopt for a name.
std::optional<boost::asio::ip::address> namedAddress(std::string_view name, bool bracketed) {
    if (!bracketed) {
        if (const auto v4 = dottedQuad(name)) {
            return boost::asio::ip::address(*v4);
        }
        return std::nullopt;
    }
    if (name.find_first_not_of("0123456789abcdef:.") != std::string_view::npos) {
        return std::nullopt;  // no zone, nothing but the address
    }
    boost::system::error_code failure;
    const auto v6 = boost::asio::ip::make_address_v6(std::string(name), failure);
    if (failure) {
        return std::nullopt;
    }
    return boost::asio::ip::address(v6);
}

// The host part and the port of a Host header; the port 80 when it has none.
struct HostParts {
    std::string name;
    std::string port = "80";
    bool bracketed = false;
};

std::optional<HostParts> hostParts(std::string_view host) {
    HostParts parts;
    std::string_view rest;
    if (host.starts_with('[')) {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        parts.name = lowerCase(host.substr(1, close - 1));
        parts.bracketed = true;
        rest = host.substr(close + 1);
    } else {
        const std::size_t colon = host.find(':');
        parts.name = lowerCase(host.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : host.substr(colon);
    }
    if (!rest.empty()) {
        if (!rest.starts_with(':') || rest.size() == 1) {
            return std::nullopt;
        }
        parts.port = std::string(rest.substr(1));
    }
    return parts;
}

Answer content(Route route, std::string_view contentType, std::string body) {
    Answer answer;
    answer.route = route;
    answer.contentType = std::string(contentType);
    answer.body = std::move(body);
    return answer;
}

}  // namespace

bool isLoopbackAddress(std::string_view address) {
    boost::system::error_code failure;
    const auto ip = boost::asio::ip::make_address(std::string(address), failure);
    return !failure && ip.is_loopback();
}

bool hostIsOurs(std::string_view host, const ServedAddress& served) {
    const auto parts = hostParts(host);
    if (!parts || parts->port != std::to_string(served.port)) {
        return false;
    }
    boost::system::error_code failure;
    const auto ours = boost::asio::ip::make_address(served.address, failure);
    if (failure) {
        return false;
    }
    if (parts->name == "localhost") {
        return ours.is_loopback() || ours.is_unspecified();
    }
    const auto named = namedAddress(parts->name, parts->bracketed);
    if (!named) {
        return false;  // a name, which anyone's DNS may point here
    }
    return ours.is_unspecified() || *named == ours;
}

Answer refusal(unsigned status, std::string_view why) {
    Answer answer;
    answer.status = status;
    answer.contentType = "text/plain; charset=utf-8";
    answer.body = std::string(why) + "\n";
    answer.close = true;
    return answer;
}

Answer answerRequest(const RequestHead& request, const ServedAddress& served,
                     const PageSettings& page, const std::string& stateJson) {
    if (request.hosts.size() != 1) {
        return refusal(400, request.hosts.empty() ? "A request needs a Host header."
                                                  : "A request has one Host header.");
    }
    if (!hostIsOurs(request.hosts.front(), served)) {
        return refusal(421, "This server answers only for its own address.");
    }
    const std::string_view path = request.target.substr(0, request.target.find('?'));
    const bool tabToThePage =
        path == "/" && request.fetchMode == "navigate" && request.fetchDest == "document";
    if (request.fetchSite == "cross-site" && !tabToThePage) {
        Answer answer = refusal(403, "Another site's page may not use this server.");
        answer.anyPage = true;
        return answer;
    }
    const auto file =
        path.size() > 1 ? page.files.find(percentDecoded(path.substr(1), false)) : page.files.end();
    const bool known =
        path == "/" || path == "/events" || path == "/status" || file != page.files.end();
    if (!known) {
        Answer answer = refusal(404, "Not found: the routes are /, /events and /status.");
        answer.close = false;
        return answer;
    }
    if (request.method != "GET" && request.method != "HEAD") {
        return refusal(405, "Only GET and HEAD.");
    }
    if (path == "/events") {
        return content(Route::events, "text/event-stream; charset=utf-8",
                       std::string(STREAM_RETRY) + eventBytes(stateJson));
    }
    if (path == "/status") {
        return content(Route::status, "application/json; charset=utf-8", stateJson + "\n");
    }
    if (path == "/") {
        return content(Route::page, "text/html; charset=utf-8", pageHtml(page, request.target));
    }
    return content(Route::file, file->second.contentType, file->second.bytes);
}

std::string eventBytes(std::string_view json) {
    return "data: " + std::string(json) + "\n\n";
}

}  // namespace chatterwick::listen

#include "tools/listen/http_answers.h"

#include <algorithm>
#include <cctype>
// Asio of Boost 1.74 uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio/ip/address.hpp>

#include "tools/common/utf8.h"

namespace chatterwick::listen {
namespace {

// The page: large, legible text over a transparent background (what a browser
// source lays over the video), kept up to date by /events. The browser opens
// a dropped stream again by itself; one that it gave up on (the listener was
// away for a while) the page opens anew. While nothing is heard, the page
// shows the off text, so that a listener that ended leaves no ghost talking.
// Nothing comes from the network but /events.
constexpr std::string_view PAGE_TEMPLATE = R"(<!DOCTYPE html>
<html lang="ja">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Chatterwick</title>
<style>
html, body { margin: 0; background: transparent; }
#text {
  box-sizing: border-box;
  padding: 0.25em 0.5em;
  color: #ffffff;
  font: 700 56px/1.35 "Segoe UI", "Yu Gothic UI", Meiryo, "Hiragino Sans", "Noto Sans CJK JP",
        "Noto Sans", sans-serif;
  text-shadow: 0 0 3px #000000, 0 0 3px #000000, 0 0 6px #000000, 2px 2px 3px #000000;
  white-space: pre-wrap;
  overflow-wrap: anywhere;
}
</style>
<style>
/*CSS*/
</style>
</head>
<body class="off">
<div id="text">/*OFF_TEXT*/</div>
<script>
"use strict";
(function () {
  var box = document.getElementById("text");
  var offText = box.textContent;
  var RETRY_MILLISECONDS = 2000;
  function show(on, text) {
    box.textContent = on ? text : offText;
    document.body.className = on ? "on" : "off";
  }
  function connect() {
    var events = new EventSource("/events");
    events.onmessage = function (event) {
      try {
        var state = JSON.parse(event.data);
        show(state.on === true, String(state.text));
      } catch (notAState) {
      }
    };
    events.onerror = function () {
      show(false, "");
      if (events.readyState === EventSource.CLOSED) {
        setTimeout(connect, RETRY_MILLISECONDS);
      }
    };
  }
  connect();
})();
</script>
</body>
</html>
)";

constexpr std::string_view CSS_MARK = "/*CSS*/";
constexpr std::string_view OFF_TEXT_MARK = "/*OFF_TEXT*/";

// Tells a browser to try a dropped stream again after this many milliseconds.
constexpr std::string_view STREAM_RETRY = "retry: 2000\n\n";

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::string htmlEscaped(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// CSS as a <style> element holds it: a "<" could close the element, so it is
// written as CSS's own escape, which means the same inside a CSS string.
std::string styleElementText(std::string_view css) {
    std::string kept;
    for (const char c : css) {
        kept += c == '<' ? std::string_view("\\3c ") : std::string_view(&c, 1);
    }
    return kept;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

std::string percentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            decoded += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
                   hexDigit(text[i + 2]) >= 0) {
            decoded += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// The host part and the port of a Host header; the port 80 when it has none.
struct HostParts {
    std::string name;
    std::string port = "80";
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
    const auto named = boost::asio::ip::make_address(parts->name, failure);
    if (failure) {
        return false;  // a name, which anyone's DNS may point here
    }
    return ours.is_unspecified() || named == ours;
}

Answer refusal(unsigned status, std::string_view why) {
    Answer answer;
    answer.status = status;
    answer.contentType = "text/plain; charset=utf-8";
    answer.body = std::string(why) + "\n";
    answer.close = true;
    return answer;
}

Answer answerRequest(std::string_view method, std::string_view target,
                     std::optional<std::string_view> host, const ServedAddress& served,
                     const PageSettings& page, const std::string& stateJson) {
    if (!host) {
        return refusal(400, "A request needs a Host header.");
    }
    if (!hostIsOurs(*host, served)) {
        return refusal(421, "This server answers only for its own address.");
    }
    const std::string_view path = target.substr(0, target.find('?'));
    const bool known = path == "/" || path == "/events" || path == "/status";
    if (!known) {
        Answer answer = refusal(404, "Not found: the routes are /, /events and /status.");
        answer.close = false;
        return answer;
    }
    if (method != "GET" && method != "HEAD") {
        return refusal(405, "Only GET and HEAD.");
    }
    if (path == "/events") {
        return content(Route::events, "text/event-stream; charset=utf-8",
                       std::string(STREAM_RETRY) + eventBytes(stateJson));
    }
    if (path == "/status") {
        return content(Route::status, "application/json; charset=utf-8", stateJson + "\n");
    }
    return content(Route::page, "text/html; charset=utf-8",
                   pageHtml(page, queryValue(target, "style").value_or("")));
}

std::string pageHtml(const PageSettings& page, std::string_view urlStyle) {
    std::string html(PAGE_TEMPLATE);
    std::string css = styleElementText(page.css);
    if (!urlStyle.empty()) {
        css += "\n" + styleElementText(urlStyle);
    }
    html.replace(html.find(CSS_MARK), CSS_MARK.size(), css);
    html.replace(html.find(OFF_TEXT_MARK), OFF_TEXT_MARK.size(),
                 htmlEscaped(tool::encodeUtf8(page.offText)));
    return html;
}

std::optional<std::string> queryValue(std::string_view target, std::string_view name) {
    const std::size_t question = target.find('?');
    if (question == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const std::size_t equals = pair.find('=');
        if (percentDecoded(pair.substr(0, equals)) == name) {
            return equals == std::string_view::npos ? std::string()
                                                    : percentDecoded(pair.substr(equals + 1));
        }
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    }
    return std::nullopt;
}

std::string eventBytes(std::string_view json) {
    return "data: " + std::string(json) + "\n\n";
}

}  // namespace chatterwick::listen

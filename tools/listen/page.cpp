#include "tools/listen/page.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "tools/common/markup_text.h"
#include "tools/common/utf8.h"

namespace chatterwick::listen {
namespace {

// The page: large, legible text with a solid outline over a transparent
// background (what a browser source lays over the video), kept up to date by
// /events. The browser opens a dropped stream again by itself; one that it
// gave up on (the listener was away for a while) the page opens anew. While
// nothing is heard, the page shows the off text, so that a listener that
// ended leaves no ghost talking. Nothing comes from the network but /events
// and the streamer's own files.
//
// The outline is a stroke painted under the glyphs (paint-order), twice the
// outline's width, so that its outer half shows and the glyphs keep their
// shape. Japanese text breaks between phrases (word-break: auto-phrase), so
// that kana stay with their word; a phrase longer than a line still breaks.
constexpr std::string_view PAGE_TEMPLATE = R"(<!DOCTYPE html>
<html lang="ja" data-fit="/*FIT*/">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Chatterwick</title>
<style>
:root { --size: 56px; --color: #ffffff; --outline: 3px; --outline-color: #000000; --align: left; }
/*LOOK*/
html, body { margin: 0; background: transparent; height: 100%; overflow: hidden; }
#text {
  box-sizing: border-box;
  padding: 0.25em 0.5em;
  color: var(--color);
  font: 700 var(--size)/1.35 "Segoe UI", "Yu Gothic UI", Meiryo, "Hiragino Sans", "Noto Sans CJK JP",
        "Noto Sans", sans-serif;
  text-align: var(--align);
  -webkit-text-stroke: calc(2 * var(--outline)) var(--outline-color);
  paint-order: stroke fill;
  white-space: pre-wrap;
  word-break: auto-phrase;
  line-break: strict;
  overflow-wrap: anywhere;
}
[data-fit="ellipsis"] #text, [data-fit="scroll"] #text { white-space: pre; overflow: hidden; }
[data-fit="ellipsis"] #text { text-overflow: ellipsis; }
[data-fit="scroll"] #text > span {
  display: inline-block;
  animation: chatterwick-scroll var(--scroll-time, 0s) linear infinite;
}
@keyframes chatterwick-scroll {
  0%, 15% { transform: none; }
  85%, 100% { transform: translateX(calc(-1 * var(--scroll-distance, 0px))); }
}
</style>
<style>
/*CSS*/
</style>
</head>
<body class="off" data-message="0">
<div id="text"><span>/*OFF_TEXT*/</span></div>
<script>
"use strict";
(function () {
  var fit = document.documentElement.getAttribute("data-fit");
  var offText = document.getElementById("text").textContent;
  var oneLine = fit === "ellipsis" || fit === "scroll";
  var shownText = offText;
  var messages = 0;
  var RETRY_MILLISECONDS = 2000;
  var SCROLL_PIXELS_A_SECOND = 80;
  function fits(box) {
    return box.scrollHeight <= window.innerHeight && box.scrollWidth <= box.clientWidth;
  }
  function shrink(box) {
    box.style.fontSize = "";
    if (fits(box)) {
      return;
    }
    var low = 4, high = parseFloat(getComputedStyle(box).fontSize);
    for (var step = 0; step < 12; ++step) {
      var middle = (low + high) / 2;
      box.style.fontSize = middle + "px";
      if (fits(box)) {
        low = middle;
      } else {
        high = middle;
      }
    }
    box.style.fontSize = low + "px";
  }
  function scroll(box) {
    var over = box.scrollWidth - box.clientWidth;
    box.style.setProperty("--scroll-distance", Math.max(over, 0) + "px");
    box.style.setProperty("--scroll-time",
                          over > 0 ? (over / SCROLL_PIXELS_A_SECOND / 0.7) + "s" : "0s");
  }
  function lay(box) {
    if (fit === "shrink") {
      shrink(box);
    } else if (fit === "scroll") {
      scroll(box);
    }
  }
  // A new element for each message, so that a stylesheet's animation starts again.
  function place(text) {
    var box = document.createElement("div");
    var line = document.createElement("span");
    box.id = "text";
    line.textContent = oneLine ? text.replace(/\r\n|\r|\n/g, " ") : text;
    box.appendChild(line);
    document.getElementById("text").replaceWith(box);
    shownText = text;
    lay(box);
  }
  function show(on, text, message) {
    var body = document.body;
    body.classList.toggle("on", on);
    body.classList.toggle("off", !on);
    if (message) {
      messages += 1;
      body.setAttribute("data-message", String(messages));
    }
    if (message || shownText !== (on ? text : offText)) {
      place(on ? text : offText);
    }
  }
  function connect() {
    var events = new EventSource("/events");
    events.onmessage = function (event) {
      try {
        var state = JSON.parse(event.data);
        show(state.on === true, String(state.text), true);
      } catch (notAState) {
      }
    };
    events.onerror = function () {
      show(false, "", false);
      if (events.readyState === EventSource.CLOSED) {
        setTimeout(connect, RETRY_MILLISECONDS);
      }
    };
  }
  window.addEventListener("resize", function () { lay(document.getElementById("text")); });
  lay(document.getElementById("text"));
  connect();
})();
</script>
</body>
</html>
)";

constexpr std::string_view FIT_MARK = "/*FIT*/";
constexpr std::string_view LOOK_MARK = "/*LOOK*/";
constexpr std::string_view CSS_MARK = "/*CSS*/";
constexpr std::string_view OFF_TEXT_MARK = "/*OFF_TEXT*/";

// The bounds of the settings in pixels: beyond any screen's need.
constexpr unsigned MAX_SIZE = 1000;
constexpr unsigned MAX_OUTLINE = 50;
// The longest colour's name (CSS's longest is 20 letters).
constexpr std::size_t MAX_COLOR_NAME = 32;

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

std::optional<unsigned> pixels(std::string_view text, unsigned most) {
    if (text.ends_with("px")) {
        text.remove_suffix(2);
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > most) {
        return std::nullopt;
    }
    return value;
}

// "#" and 3, 4, 6 or 8 hexadecimal digits (the "#" may be left out, as a URL
// would otherwise need it encoded), or a colour's name: letters only, so that
// nothing else reaches the CSS.
std::optional<std::string> colour(std::string_view text) {
    const std::string_view digits = text.starts_with('#') ? text.substr(1) : text;
    const bool hex =
        std::all_of(digits.begin(), digits.end(), [](char c) { return hexDigit(c) >= 0; });
    const std::size_t n = digits.size();
    if (hex && (n == 3 || n == 4 || n == 6 || n == 8)) {
        return "#" + std::string(digits);
    }
    const bool name = !text.empty() && text.size() <= MAX_COLOR_NAME &&
                      std::all_of(text.begin(), text.end(), [](char c) {
                          return std::isalpha(static_cast<unsigned char>(c)) != 0;
                      });
    if (name) {
        return std::string(text);
    }
    return std::nullopt;
}

std::optional<std::string> oneOf(std::string_view text,
                                 std::initializer_list<std::string_view> words) {
    for (const std::string_view word : words) {
        if (text == word) {
            return std::string(word);
        }
    }
    return std::nullopt;
}

// The look's own lines of CSS: the custom properties of the settings given.
std::string lookCss(const PageLook& look) {
    std::string css;
    const auto property = [&css](std::string_view name, const std::string& value) {
        css += std::string("--") + std::string(name) + ": " + value + "; ";
    };
    if (look.size) {
        property("size", std::to_string(*look.size) + "px");
    }
    if (look.color) {
        property("color", *look.color);
    }
    if (look.outline) {
        property("outline", std::to_string(*look.outline) + "px");
    }
    if (look.outlineColor) {
        property("outline-color", *look.outlineColor);
    }
    if (look.align) {
        property("align", *look.align);
    }
    return css.empty() ? std::string() : ":root { " + css + "}";
}

void replaceMark(std::string& html, std::string_view mark, std::string_view text) {
    html.replace(html.find(mark), mark.size(), text);
}

}  // namespace

std::string setLook(PageLook& look, std::string_view name, std::string_view value) {
    if (name == "size") {
        look.size = pixels(value, MAX_SIZE);
        return look.size && *look.size > 0
                   ? ""
                   : "a size in pixels from 1 to " + std::to_string(MAX_SIZE);
    }
    if (name == "outline") {
        look.outline = pixels(value, MAX_OUTLINE);
        return look.outline ? "" : "a width in pixels from 0 to " + std::to_string(MAX_OUTLINE);
    }
    if (name == "color" || name == "outline-color") {
        auto& field = name == "color" ? look.color : look.outlineColor;
        field = colour(value);
        return field ? "" : "a colour: #RGB, #RRGGBB, #RRGGBBAA (the # may be left out) or a name";
    }
    if (name == "align") {
        look.align = oneOf(value, {"left", "center", "right"});
        return look.align ? "" : "left, center or right";
    }
    if (name == "fit") {
        look.fit = oneOf(value, {"wrap", "ellipsis", "shrink", "scroll"});
        return look.fit ? "" : "wrap, ellipsis, shrink or scroll";
    }
    return "no such setting";
}

std::string pageHtml(const PageSettings& page, std::string_view target) {
    PageLook look = page.look;
    for (const std::string_view name : LOOK_NAMES) {
        if (const auto value = queryValue(target, name)) {
            PageLook tried = look;
            if (setLook(tried, name, *value).empty()) {
                look = tried;
            }
        }
    }
    std::string css = styleElementText(page.css);
    if (const auto urlStyle = queryValue(target, "style"); urlStyle && !urlStyle->empty()) {
        css += "\n" + styleElementText(*urlStyle);
    }
    std::string html(PAGE_TEMPLATE);
    replaceMark(html, FIT_MARK, look.fit.value_or("wrap"));
    replaceMark(html, LOOK_MARK, lookCss(look));
    replaceMark(html, CSS_MARK, css);
    replaceMark(html, OFF_TEXT_MARK, tool::markupEscaped(tool::encodeUtf8(page.offText)));
    return html;
}

std::string pagePolicy(const PageSettings& page) {
    const std::string own = page.files.empty() ? "" : " 'self'";
    return "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
           "connect-src 'self'; img-src data:" +
           own + (own.empty() ? "" : "; font-src" + own) + "; frame-ancestors 'none'";
}

std::string percentDecoded(std::string_view text, bool plusIsSpace) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (plusIsSpace && text[i] == '+') {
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

}  // namespace chatterwick::listen

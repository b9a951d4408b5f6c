#pragma once
// The listener's page for a browser source: the built-in markup, its look
// (the settings of a text source, from --page-* and from the URL), the
// streamer's CSS and the fonts and images that CSS names.
//
// What a stylesheet may count on: the text is #text (a new element for each
// message, so that an animation on it starts again with each one), <body>
// has the class "on" while the plug-in runs and "off" otherwise, and its
// attribute data-message counts the messages shown.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace chatterwick::listen {

// The look of the text, each setting unset for the page's own.
struct PageLook {
    std::optional<unsigned> size;      // font size, px
    std::optional<std::string> color;  // #RGB, #RRGGBB, #RRGGBBAA or a colour's name
    std::optional<unsigned> outline;   // solid outline, px (0: none)
    std::optional<std::string> outlineColor;
    std::optional<std::string> align;  // left, center, right
    std::optional<std::string> fit;    // wrap, ellipsis, shrink, scroll
};

// The names of the settings, as URL parameters (?size=40&fit=shrink) and,
// after "--page-", as the listener's options.
inline constexpr std::string_view LOOK_NAMES[] = {"size",          "color", "outline",
                                                  "outline-color", "align", "fit"};

// Sets one setting by its name; what is wrong with the value in a few words,
// or the empty text when it is taken.
std::string setLook(PageLook& look, std::string_view name, std::string_view value);

// A file that the streamer's CSS names, served by the path it names it.
struct PageFile {
    std::string contentType;
    std::string bytes;
};

// What the page holds besides its own markup.
struct PageSettings {
    std::u16string offText;  // shown while the plug-in is off or the listener cannot be reached
    std::string css;         // the streamer's, from --page-css
    PageLook look;           // from --page-*; the URL's parameters go over it
    std::map<std::string, PageFile, std::less<>> files;  // by path: "fonts/a.woff2"
};

// The page for a request target: the look of the settings with the URL's
// parameters over it (a value that is not one is passed over), the
// streamer's CSS, then the CSS that the URL's ?style= carries.
std::string pageHtml(const PageSettings& page, std::string_view target);

// The page's Content-Security-Policy: its own script and styles, /events of
// this server, data: images, and the streamer's files when there are any;
// never a frame of another page.
std::string pagePolicy(const PageSettings& page);

// %XX as the byte it stands for (and, in a query, "+" as a space); a "%"
// without two hexadecimal digits stays as it is.
std::string percentDecoded(std::string_view text, bool plusIsSpace = true);

// The value of one query parameter of a request target, percent-decoded;
// nullopt when the target has none of that name.
std::optional<std::string> queryValue(std::string_view target, std::string_view name);

}  // namespace chatterwick::listen

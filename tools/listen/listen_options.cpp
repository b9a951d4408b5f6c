// The command line of chatterwick-listen: a handful of options, each a flag
// or an option with one value (--name VALUE or --name=VALUE).

#include "tools/listen/listen_options.h"

#include <charconv>
#include <string_view>
// Asio of Boost 1.74 uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio/ip/address.hpp>

#include "tools/common/utf8.h"

namespace chatterwick::listen {
namespace {

constexpr const char* USAGE = R"(Usage: chatterwick-listen [OPTIONS]

Plays the messenger's part for Chatterwick: opens a hidden window of the
messenger's class, which the plug-in finds and sends its status messages to,
and shows each message's text as it arrives: in this console, in a file that
streaming software reads, on a page for a browser source, or as JSON for a
script. Several listeners, or a listener and a messenger, may run at once:
each gets every message.

Options:
  --class NAME       the window class to open (default: MsnMsgrUIManager)
  --format TEMPLATE  show TEMPLATE in place of the message's own format: {0},
                     {1}, ... stand for the message's values (Chatterwick
                     sends one: the ghosts' talk texts, joined by ", ")
  --json             one JSON object per line for each message, with "on",
                     "text", "sender", "category", "format" and "values"
  --file PATH        PATH holds the text of the last message and nothing else
                     (replaced whole, never half written); from the start and
                     after the end it holds the off text
  --off-text TEXT    what PATH and the page show while the plug-in is off
                     (default: nothing)
  --encoding ENC     the encoding of PATH: utf-8 (the default, without a byte
                     order mark) or utf-16 (little-endian, after a byte order
                     mark)
  --serve [ADDRESS:]PORT
                     serve the text for a browser source over HTTP: the page
                     http://ADDRESS:PORT/ shows it live (?style=CSS adds CSS
                     of the URL's own), /events streams each message's JSON
                     object (server-sent events), /status is the last one.
                     ADDRESS is 127.0.0.1 unless given; any other address
                     lets other computers read the texts (with a warning).
                     PORT 0 lets the system pick a free one
  --page-css FILE    CSS of your own for the page, after the page's own
  --count N          end after N status messages (for scripts and tests)
  --version          print the program's version and exit
  -h, --help         show this text and exit

Each message is one line on standard output: "on: TEXT" while the plug-in
runs, "off: TEXT" when it has ended; with --json a JSON object. A message
that is not a status message, or not a well-formed one, is reported on
standard error and the listener goes on. It runs until Ctrl-C, Ctrl-Break,
the console's closing or WM_CLOSE (or the count is reached).

The server answers only requests for its own address (a Host header of
127.0.0.1, localhost or the address given), at most 32 clients at once (the
newest beyond them is refused with 503), and drops a client that falls more
than 1 MiB behind the messages.

Exit status: 0 when it ended as asked; 1 when its window cannot be made,
PATH or the CSS file cannot be written or read, or the server cannot listen;
2 for a command-line error.
)";

enum class Takes { nothing, value };

struct OptionName {
    std::string_view name;
    Takes takes;
};

constexpr OptionName OPTION_NAMES[] = {
    {"--help", Takes::nothing}, {"-h", Takes::nothing},       {"--version", Takes::nothing},
    {"--json", Takes::nothing}, {"--class", Takes::value},    {"--format", Takes::value},
    {"--file", Takes::value},   {"--off-text", Takes::value}, {"--encoding", Takes::value},
    {"--count", Takes::value},  {"--serve", Takes::value},    {"--page-css", Takes::value},
};

// The error for one option and its value; empty when they are understood.
std::string apply(ListenOptions& options, std::string_view name, const std::string& value) {
    if (name == "--help" || name == "-h") {
        options.help = true;
        return {};
    }
    if (name == "--version") {
        options.version = true;
        return {};
    }
    if (name == "--json") {
        options.json = true;
        return {};
    }
    const auto text = tool::decodeUtf8(value);
    if (!text) {
        return std::string(name) + " needs UTF-8 text";
    }
    if (name == "--class") {
        if (text->empty() || text->size() > 255) {
            return "--class needs a class name of 1 to 255 characters";
        }
        options.windowClass = *text;
    } else if (name == "--format") {
        options.format = *text;
    } else if (name == "--file") {
        if (text->empty()) {
            return "--file needs a path";
        }
        options.file = std::filesystem::path(*text);
    } else if (name == "--off-text") {
        options.offText = *text;
    } else if (name == "--encoding") {
        if (value != "utf-8" && value != "utf-16") {
            return "--encoding takes utf-8 or utf-16";
        }
        options.encoding = value == "utf-8" ? FileEncoding::utf8 : FileEncoding::utf16;
    } else if (name == "--count") {
        std::uint64_t count = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
        if (error != std::errc() || end != value.data() + value.size() || count == 0) {
            return "--count needs a whole number of at least 1";
        }
        options.count = count;
    } else if (name == "--serve") {
        options.serve = parseServeAddress(value);
        if (!options.serve) {
            return "--serve needs [ADDRESS:]PORT: an IP address or localhost, and a port of 0 "
                   "to 65535";
        }
    } else if (name == "--page-css") {
        if (text->empty()) {
            return "--page-css needs a path";
        }
        options.pageCss = std::filesystem::path(*text);
    }
    return {};
}

std::optional<std::uint16_t> portNumber(std::string_view text) {
    unsigned port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || port > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(port);
}

}  // namespace

std::optional<ServeAddress> parseServeAddress(std::string_view text) {
    std::string_view address = "127.0.0.1";
    std::string_view port = text;
    if (text.starts_with('[')) {
        const std::size_t close = text.find("]:");
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        address = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        address = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    if (address == "localhost") {
        address = "127.0.0.1";
    }
    boost::system::error_code failure;
    const auto ip = boost::asio::ip::make_address(std::string(address), failure);
    const auto number = portNumber(port);
    // An IPv6 address stands in brackets, so that its colons are not the port's.
    if (failure || !number || (ip.is_v6() && !text.starts_with('['))) {
        return std::nullopt;
    }
    return ServeAddress{ip.to_string(), *number};
}

ParsedListenOptions parseListenOptions(const std::vector<std::string>& arguments) {
    ParsedListenOptions parsed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const std::size_t equals = argument.find('=');
        const std::string_view name = std::string_view(argument).substr(0, equals);
        const OptionName* known = nullptr;
        for (const OptionName& option : OPTION_NAMES) {
            known = option.name == name ? &option : known;
        }
        if (known == nullptr) {
            parsed.error = argument.starts_with("-")
                               ? "unknown option " + std::string(name) + " (see --help)"
                               : "unexpected argument " + argument + " (see --help)";
            return parsed;
        }
        std::string value;
        if (known->takes == Takes::value) {
            if (equals != std::string::npos) {
                value = argument.substr(equals + 1);
            } else if (i + 1 < arguments.size()) {
                value = arguments[++i];
            } else {
                parsed.error = std::string(name) + " needs a value";
                return parsed;
            }
        } else if (equals != std::string::npos) {
            parsed.error = std::string(name) + " takes no value";
            return parsed;
        }
        parsed.error = apply(parsed.options, name, value);
        if (!parsed.error.empty()) {
            return parsed;
        }
    }
    if (parsed.options.pageCss && !parsed.options.serve) {
        parsed.error = "--page-css styles the page of --serve, which is not given";
    }
    return parsed;
}

std::string listenUsageText() {
    return USAGE;
}

}  // namespace chatterwick::listen

// The command line of chatterwick-listen: a handful of options, each a flag
// or an option with one value, read by the programs' frame.

#include "tools/listen/listen_options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdint>
#include <string_view>
// Asio of Boost 1.74 uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio/ip/address.hpp>

#include "tools/common/program_frame.h"

namespace chatterwick::listen {
namespace {

// Turns the words of the command line into a filled ListenOptions; nothing is opened, read or
// bound here. declareListenOptions ties each option to a callback that converts the value and
// stores it through a reference to the caller's struct, and the refusals made here leave as
// tool::UsageError. The value of --serve passes through parseServeAddress, which splits address
// from port and leaves the port's digits to portNumber. A rule that spans two options waits for
// the final callback, when the whole line has been read. The usage text is written by hand, apart
// from the declarations, so a change to an option has to be made in both.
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
  --page-css FILE    CSS of your own for the page, after the page's own; the
                     fonts and images that it names by a path in FILE's folder
                     (url("fonts/my.woff2")) are served to the page, nothing
                     else
  --page-size PX     the page's text: its size in pixels (default 56)
  --page-color COLOR             its colour: #RRGGBB, RRGGBB or a name (white)
  --page-outline PX              a solid outline this wide (3; 0: none)
  --page-outline-color COLOR     the outline's colour (black)
  --page-align left|center|right (left)
  --page-fit wrap|ellipsis|shrink|scroll
                     what a text too long for the source does: wrap onto more
                     lines (the default), stay on one line ended by "...",
                     shrink until it fits, or stay on one line and scroll.
                     The page's URL takes the same settings, over these:
                     ?size=40&fit=shrink&color=fff4c2
  --show TEXT        show TEXT from the start, in the console, the file and
                     on the page, as if a message had said it, until a
                     message comes (to set the look, or to try a source)
  --count N          end after N status messages (for scripts and tests)
  --version          print the program's version and exit
  -h, --help         show this text and exit

Each message is one line on standard output: "on: TEXT" while the plug-in
runs, "off: TEXT" when it has ended; with --json a JSON object. A message
that is not a status message, or not a well-formed one, is reported on
standard error and the listener goes on. It runs until Ctrl-C, Ctrl-Break,
the console's closing or WM_CLOSE (or the count is reached).

The server answers only requests for its own address (a Host header of
127.0.0.1, localhost or the address given), refuses another site's page
(403) but for opening the page in a tab of its own, serves at most 32
requests at once (a request beyond them gets 503), closes the connection
that has waited longest when 64 have not sent a whole request, and drops a
client that falls more than 1 MiB behind the messages.

Exit status: 0 when it ended as asked; 1 when its window cannot be made,
PATH or the CSS file cannot be written or read, or the server cannot listen;
2 for a command-line error.
)";

// Takes decimal digits only, from 0 to 65535. std::from_chars skips no spaces and takes no sign
// for an unsigned type, so " 80" and "+80" give nullopt.
std::optional<std::uint16_t> portNumber(std::string_view text) {
    unsigned port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    // from_chars stops at the first character that is no digit and still reports success, so the
    // end has to be compared too: "8080x" parses as 8080 with the x left over. "70000" fits in
    // unsigned and falls to the range test, while a number too large for unsigned comes back as an
    // error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || port > 65535) {
        return std::nullopt;
    }
    // The range test above is what keeps this narrowing from changing the number.
    return static_cast<std::uint16_t>(port);
}

}  // namespace

std::optional<ServeAddress> parseServeAddress(std::string_view text) {
    std::string_view address = "127.0.0.1";
    std::string_view port = text;
    if (text.starts_with('[')) {
        // For "[::1]:8080" the "]:" is found at 4, so the address is the 3 characters from 1,
        // "::1", and the port starts at 6. A bracketed address without a port has no "]:" and is
        // refused.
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
    // make_address reads numeric addresses and looks up no names, so this one name is replaced
    // before it gets there. The comparison is exact, in lower case.
    if (address == "localhost") {
        address = "127.0.0.1";
    }
    // With an error_code to fill, make_address reports a malformed address there instead of
    // throwing, so bad input ends as nullopt like every other refusal here.
    boost::system::error_code failure;
    const auto ip = boost::asio::ip::make_address(std::string(address), failure);
    const auto number = portNumber(port);
    // An IPv6 address stands in brackets, so that its colons are not the port's.
    if (failure || !number || (ip.is_v6() && !text.starts_with('['))) {
        return std::nullopt;
    }
    // The address is written back from its parsed form, so different spellings of one address come
    // out alike: "0:0:0:0:0:0:0:1" is stored as "::1".
    return ServeAddress{ip.to_string(), *number};
}

// The callbacks hold options by reference and run while the command line is parsed, after this
// function has returned. The struct must therefore outlive the parse; runListener keeps it as a
// local beside the command.
void declareListenOptions(CLI::App& app, ListenOptions& options) {
    using tool::pathValue;
    using tool::textValue;
    app.add_flag("--json", options.json);
    app.add_option_function<std::string>("--class", [&options](const std::string& value) {
        options.windowClass = tool::windowClassValue("--class", value);
    });
    app.add_option_function<std::string>("--format", [&options](const std::string& value) {
        options.format = textValue("--format", value);
    });
    // Only the path is kept. The file is first written when the listener starts, so a path that
    // cannot be written ends the run with the failure status and is no command-line error.
    app.add_option_function<std::string>("--file", [&options](const std::string& value) {
        options.file = std::filesystem::path(pathValue("--file", value));
    });
    app.add_option_function<std::string>("--off-text", [&options](const std::string& value) {
        options.offText = textValue("--off-text", value);
    });
    app.add_option_function<std::string>("--encoding", [&options](const std::string& value) {
        if (value != "utf-8" && value != "utf-16") {
            throw tool::UsageError("--encoding takes utf-8 or utf-16");
        }
        // Only the two accepted spellings get past the test above, so whatever is not utf-8 here
        // is utf-16.
        options.encoding = value == "utf-8" ? FileEncoding::utf8 : FileEncoding::utf16;
    });
    app.add_option_function<std::string>("--count", [&options](const std::string& value) {
        // The lower bound is 1 because the writer compares the count before it shows a message,
        // and asks for the end only after showing one: with 0 it would show nothing and never stop
        // by itself.
        options.count = tool::numberValue("--count", value, 1, UINT64_MAX);
    });
    app.add_option_function<std::string>("--serve", [&options](const std::string& value) {
        // nullopt is stored before it is tested, which does no harm since the throw ends the
        // parse. Later checks can read a set value as "--serve was given and is valid".
        options.serve = parseServeAddress(value);
        if (!options.serve) {
            throw tool::UsageError(
                "--serve needs [ADDRESS:]PORT: an IP address or localhost, and a port of 0 to "
                "65535");
        }
    });
    app.add_option_function<std::string>("--page-css", [&options](const std::string& value) {
        options.pageCss = std::filesystem::path(pathValue("--page-css", value));
    });
    // One option for each name that setLook understands: "size" becomes --page-size. A new name in
    // LOOK_NAMES is declared here by itself, but the final callback lists the look's fields one by
    // one and has to be extended by hand.
    for (const std::string_view name : LOOK_NAMES) {
        const std::string option = "--page-" + std::string(name);
        app.add_option_function<std::string>(
            option, [&options, name, option](const std::string& value) {
                // setLook stores the value and returns an empty string, or returns what the option
                // needs, worded to follow "needs" in the error.
                const std::string wrong = setLook(options.pageLook, name, value);
                if (!wrong.empty()) {
                    throw tool::UsageError(option + " needs " + wrong);
                }
            });
    }
    app.add_option_function<std::string>("--show", [&options](const std::string& value) {
        // Being given is what counts: stateBeforeAnyMessage takes a set value as "the plug-in is
        // on" and an unset one as off with the off text.
        options.show = textValue("--show", value);
    });
    // Runs after the options' own callbacks, so the order on the command line does not matter:
    // --page-size 40 --serve 8080 is as good as the reverse. Tested inside the single callbacks,
    // these rules could refuse a line merely because --serve had not been handled yet.
    app.final_callback([&options] {
        const bool looks = options.pageLook.size || options.pageLook.color ||
                           options.pageLook.outline || options.pageLook.outlineColor ||
                           options.pageLook.align || options.pageLook.fit;
        if (looks && !options.serve) {
            throw tool::UsageError(
                "--page-* set the look of the page of --serve, which is not given");
        }
        // pageCss is no part of pageLook, so it needs its own test. With both kinds of option and
        // no --serve, the message about the look comes first.
        if (options.pageCss && !options.serve) {
            throw tool::UsageError("--page-css styles the page of --serve, which is not given");
        }
    });
}

// runListener hands this function itself to the program frame, so its signature has to stay one
// that tool::Command accepts.
std::string listenUsageText() {
    return USAGE;
}

}  // namespace chatterwick::listen

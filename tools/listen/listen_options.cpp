// The command line of chatterwick-listen: a handful of options, each a flag
// or an option with one value (--name VALUE or --name=VALUE).

#include "tools/listen/listen_options.h"

#include <charconv>
#include <string_view>

#include "tools/common/utf8.h"

namespace chatterwick::listen {
namespace {

// Kept by hand beside OPTION_NAMES and apply: a new option needs an entry in all three, and a
// changed default or limit must be changed here too.
constexpr const char* USAGE = R"(Usage: chatterwick-listen [OPTIONS]

Plays the messenger's part for Chatterwick: opens a hidden window of the
messenger's class, which the plug-in finds and sends its status messages to,
and shows each message's text as it arrives: in this console, in a file that
streaming software reads, or as JSON for a script. Several listeners, or a
listener and a messenger, may run at once: each gets every message.

Options:
  --class NAME       the window class to open (default: MsnMsgrUIManager)
  --format TEMPLATE  show TEMPLATE in place of the message's own format: {0},
                     {1}, ... stand for the message's values (Chatterwick
                     sends one: the ghosts' talk texts, joined by ", ")
  --json             one JSON object per line for each message, with "on",
                     "text", "sender", "category", "format" and "values"
  --file PATH        after each message PATH holds its text and nothing else
                     (replaced whole, never half written)
  --off-text TEXT    what PATH holds after a switched-off message (default:
                     nothing)
  --encoding ENC     the encoding of PATH: utf-8 (the default, without a byte
                     order mark) or utf-16 (little-endian, after a byte order
                     mark)
  --count N          end after N status messages (for scripts and tests)
  --version          print the program's version and exit
  -h, --help         show this text and exit

Each message is one line on standard output: "on: TEXT" while the plug-in
runs, "off: TEXT" when it has ended; with --json a JSON object. A message
that is not a status message, or not a well-formed one, is reported on
standard error and the listener goes on. It runs until Ctrl-C, Ctrl-Break,
the console's closing or WM_CLOSE (or the count is reached); PATH keeps the
last text.

Exit status: 0 when it ended as asked; 1 when its window cannot be made;
2 for a command-line error.
)";

// Decides whether the parser may consume the following argument as the option's value.
enum class Takes { nothing, value };

struct OptionName {
    std::string_view name;
    Takes takes;
};

// What is not listed here is refused before apply sees it. A name listed without a branch in apply
// would be accepted and have no effect.
constexpr OptionName OPTION_NAMES[] = {
    {"--help", Takes::nothing}, {"-h", Takes::nothing},       {"--version", Takes::nothing},
    {"--json", Takes::nothing}, {"--class", Takes::value},    {"--format", Takes::value},
    {"--file", Takes::value},   {"--off-text", Takes::value}, {"--encoding", Takes::value},
    {"--count", Takes::value},
};

// The error for one option and its value; empty when they are understood.
std::string apply(ListenOptions& options, std::string_view name, const std::string& value) {
    // The flags return before the decoding below, as the parser hands them an empty value.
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
    // Decoded once for the options that take a value, so malformed UTF-8 is refused with the same
    // message for each.
    const auto text = tool::decodeUtf8(value);
    if (!text) {
        return std::string(name) + " needs UTF-8 text";
    }
    if (name == "--class") {
        // The size is in UTF-16 units, so a character beyond U+FFFF counts as two.
        if (text->empty() || text->size() > 255) {
            return "--class needs a class name of 1 to 255 characters";
        }
        options.windowClass = *text;
    } else if (name == "--format") {
        // Taken as it stands: placeholders are not checked here, and an empty template is no
        // error.
        options.format = *text;
    } else if (name == "--file") {
        if (text->empty()) {
            return "--file needs a path";
        }
        // Built from UTF-16 because on Windows a path made from a narrow string is read in the
        // system's code page, not as UTF-8.
        options.file = std::filesystem::path(*text);
    } else if (name == "--off-text") {
        options.offText = *text;
    } else if (name == "--encoding") {
        if (value != "utf-8" && value != "utf-16") {
            return "--encoding takes utf-8 or utf-16";
        }
        // Other names were turned away above, so whatever is not utf-8 here is utf-16.
        options.encoding = value == "utf-8" ? FileEncoding::utf8 : FileEncoding::utf16;
    } else if (name == "--count") {
        std::uint64_t count = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
        // from_chars reports a number too large for 64 bits as an error and accepts no sign or
        // leading space. The end test refuses trailing characters: "12x" stops at the x.
        if (error != std::errc() || end != value.data() + value.size() || count == 0) {
            return "--count needs a whole number of at least 1";
        }
        options.count = count;
    }
    return {};
}

}  // namespace

// Works from left to right and stops at the first error, so the options may then be half filled:
// look at error before using them. An empty error means success. A repeated option overwrites its
// earlier value, and --help does not end the parsing, so a mistake after it is still reported. The
// arguments must not include the program's name, as the loop starts at index 0.
ParsedListenOptions parseListenOptions(const std::vector<std::string>& arguments) {
    ParsedListenOptions parsed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Only the first equals sign separates: "--format=a=b" gives the name --format and the
        // value "a=b". Without one, find returns npos and substr takes the whole argument.
        const std::size_t equals = argument.find('=');
        const std::string_view name = std::string_view(argument).substr(0, equals);
        const OptionName* known = nullptr;
        for (const OptionName& option : OPTION_NAMES) {
            // Names must match exactly; abbreviations are not recognised.
            known = option.name == name ? &option : known;
        }
        if (known == nullptr) {
            // There are no positional arguments, so a word without a dash is an error as well and
            // only the wording differs.
            parsed.error = argument.starts_with("-")
                               ? "unknown option " + std::string(name) + " (see --help)"
                               : "unexpected argument " + argument + " (see --help)";
            return parsed;
        }
        std::string value;
        if (known->takes == Takes::value) {
            if (equals != std::string::npos) {
                // May be empty: "--off-text=" is a valid way to give an empty text, and apply
                // decides which options refuse that.
                value = argument.substr(equals + 1);
            } else if (i + 1 < arguments.size()) {
                // Takes the next argument whatever it looks like, and the increment keeps the loop
                // from reading it as an option: "--off-text --json" sets the text to "--json".
                value = arguments[++i];
            } else {
                parsed.error = std::string(name) + " needs a value";
                return parsed;
            }
        } else if (equals != std::string::npos) {
            // "--json=1" is refused rather than having its value dropped.
            parsed.error = std::string(name) + " takes no value";
            return parsed;
        }
        parsed.error = apply(parsed.options, name, value);
        if (!parsed.error.empty()) {
            return parsed;
        }
    }
    return parsed;
}

std::string listenUsageText() {
    return USAGE;
}

}  // namespace chatterwick::listen

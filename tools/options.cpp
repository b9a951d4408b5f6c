#include "tools/options.h"

#include "tools/utf8.h"

namespace chatterwick::tool {
namespace {

constexpr const char* USAGE = R"(Usage: chatterwick-host [OPTIONS] [SESSION]

Plays the host of a PLUGIN/2.0 plug-in: loads the plug-in library, drives it
through its exports load, request and unload exactly as the host does, and
shows every answer and every status message the plug-in sends to the
messenger's windows, which this program opens itself.

SESSION is a session file, or - for standard input (a prompt when that is a
terminal). Without SESSION the built-in demo runs.

Options:
  --plugin PATH     the plug-in library to load (default: the Chatterwick
                    library built beside this program)
  --window CLASS    open a messenger window of class CLASS before the session;
                    may be given several times and replaces the default
                    window of class MsnMsgrUIManager
  --no-window       open no messenger window before the session
  --no-unload       at the end, release a plug-in that is still loaded without
                    calling unload, so that it ends through process detach
  --json            one JSON object per line for each step and each messenger
                    message, for scripts
  --color WHEN      colour the readable report: auto (on a terminal, the
                    default), always or never
  --demo            print the built-in demo session and exit
  -h, --help        show this text and exit

Session format (UTF-8, one command a line):
  # text            a comment (blank lines are ignored too)
  open CLASS        open a messenger window of that class
  close CLASS       close the earliest opened window of that class
  load [DIRECTORY]  call load with a fixed block holding DIRECTORY (taken as
                    written, in the OEM code page); a null block without one
  request [METHOD]  start a request; its lines follow, up to a line "end"
  raw               start a raw request, sent exactly as written, up to "end"
  unload            call unload
  detach            release the library without unload; a later step loads
                    it again

In a request every line is sent as written, with CR LF after it and an empty
line closing the block. When the first line does not contain " PLUGIN/2.0",
the line "METHOD PLUGIN/2.0" (GET by default) is put before it. The block is
encoded in the charset that its Charset header names (Shift_JIS, ISO-2022-JP,
EUC-JP or UTF-8; Shift_JIS when there is none). In a raw request nothing is
added: the lines are joined with nothing between them.
Escapes in request lines:
  \\  backslash   \r  CR   \n  LF   \t  TAB
  \xHH    the byte HH, sent as it is (\x01 separates items in a reference)
  \uHHHH  the character U+HHHH, encoded like the text around it

Example:
  load C:\host\plugin\chatterwick\
  request NOTIFY
  ID: OnGhostBoot
  Charset: UTF-8
  Reference0: 0\x011
  Reference1: Emily
  Reference2: shell
  Reference3: emily
  Reference4: default
  end
  unload

At the end of the session a plug-in still loaded is unloaded (see --no-unload).

Exit status: 0 when every step was played; 1 when the plug-in cannot be
loaded, lacks an export or returns no response block; 2 for a command-line or
session error (reported as FILE:LINE: message).
)";

bool takesValue(const std::string& option) {
    return option == "--plugin" || option == "--window" || option == "--color";
}

std::string applyOption(const std::string& option, const std::string& value, Options& options,
                        bool& windowsGiven) {
    if (option == "--plugin") {
        options.pluginPath = value;
    } else if (option == "--window") {
        const auto windowClass = decodeUtf8(value);
        if (!windowClass || windowClass->empty() || windowClass->size() > 255) {
            return "--window needs a class name of 1 to 255 characters";
        }
        if (!windowsGiven) {
            options.windowClasses.clear();
            windowsGiven = true;
        }
        options.windowClasses.push_back(*windowClass);
    } else if (value == "auto" || value == "always" || value == "never") {
        options.colour = value == "auto"     ? ColourChoice::Auto
                         : value == "always" ? ColourChoice::Always
                                             : ColourChoice::Never;
    } else {
        return "--color takes auto, always or never";
    }
    return {};
}

}  // namespace

ParsedOptions parseOptions(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    Options& options = parsed.options;
    bool windowsGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        std::string value;
        const std::size_t equals = argument.find('=');
        const bool inlineValue = argument.starts_with("--") && equals != std::string::npos;
        if (inlineValue) {
            value = argument.substr(equals + 1);
            argument.resize(equals);
        }
        if (takesValue(argument)) {
            if (!inlineValue) {
                if (i + 1 >= arguments.size()) {
                    return {options, argument + " needs a value"};
                }
                value = arguments[++i];
            }
            if (std::string error = applyOption(argument, value, options, windowsGiven);
                !error.empty()) {
                return {options, error};
            }
        } else if (inlineValue) {
            return {options, argument + " takes no value"};
        } else if (argument == "-h" || argument == "--help") {
            options.help = true;
        } else if (argument == "--json") {
            options.json = true;
        } else if (argument == "--no-window") {
            options.windowClasses.clear();
            windowsGiven = true;
        } else if (argument == "--no-unload") {
            options.unloadAtEnd = false;
        } else if (argument == "--demo") {
            options.printDemo = true;
        } else if (argument.starts_with("-") && argument != "-") {
            return {options, "unknown option " + argument + " (see --help)"};
        } else if (options.session) {
            return {options, "only one session may be given"};
        } else {
            options.session = argument;
        }
    }
    return parsed;
}

std::string usageText() {
    return USAGE;
}

}  // namespace chatterwick::tool

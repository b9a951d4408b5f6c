// The frame of both programs' command lines, on CLI11.

#include "tools/common/program_frame.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>
#include <optional>

#include "tools/common/utf8.h"

namespace chatterwick::tool {
namespace {

// What every command's line takes alike: -h/--help, the last of an option
// given twice, and a path that begins with / as a path on every system, never
// an option. What no option takes is kept, for the frame's own words.
void frame(CLI::App& app, bool& help) {
    app.allow_windows_style_options(false);
    app.allow_extras();
    app.set_help_flag();
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_flag("-h,--help", help);
}

const CLI::Option* optionNamed(const CLI::App& app, const std::string& name) {
    if (const CLI::Option* option = app.get_option_no_throw(name)) {
        return option;
    }
    for (const CLI::App* subcommand : app.get_subcommands({})) {
        if (const CLI::Option* option = optionNamed(*subcommand, name)) {
            return option;
        }
    }
    return nullptr;
}

bool isFlag(const CLI::Option* option) {
    return option != nullptr && option->get_expected_max() == 0;
}

// "--name=VALUE" as the frame takes it: "--name=" gives the option an empty
// value, as "--name ''" does (CLI11 would take the next argument for it),
// and a flag takes no value (CLI11 would read one as true or false). After
// "--" every argument is taken as it is.
std::vector<std::string> withValuesSplit(const CLI::App& app,
                                         const std::vector<std::string>& arguments) {
    std::vector<std::string> split;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        optionsEnded = optionsEnded || argument == "--";
        if (optionsEnded || !argument.starts_with("--") || equals == std::string::npos ||
            name.size() < 3) {
            split.push_back(argument);
        } else if (isFlag(optionNamed(app, name))) {
            throw UsageError(name + " takes no value");
        } else if (equals + 1 == argument.size()) {
            split.insert(split.end(), {name, ""});
        } else {
            split.push_back(argument);
        }
    }
    return split;
}

// CLI11's errors in the programs' own words.
std::string usageErrorText(const CLI::Error& error, const CLI::App& app) {
    const std::string text = error.what();
    // "--name: 1 required TEXT missing"
    if (error.get_name() == "ArgumentMismatch") {
        const std::string name = text.substr(0, text.find_first_of(": "));
        if (optionNamed(app, name) != nullptr) {
            return name + " needs a value";
        }
    }
    return text;
}

// The first argument that no option of the command took; empty when none is
// left over.
std::string leftOverError(const CLI::App& app, const Command& command) {
    for (const std::string& argument : app.remaining()) {
        if (argument.starts_with("-") && argument != "-") {
            const std::size_t value =
                argument.starts_with("--") ? argument.find('=') : std::string::npos;
            return "unknown option " + argument.substr(0, value) + " (see --help)";
        }
        return command.positional != nullptr
                   ? std::string("only one ") + command.positional + " may be given"
                   : "unexpected argument " + argument + " (see --help)";
    }
    return {};
}

int usageError(const Program& program, const std::vector<std::string>& arguments,
               const std::string& message, const ToolIo& io) {
    io.err << program.name << ": "
           << (program.usageWords != nullptr ? program.usageWords(arguments, message) : message)
           << '\n';
    return EXIT_USAGE;
}

int readAndRun(const Program& program, std::span<const Command> commands,
               const std::vector<std::string>& arguments, const ToolIo& io) {
    CLI::App app(program.name, program.name);
    const auto helps = std::make_unique<bool[]>(commands.size());
    bool version = false;
    frame(app, helps[0]);
    app.add_flag("--version", version);
    commands.front().declare(app);
    std::vector<CLI::App*> apps{&app};
    for (const Command& command : commands.subspan(1)) {
        CLI::App* const subcommand = app.add_subcommand(command.word);
        frame(*subcommand, helps[apps.size()]);
        command.declare(*subcommand);
        apps.push_back(subcommand);
    }
    try {
        // CLI11 reads the arguments from the back of the vector it is given,
        // taking each off as it goes: the first argument stands last.
        std::vector<std::string> reversed = withValuesSplit(app, arguments);
        std::reverse(reversed.begin(), reversed.end());
        app.parse(reversed);
    } catch (const CLI::Error& error) {
        return usageError(program, arguments, usageErrorText(error, app), io);
    }
    std::size_t chosen = 0;
    for (std::size_t index = 1; index < apps.size(); ++index) {
        chosen = apps[index]->parsed() ? index : chosen;
    }
    for (const std::size_t index : {std::size_t{0}, chosen}) {
        if (const std::string error = leftOverError(*apps[index], commands[index]);
            !error.empty()) {
            return usageError(program, arguments, error, io);
        }
    }
    if (helps[0] || helps[chosen]) {
        io.out << commands[chosen].usage();
        return 0;
    }
    if (version) {
        io.out << program.name << ' ' << program.version << '\n';
        return 0;
    }
    return commands[chosen].run(io);
}

}  // namespace

int runProgram(const Program& program, std::span<const Command> commands,
               const std::vector<std::string>& arguments, const ToolIo& io) {
    try {
        return readAndRun(program, commands, arguments, io);
    } catch (const UsageError& error) {
        return usageError(program, arguments, error.what(), io);
    } catch (const std::exception& failure) {
        io.err << program.name << ": " << failure.what() << '\n';
        return EXIT_FAILED;
    }
}

std::u16string textValue(std::string_view option, const std::string& value) {
    std::optional<std::u16string> text = decodeUtf8(value);
    if (!text) {
        throw UsageError(std::string(option) + " needs UTF-8 text");
    }
    return std::move(*text);
}

std::u16string pathValue(std::string_view option, const std::string& value) {
    std::u16string path = textValue(option, value);
    if (path.empty()) {
        throw UsageError(std::string(option) + " needs a path");
    }
    return path;
}

std::u16string windowClassValue(std::string_view option, const std::string& value) {
    std::u16string name = textValue(option, value);
    if (name.empty() || name.size() > 255) {
        throw UsageError(std::string(option) + " needs a class name of 1 to 255 characters");
    }
    return name;
}

std::uint64_t numberValue(std::string_view option, const std::string& value, std::uint64_t least,
                          std::uint64_t most) {
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error == std::errc() && end == value.data() + value.size() && number >= least &&
        number <= most) {
        return number;
    }
    const std::string range = most == std::numeric_limits<std::uint64_t>::max()
                                  ? (least == 0 ? "" : " of at least " + std::to_string(least))
                                  : " of " + std::to_string(least) + " to " + std::to_string(most);
    throw UsageError(std::string(option) + " needs a whole number" + range);
}

}  // namespace chatterwick::tool

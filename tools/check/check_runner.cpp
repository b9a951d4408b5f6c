// The validator's parent and child: the parent picks the checks, starts one
// child per check and turns what each told (or how it ended) into a verdict
// line; the child runs its one check and tells each step before it is taken.

#include "tools/check/check_runner.h"

#include <algorithm>
#include <iterator>
#include <sstream>

#include "hostkit/plugin_library.h"
#include "tools/check/battery.h"
#include "tools/check/child_process.h"
#include "tools/common/json_text.h"

namespace chatterwick::tool {
namespace {

constexpr std::string_view STEP_MARK = "@check step ";
constexpr std::string_view RESULT_MARK = "@check result ";

std::string_view nameOfVerdict(Verdict verdict) {
    switch (verdict) {
        case Verdict::pass:
            return "pass";
        case Verdict::fail:
            return "fail";
        case Verdict::skip:
            break;
    }
    return "skip";
}

std::string oneLine(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return text;
}

// ---- the child -------------------------------------------------------------

int runOneCheck(const Check& check, const CheckOptions& options, const ToolIo& io) {
    endQuietlyOnCrash();
    PluginUnderCheck plugin(hostkit::pluginPathAsGiven(options.pluginPath),
                            [&io](const std::string& step) {
                                io.out << STEP_MARK << step << '\n' << std::flush;
                            });
    const CheckResult result = runCheckHere(check, plugin, options);
    io.out << RESULT_MARK << nameOfVerdict(result.verdict) << ' ' << oneLine(result.detail) << '\n'
           << std::flush;
    endChild();
}

// ---- the parent ------------------------------------------------------------

std::vector<std::string> linesOf(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream stream(output);
    for (std::string line; std::getline(stream, line);) {
        if (line.ends_with('\r')) {
            line.pop_back();
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

CheckResult resultOfChild(const ChildOutcome& child, const CheckOptions& options) {
    std::string lastStep;
    for (const std::string& line : linesOf(child.output)) {
        if (line.starts_with(STEP_MARK)) {
            lastStep = line.substr(STEP_MARK.size());
        } else if (line.starts_with(RESULT_MARK)) {
            const std::string told = line.substr(RESULT_MARK.size());
            const std::string verdict = told.substr(0, told.find(' '));
            const std::string detail = told.size() > 5 ? told.substr(5) : "";
            return {verdict == "pass"   ? Verdict::pass
                    : verdict == "skip" ? Verdict::skip
                                        : Verdict::fail,
                    detail};
        }
    }
    const std::string where =
        lastStep.empty() ? "while the library was loaded, before its first call" : "in " + lastStep;
    if (child.timedOut) {
        return {Verdict::fail,
                "no answer within " + std::to_string(options.timeoutMs) + " ms " + where};
    }
    return {Verdict::fail,
            "crashed (" + (child.ending.empty() ? "no verdict" : child.ending) + ") " + where};
}

CheckResult runInChild(const Check& check, const CheckOptions& options) {
    std::vector<std::string> arguments = {"check", "--run-one", std::string(check.name), "--seed",
                                          std::to_string(options.seed)};
    std::ranges::copy(options.forChild(), std::back_inserter(arguments));
    arguments.push_back(options.pluginPath);
    const ChildOutcome child = runThisProgram(arguments, options.timeoutMs);
    CheckResult result = resultOfChild(child, options);
    if (result.verdict == Verdict::fail && check.name == "random-session" &&
        result.detail.find("seed ") == std::string::npos) {
        result.detail = "seed " + std::to_string(options.seed) + ": " + result.detail;
    }
    return result;
}

bool listed(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::vector<const Check*> chosenChecks(const CheckOptions& options, CheckLevel level) {
    std::vector<const Check*> chosen;
    for (const Check& check : battery()) {
        const bool wanted = options.include.empty()
                                ? check.level <= level && appliesTo(check, options)
                                : listed(options.include, check.name);
        if (wanted && !listed(options.exclude, check.name)) {
            chosen.push_back(&check);
        }
    }
    return chosen;
}

void listChecks(const ToolIo& io) {
    for (const Check& check : battery()) {
        std::string name(check.name);
        name.resize(std::max<std::size_t>(name.size() + 1, 30), ' ');
        std::string level(nameOfLevel(check.level));
        level.resize(10, ' ');
        io.out << name << level << check.description << '\n';
    }
}

struct Tally {
    int passed = 0;
    int failed = 0;
    int skipped = 0;
};

void report(const Check& check, const CheckResult& result, bool json, const ToolIo& io) {
    if (json) {
        io.out << jsonLine({{"check", check.name},
                            {"result", nameOfVerdict(result.verdict)},
                            {"detail", result.detail}})
               << '\n'
               << std::flush;
        return;
    }
    io.out << check.name << ": " << nameOfVerdict(result.verdict);
    if (!result.detail.empty()) {
        io.out << (result.verdict == Verdict::pass ? " (" : ": ") << result.detail
               << (result.verdict == Verdict::pass ? ")" : "");
    }
    io.out << '\n' << std::flush;
}

void summarise(const Tally& tally, bool json, const ToolIo& io) {
    if (json) {
        io.out << jsonLine({{"summary",
                             {{"passed", tally.passed},
                              {"failed", tally.failed},
                              {"skipped", tally.skipped}}}})
               << '\n';
        return;
    }
    io.out << tally.passed << " passed, " << tally.failed << " failed, " << tally.skipped
           << " skipped\n";
}

std::string unknownName(const CheckOptions& options) {
    for (const auto* names : {&options.include, &options.exclude}) {
        for (const std::string& name : *names) {
            if (checkNamed(name) == nullptr) {
                return "no check is named " + name + " (see check --list)";
            }
        }
    }
    return {};
}

}  // namespace

int runChecks(const CheckOptions& options, const ToolIo& io) {
    if (options.list) {
        listChecks(io);
        return 0;
    }
    if (options.childCheck) {
        const Check* const check = checkNamed(*options.childCheck);
        return check != nullptr ? runOneCheck(*check, options, io) : EXIT_USAGE;
    }
    if (const std::string error = unknownName(options); !error.empty()) {
        io.err << "chatterwick-host check: " << error << '\n';
        return EXIT_USAGE;
    }
    // The command line refused any other level name.
    const CheckLevel level = levelNamed(options.level).value_or(CheckLevel::standard);
    Tally tally;
    for (const Check* check : chosenChecks(options, level)) {
        const CheckResult result = runInChild(*check, options);
        report(*check, result, options.json, io);
        (result.verdict == Verdict::pass   ? tally.passed
         : result.verdict == Verdict::fail ? tally.failed
                                           : tally.skipped)++;
    }
    summarise(tally, options.json, io);
    return tally.failed > 0 ? EXIT_FAILED : 0;
}

}  // namespace chatterwick::tool

#pragma once
// The checks the validator runs against a plug-in: each with a name, a level,
// a one-line description and the steps it plays in its child process.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/check/plugin_under_check.h"

namespace chatterwick::tool {

enum class CheckLevel { basic, standard, strict };

std::optional<CheckLevel> levelNamed(std::string_view name);
std::string_view nameOfLevel(CheckLevel level);

enum class Verdict { pass, fail, skip };

struct CheckResult {
    Verdict verdict = Verdict::pass;
    std::string detail;  // why it failed or was skipped; a note when it passed
};

struct Check {
    std::string_view name;
    CheckLevel level;
    std::string_view description;
    CheckResult (*run)(PluginUnderCheck& plugin, std::uint64_t seed);
    // Its requests are drawn from --seed, which a report of its crash names.
    bool drawsFromSeed = false;
};

const std::vector<Check>& battery();
const Check* checkNamed(std::string_view name);

// Runs the check against the library in this process: opens it, plays the
// check, and adds the first fault of the memory contract seen on the way.
CheckResult runCheckHere(const Check& check, PluginUnderCheck& plugin, std::uint64_t seed);

}  // namespace chatterwick::tool

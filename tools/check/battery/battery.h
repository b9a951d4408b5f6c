#pragma once
// The checks the validator runs against a plug-in: each with a name, a level,
// a one-line description and the steps it plays in its child process.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/charset.h"
#include "tools/check/report/finding.h"
#include "tools/check/watch/plugin_under_check.h"

namespace chatterwick::tool {

enum class CheckLevel { basic, standard, strict };

std::optional<CheckLevel> levelNamed(std::string_view name);
std::string_view nameOfLevel(CheckLevel level);

// What a check is given besides the plug-in: the seed of its random
// requests, the plug-in's own IDs and a session file of the simulator.
struct CheckInput {
    std::uint64_t seed = 1;
    std::vector<std::string> ids;
    std::string sessionFile;
    std::string sessionName;  // the file as the user named it, for reports
};

// A check that needs something of the command line runs in a level only
// when it was given.
enum class Needs { nothing, ids, session };

struct Check {
    std::string_view name;
    CheckLevel level;
    std::string_view description;
    CheckResult (*run)(PluginUnderCheck& plugin, const CheckInput& input);
    // Why its faults fail this level: the harm they do to a host.
    std::string_view reason;
    Needs needs = Needs::nothing;
    // Its requests are drawn from --seed, which a report of its crash names.
    bool drawsFromSeed = false;
    // The charset it asks in, which this system must convert.
    std::optional<CharsetIndex> charset = std::nullopt;
};

const std::vector<Check>& battery();
const Check* checkNamed(std::string_view name);
// The battery as --list shows it: each check with its level, what it does
// and why its faults fail the level.
void listBattery(std::ostream& out);
// Whether the level's run takes the check: it has what it needs.
bool appliesTo(const Check& check, const CheckInput& input);

// Why the check is not run with this input (no --id, no converter for its
// charset); empty when it is. A skipped check never opens the library, as a
// host opens it only to load it.
std::string whySkipped(const Check& check, const CheckInput& input);

// Runs the check against the library in this process: opens it, plays the
// check, and fails it on the first fault seen on the way (of the memory
// contract first, then of an answer's form, then, at strict, a note). A
// check of strict is judged at its own level whatever the run's.
CheckResult runCheckHere(const Check& check, PluginUnderCheck& plugin, const CheckInput& input,
                         CheckLevel level);

}  // namespace chatterwick::tool

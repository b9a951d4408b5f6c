#pragma once
// The report's own sentences around the kinds' words, in each language:
// the verdict's first line, the lines of a kind, the plug-in's own IDs, the
// files it wrote, the checks' reach and the count. "{}" in a sentence stands
// for what is filled in, in order.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tools/check/report/kinds.h"

namespace chatterwick::tool {

enum class Phrase : std::uint8_t {
    safe,                // "Safe to install: yes."
    safeWithNotes,       // {} notes
    unsafe,              // {} the worst kind's words
    failsACheck,         // the words when no kind is known
    faultLine,           // {} words, {} kind, {} checks, {} detail
    noteLine,            // the same for a note
    firstSeenIn,         // {} request
    triedFound,          // {} count, {} places, {} IDs
    triedGiven,          // {} count, {} IDs
    triedBoth,           // {} count, {} given, {} found, {} places, {} IDs
    foundCut,            // {} the bound
    notTried,            // its own requests were not tried
    wroteFiles,          // a note: it wrote files outside its folder
    wroteSystemFiles,    // a fault: into the system's folder
    unsafeSystemFiles,   // the first line for it
    leftTemporary,       // a note: it left files in its temporary folder
    hostCannotLoad,      // the first line for a 64-bit library
    theLibrary,          // {} path
    runsWithYourRights,  // the checks' reach
    notWalledOff,        // {} why
    windowsReach,        // why, on Windows
    count,               // {} passed, {} failed, {} skipped
};

std::string phrase(Phrase phrase, Language language,
                   std::initializer_list<std::string> filled = {});

// A usage error's message (the English words of the validator, its library
// reader and the command line's reader) in the language: each message of a
// known form in its words, what it names kept; another as it is.
std::string usageWords(const std::string& message, Language language);

// The language a run of the validator tells its verdict in: "ja" or "en",
// else the user's.
Language languageNamed(std::string_view name, bool userReadsJapanese);

}  // namespace chatterwick::tool

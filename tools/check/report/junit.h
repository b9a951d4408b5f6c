#pragma once
// The run as JUnit XML, the report that CI services read and show: one
// testsuite for the run, one testcase for each check. A check that failed has
// a failure (its kind as the type, what it saw as the message, the request
// in full as the text); one skipped has skipped (its reason); one that passed
// with a note tells it in system-out.

#include <string>
#include <string_view>
#include <vector>

#include "tools/check/report/verdict.h"

namespace chatterwick::tool {

// suite: the testsuite's name (the plug-in's file name without its extension).
std::string junitXml(const std::vector<CheckedResult>& results, std::string_view suite);

}  // namespace chatterwick::tool

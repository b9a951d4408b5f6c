#pragma once
// What the tools tell people of a fault in an answer or its block: the words
// for each kind the host-side kit reads, in one place.

#include <string>

#include "hostkit/answer_reader.h"
#include "hostkit/plugin_calls.h"

namespace chatterwick::tool {

std::string wordsFor(const hostkit::FaultFound& fault);
std::string wordsFor(const hostkit::RequestFailure& failure);

}  // namespace chatterwick::tool

#pragma once
// The talk text of each ghost key, for the whole process.

#include <map>
#include <string>

namespace chatterwick {

// Ordered by the UTF-16 units as unsigned numbers; std::u16string's own order.
using TalkTextTable = std::map<std::u16string, std::u16string>;

// Exists from static initialisation, before any export can run, until after
// the process-detach work.
TalkTextTable& talkTexts();

}  // namespace chatterwick

#include "messenger/talk_texts.h"

namespace chatterwick {

TalkTextTable& talkTexts() {
    static TalkTextTable table;
    return table;
}

namespace {

// Made while the library is being loaded, before any export can run. Whoever
// must still use the table when the process ends calls talkTexts() in its
// own constructor first, so that the table is destroyed after it.
[[maybe_unused]] const TalkTextTable& tableAtLoad = talkTexts();

}  // namespace

}  // namespace chatterwick

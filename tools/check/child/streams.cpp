/*
 * Takes a child's bytes in pieces of any size: an unfinished line waits in line_ for a later call,
 * while the output is kept as a sliding tail.
 */
#include "tools/check/child/streams.h"

namespace chatterwick::tool {

void ChannelLines::add(std::string_view bytes) {
    for (const char byte : bytes) {
        if (byte == '\n') {
            if (line_.ends_with('\r')) {
                line_.pop_back();
            }
            told_(line_);
            line_.clear();
        } else if (line_.size() < CHANNEL_LINE_LIMIT) {
            line_.push_back(byte);
        }
    }
}

void keepOutput(ChildOutcome& outcome, std::string_view bytes) {
    if (bytes.size() >= KEPT_OUTPUT) {
        // A piece of exactly KEPT_OUTPUT bytes cuts nothing if no output came before it; once set,
        // the flag stays set.
        outcome.outputCut =
            outcome.outputCut || bytes.size() > KEPT_OUTPUT || !outcome.output.empty();
        outcome.output.assign(bytes.substr(bytes.size() - KEPT_OUTPUT));
        return;
    }
    outcome.output.append(bytes);
    if (outcome.output.size() > KEPT_OUTPUT) {
        // Three bytes over the limit drop the three oldest.
        outcome.output.erase(0, outcome.output.size() - KEPT_OUTPUT);
        outcome.outputCut = true;
    }
}

}  // namespace chatterwick::tool

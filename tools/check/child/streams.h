#pragma once
// What the parent keeps of a child's two pipes, the same on both platforms:
// channel lines as they come, and the last bytes of the child's own output.

#include <functional>
#include <string>
#include <string_view>

#include "tools/check/child/process.h"

namespace chatterwick::tool {

// Splits the channel's bytes into lines; a line longer than the limit is cut
// there and the rest of it dropped.
class ChannelLines {
  public:
    explicit ChannelLines(const std::function<void(std::string_view)>& told) : told_(told) {}
    // A line counts once its end of line has come.
    void add(std::string_view bytes);

  private:
    const std::function<void(std::string_view)>& told_;
    std::string line_;
};

// Keeps the last KEPT_OUTPUT bytes of what the child wrote.
void keepOutput(ChildOutcome& outcome, std::string_view bytes);

}  // namespace chatterwick::tool

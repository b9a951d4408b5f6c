#pragma once
// chatterwick-listen behind main(): the messenger's window, its message loop
// and the output, with the streams passed in so that tests can run the
// listener in their own process.

#include <cstddef>
#include <string>
#include <vector>

#include "tools/common/tool_io.h"
#include "tools/listen/listen_options.h"

namespace chatterwick::listen {

// Messages waiting for the output, in bytes and in number: past either (a
// sender far faster than the output) further messages are dropped and
// counted. The number bounds what the queue's own records take, which empty
// messages would otherwise pile up without a byte of their own.
inline constexpr std::size_t MAX_WAITING_BYTES = std::size_t{64} << 20;
inline constexpr std::size_t MAX_WAITING_MESSAGES = std::size_t{1} << 16;

// The arguments after the program's name, in UTF-8; returns the exit status.
int runListener(const std::vector<std::string>& arguments, const tool::ToolIo& io);

// Listens with the options until it is told to end; returns the exit status.
int listen(const ListenOptions& options, const tool::ToolIo& io);

}  // namespace chatterwick::listen

#pragma once
// The host's side of the memory contract: every block handed to the plug-in
// is a fixed global block (which the plug-in frees), the request's count goes
// in and comes back out, and every block the plug-in returns is freed here.

#include <optional>
#include <string>

#include "hostkit/plugin_library.h"

namespace chatterwick::hostkit {

struct LoadAnswer {
    std::optional<BOOL> result;  // nullopt when the block could not be had
};

// load with a block of the bytes, or with a null block.
LoadAnswer callLoad(const PluginLibrary& library, const std::optional<std::string>& directory);

struct RequestAnswer {
    std::optional<std::string> response;  // the count's bytes of the returned block
    std::string error;                    // why there is none
    bool zeroAfterCount = false;          // the returned block has a zero at index count
};

RequestAnswer callRequest(const PluginLibrary& library, const std::string& block);

}  // namespace chatterwick::hostkit

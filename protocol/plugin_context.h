#pragma once
// The single plug-in object and the records it keeps.

#include <cstdint>
#include <exception>
#include <memory>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include "handler.h"

namespace chatterwick {

// Separates the items inside one reference value; also stands for each line
// break inside a reference value that a response carries.
inline constexpr char16_t LIST_SEPARATOR = u'\u0001';

// One running ghost, as the host last described it.
struct GhostEntry {
    std::vector<std::uint32_t> reference0Values;
    std::u16string displayText;
    std::u16string reference2Text;
    std::u16string ghostKey;
    std::u16string reference4Text;

    friend bool operator==(const GhostEntry&, const GhostEntry&) = default;
};

// One event waiting to be handed to the host.
struct PendingEvent {
    std::u16string eventName;
    std::vector<std::u16string> references;

    friend bool operator==(const PendingEvent&, const PendingEvent&) = default;
};

// Told of each failure that the pipeline turns into a status: what was thrown
// (a RequestRejected, std::bad_alloc, anything a handler threw) and the status
// answered for it (400 or 500). Whatever it throws in turn is dropped.
using FailureObserver =
    boost::function<void(const std::exception_ptr& thrown, std::int32_t status)>;

struct PluginContext {
    std::u16string pluginDirectory;
    std::u16string versionText;
    std::vector<std::pair<std::u16string, std::u16string>> installedPlugins;
    std::vector<std::u16string> ghostPaths;
    std::vector<std::u16string> balloonPaths;
    std::vector<std::u16string> headlinePaths;
    std::vector<std::u16string> pluginPaths;
    std::vector<GhostEntry> ghosts;  // boot order
    HandlerTable pluginHandlers;     // consulted second
    HandlerTable frameworkHandlers;  // consulted first
    std::queue<PendingEvent> pendingEvents;
    // None by default: a failure is answered and nothing else is done with it.
    FailureObserver failureObserver;
};

// The process-wide owner of the one PluginContext: null before the first
// load, after unload and after process detach. Only the host boundary sets or
// clears it; everything else reads it.
std::unique_ptr<PluginContext>& currentContext();

}  // namespace chatterwick

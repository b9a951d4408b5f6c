#pragma once
// Handlers: what a request ID runs. How a handler refuses its request is in
// status.h.

#include <functional>
#include <string>

#include <boost/function.hpp>
#include <boost/unordered_map.hpp>

#include "status.h"

namespace chatterwick {

struct PluginContext;
struct Request;
struct Response;

// What a request ID runs: a function or any other callable; may be empty.
using Handler = boost::function<void(PluginContext&, Request&, Response&)>;

// Request ID (exact, case-sensitive) to its handler; registering inserts or
// replaces.
using HandlerTable = boost::unordered_map<std::u16string, Handler, std::hash<std::u16string>>;

}  // namespace chatterwick

#pragma once
// Handlers: what a request ID runs. How a handler refuses its request is in
// status.h.

#include <cstring>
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

// Request IDs compared unit for unit (exact, case-sensitive) as one block of
// memory, where std::u16string's own comparison goes unit by unit.
struct SameRequestId {
    bool operator()(const std::u16string& left, const std::u16string& right) const noexcept {
        return left.size() == right.size() &&
               std::memcmp(left.data(), right.data(), left.size() * sizeof(char16_t)) == 0;
    }
};

// Request ID (exact, case-sensitive) to its handler; registering inserts or
// replaces. The standard library's hash reads the ID eight bytes at a time.
using HandlerTable =
    boost::unordered_map<std::u16string, Handler, std::hash<std::u16string>, SameRequestId>;

}  // namespace chatterwick

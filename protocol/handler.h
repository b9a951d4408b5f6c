#pragma once
// Handlers: what a request ID runs, and how a handler refuses its request.

#include <stdexcept>
#include <string>

#include <boost/function.hpp>
#include <boost/unordered_map.hpp>

namespace chatterwick {

struct PluginContext;
struct Request;
struct Response;

// A plain function run for a request ID; may be empty.
using Handler = boost::function<void(PluginContext&, Request&, Response&)>;

// Request ID (exact, case-sensitive) to its handler; registering inserts or replaces.
using HandlerTable = boost::unordered_map<std::u16string, Handler>;

// Thrown by a handler whose request cannot be honoured as sent. The pipeline
// answers it with 400 "Bad Request" and runs no further handler, so the
// handler must throw before it changes anything.
class RequestRejected : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace chatterwick

#pragma once
// One request block in, one response block out.

#include <string>

namespace chatterwick {

// Detects the block's charset, decodes, parses and vets the request,
// dispatches it to the handlers of currentContext() and returns the response
// in the request's charset. Never lets a handler's failure escape: a refused
// request is answered 400, any other failure 500, and a request that arrives
// while no PluginContext exists 503. Throws std::bad_alloc only when not even
// that answer can be built. The bytes are let go once decoded, so that a large
// request's copy is not held while it is parsed and handled.
std::string processRequest(std::string requestBytes);

}  // namespace chatterwick

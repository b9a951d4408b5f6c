#pragma once
// One request block in, one response block out.

#include <cstddef>
#include <string>
#include <string_view>

namespace chatterwick {

// The two ends of one request as the pipeline meets them: the bytes that came
// in, and the room that the answer's bytes go to.
class RequestExchange {
  public:
    // The request's bytes, valid until they are released.
    virtual std::string_view requestBytes() const = 0;
    // The pipeline is done with the request's bytes (decoded, or not to be
    // read): their storage may go. Called at least once before the answer's
    // room is asked for.
    virtual void releaseRequestBytes() noexcept = 0;
    // Room for the answer's `size` bytes, asked for once the answer is
    // complete; null when none can be had (the answer is then lost). May
    // throw std::bad_alloc, and may then be asked again for another answer.
    virtual char* answerRoom(std::size_t size) = 0;
    // How many bytes of the room the answer took (at most what was asked).
    virtual void answerWritten(std::size_t size) noexcept = 0;

  protected:
    RequestExchange() = default;
    RequestExchange(const RequestExchange&) = default;
    RequestExchange& operator=(const RequestExchange&) = default;
    ~RequestExchange() = default;
};

// Detects the block's charset, decodes, parses and vets the request,
// dispatches it to the handlers of currentContext() and writes the response in
// the request's charset into the exchange's room. Never lets a handler's
// failure escape: a refused request is answered 400, any other failure 500,
// and a request that arrives while no PluginContext exists 503. Throws
// std::bad_alloc only when not even that answer can be built. The request's
// bytes are released once decoded, so that a large request's bytes are not
// held while it is parsed and handled.
void processRequest(RequestExchange& exchange);

// The same for bytes that the caller hands over, with the answer's bytes as
// the result.
std::string processRequest(std::string requestBytes);

}  // namespace chatterwick

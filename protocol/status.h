#pragma once
// PLUGIN/2.0 status codes, their reason phrases, and the three ways in which
// a request is refused.
//
// A request is refused
//  - by the method check: a method other than exactly "GET" or "NOTIFY" is
//    answered STATUS_BAD_REQUEST, and no handler runs;
//  - by a handler's status: a handler that cannot serve the request sets a
//    refusing status (such as STATUS_BAD_REQUEST) and changes nothing else;
//    a handler that runs after it may still set another;
//  - by a handler's rejection: a handler that finds the request unfit throws
//    RequestRejected before it changes anything; the answer is
//    STATUS_BAD_REQUEST with nothing but the status, and no further handler
//    runs.
// So a handler checks and converts everything first, and changes the plug-in
// object only once nothing can fail any more. Beyond these, a request that
// does not parse is answered STATUS_INTERNAL_SERVER_ERROR, as is a handler
// that fails in any other way, and a request that arrives while no plug-in is
// loaded STATUS_SERVICE_UNAVAILABLE.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace chatterwick {

inline constexpr std::int32_t STATUS_OK = 200;          // the answer carries content
inline constexpr std::int32_t STATUS_NO_CONTENT = 204;  // done, with nothing to carry
inline constexpr std::int32_t STATUS_BAD_REQUEST = 400;
inline constexpr std::int32_t STATUS_INTERNAL_SERVER_ERROR = 500;
inline constexpr std::int32_t STATUS_SERVICE_UNAVAILABLE = 503;

// The reason phrase of a status code; "Unknown Error" for codes outside the table.
std::u16string_view statusText(std::int32_t status);

// The reason phrase of a code in the table; none for any other code.
std::optional<std::u16string_view> knownReasonPhrase(std::int32_t status);

// Thrown by a handler whose request cannot be honoured as sent (see above).
class RequestRejected : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace chatterwick

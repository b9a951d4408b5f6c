// The reason phrase of each PLUGIN/2.0 status code.

#include "protocol/status.h"

#include <array>

namespace chatterwick {
namespace {

struct StatusPhrase {
    std::int32_t code;
    std::u16string_view phrase;
};

// The size must match the number of entries: a larger one would add zeroed entries, making code 0
// known with an empty phrase, and a smaller one does not compile.
constexpr std::array<StatusPhrase, 21> STATUS_PHRASES = {{
    {STATUS_OK, u"OK"},
    {STATUS_NO_CONTENT, u"No Content"},
    {210, u"Break"},
    {300, u"Communicate"},
    {311, u"Not Enough"},
    {312, u"Advice"},
    {STATUS_BAD_REQUEST, u"Bad Request"},
    {401, u"Unauthorized"},
    {403, u"Forbidden"},
    {404, u"Not Found"},
    {405, u"Method Not Allowed"},
    {406, u"Not Acceptable"},
    {408, u"Request Timeout"},
    {409, u"Conflict"},
    {420, u"Refuse"},
    {STATUS_INTERNAL_SERVER_ERROR, u"Internal Server Error"},
    {501, u"Not Implemented"},
    {STATUS_SERVICE_UNAVAILABLE, u"Service Unavailable"},
    {510, u"Not Local IP"},
    {511, u"In Black List"},
    {512, u"Invisible"},
}};

}  // namespace

// Scans from the front, so the order of the table does not matter while each code stands there
// once. The phrases view string literals and stay valid for good.
std::optional<std::u16string_view> knownReasonPhrase(std::int32_t status) {
    for (const auto& [code, phrase] : STATUS_PHRASES) {
        if (code == status) {
            return phrase;
        }
    }
    return std::nullopt;
}

// Gives the status line a phrase for every code: 404 yields "Not Found", 299 the fallback.
std::u16string_view statusText(std::int32_t status) {
    return knownReasonPhrase(status).value_or(u"Unknown Error");
}

}  // namespace chatterwick

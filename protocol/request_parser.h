#pragma once
// Reads the decoded text of a PLUGIN/2.0 request into a Request.

#include <memory_resource>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/request.h"

namespace chatterwick {

// The highest reference number the parser stores. Higher numbers are ignored,
// so that no request can make the reference list larger than this many
// entries beyond the headers it actually carries.
inline constexpr long MAX_REFERENCE_NUMBER = 65535;

// A request's parts as they lie in its decoded text, which must outlive them:
// what parseRequest copies into a Request, read first so that a request no
// handler takes is answered without copying any of it.
struct RequestText {
    explicit RequestText(std::pmr::memory_resource& room)
        : references(&room), extraHeaders(&room) {}

    std::u16string_view method;
    std::u16string_view sender;
    std::u16string_view id;
    std::pmr::vector<std::u16string_view> references;  // as Request::references
    std::pmr::vector<std::pair<std::u16string_view, std::u16string_view>> extraHeaders;
};

// Finds the parts in the text and returns true; returns false when the first
// line does not name " PLUGIN/2.0" (the parts are then unspecified).
bool readRequestText(std::u16string_view text, RequestText& parts);

// Copies the parts into the request, its charset left as it is; on
// std::bad_alloc the request is unchanged.
void fillRequest(const RequestText& parts, Request& request);

// Fills the request's method, sender, id, references and further header
// lines from the text and returns true; returns false, changing nothing, when
// the first line does not name " PLUGIN/2.0".
bool parseRequest(std::u16string_view text, Request& request);

}  // namespace chatterwick

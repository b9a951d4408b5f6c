#pragma once
// The fields of a status message:
// name \0 category \0 flag \0 format \0 items \0\0, where \0 is the two
// characters backslash and zero, the flag "1" (on) or "0" (off), and the
// items joined by ", ".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chatterwick::hostkit {

struct StatusFields {
    std::u16string plugin;
    std::u16string category;
    bool on = false;
    std::u16string format;
    std::u16string itemsText;
    // Cut at ", "; an empty items text gives no items (no ghost and one ghost
    // with an empty item look the same).
    std::vector<std::u16string> items;
};

// Units from the message's bytes: an odd last byte is dropped, and so is the
// terminating U+0000.
std::u16string messageText(const unsigned char* bytes, std::size_t byteCount);

// nullopt when the text does not have the status message's form.
std::optional<StatusFields> readStatusFields(std::u16string_view text);

}  // namespace chatterwick::hostkit

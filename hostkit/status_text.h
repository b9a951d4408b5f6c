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
    // The items text cut at \0, as a messenger reads the texts that the
    // format's {0}, {1}, ... stand for: at least one, the first empty when
    // the items text is.
    std::vector<std::u16string> values;
};

// How closely a text must keep the form.
enum class StatusForm {
    exact,  // closed by \0\0, as the plug-in sends it
    open,   // closed by \0\0, by \0 or by nothing: any sender's message, read as far as it goes
};

// Units from the message's bytes: an odd last byte is dropped, and so is the
// terminating U+0000.
std::u16string messageText(const unsigned char* bytes, std::size_t byteCount);

// nullopt when the text does not have the status message's form: four
// fields, the flag "1" or "0", and the closing the form asks for.
std::optional<StatusFields> readStatusFields(std::u16string_view text,
                                             StatusForm form = StatusForm::exact);

}  // namespace chatterwick::hostkit

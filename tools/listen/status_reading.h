#pragma once
// What chatterwick-listen makes of one WM_COPYDATA: the status message read
// through the host-side kit, the format applied to its values, and the lines
// it prints. Plain functions of the message's bytes, so that every odd input
// can be tried without a window.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostkit/status_text.h"

namespace chatterwick::listen {

// The dwData of a messenger status message.
inline constexpr std::uint64_t STATUS_MESSAGE_DATA = 1351;

// The longest text that applying a format may give, in UTF-16 units: as long
// as the longest message the listener takes (MAX_MESSAGE_BYTES), so that a
// message without repeated placeholders always shows whole, while one that
// repeats them cannot make it allocate without bound.
inline constexpr std::size_t MAX_SHOWN_UNITS = std::size_t{1} << 21;
inline constexpr std::size_t MAX_MESSAGE_BYTES = MAX_SHOWN_UNITS * sizeof(char16_t);

// One WM_COPYDATA as the window procedure copied it.
struct ReceivedMessage {
    std::uint64_t dwData = 0;
    std::uint64_t cbData = 0;
    bool hasData = false;  // lpData was not null
    std::string bytes;     // the first cbData bytes, at most MAX_MESSAGE_BYTES
};

// A status message read and its format applied.
struct ShownStatus {
    hostkit::StatusFields fields;
    std::u16string text;  // the format (the message's or the user's) with the values in place
};

// What became of one message: shown, or ignored; and what was odd about it,
// for standard error, one sentence each.
struct Reading {
    std::optional<ShownStatus> shown;
    std::vector<std::string> problems;
};

// Reads the message; `format`, when given, replaces the message's format.
Reading readMessage(const ReceivedMessage& message,
                    const std::optional<std::u16string>& format = std::nullopt);

// {0}, {1}, ... replaced by the values; a placeholder with no value, or never
// closed, is left as it stands. The result is cut at MAX_SHOWN_UNITS, which
// `cut` (when given) reports.
std::u16string applyFormat(std::u16string_view format, const std::vector<std::u16string>& values,
                           bool* cut = nullptr);

// The readable line: "on: TEXT" or "off: TEXT", control characters as \xHH
// so that one message stays on one line. No line end.
std::string readableLine(const ShownStatus& status);

// The JSON line: on, text, sender, category, format, values. No line end.
std::string jsonStatusLine(const ShownStatus& status);

}  // namespace chatterwick::listen

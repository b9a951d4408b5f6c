#pragma once
// The words of a failure that the pipeline answered with a status (what a
// handler threw, the status it became), as the framework writes them to the
// platform's debug output: a host shows nothing of it, a debugger does, and
// the host simulator shows it beside the answer. The answer is the same
// whether or not anything reads them.
//
//   report = "PLUGIN/2.0 failure " status ": " words

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace chatterwick {

// The report of the failure being handled: what() of a std::exception, read
// as UTF-8, or a word for anything else that was thrown.
std::u16string failureReport(std::int32_t status, const std::exception_ptr& thrown);

struct ReportedFailure {
    std::int32_t status = 0;
    std::u16string words;
};

// A report read back; nullopt for any other text.
std::optional<ReportedFailure> readFailureReport(std::u16string_view text);

// Writes the report to the debug output; nothing reaches the caller.
void tellDebugOutput(std::int32_t status, const std::exception_ptr& thrown) noexcept;

}  // namespace chatterwick

/*
 * Turns a status and a caught exception into one text for the debug output, and takes such a text
 * apart again. Writer and reader share REPORT_START and the ": " after the number, so a change of
 * format has to be made on both sides.
 */
#include "protocol/failure_report.h"

#include <new>
#include <string>

#include "platform/win32_api.h"
#include "protocol/utf8_text.h"

namespace chatterwick {
namespace {

constexpr std::u16string_view REPORT_START = u"PLUGIN/2.0 failure ";
// Enough for any message a person writes; a longer one is cut.
constexpr std::size_t MAX_WORDS_UNITS = 1024;

// Rethrows to sort the exception by its type, so the pointer must not be null; failureReport
// checks that first. std::bad_alloc derives from std::exception, so its handler has to stand
// before the general one.
std::u16string wordsOf(const std::exception_ptr& thrown) {
    try {
        std::rethrow_exception(thrown);
    } catch (const std::bad_alloc&) {
        return u"out of memory (std::bad_alloc)";
    } catch (const std::exception& failure) {
        std::u16string words = utf16FromUtf8(std::string_view(failure.what()));
        if (words.size() > MAX_WORDS_UNITS) {
            words.resize(MAX_WORDS_UNITS);
        }
        return words;
    } catch (...) {
        return u"something that is no std::exception was thrown";
    }
}

}  // namespace

std::u16string failureReport(std::int32_t status, const std::exception_ptr& thrown) {
    const std::string code = std::to_string(status);
    std::u16string report(REPORT_START);
    report.append(code.begin(), code.end());
    report += u": ";
    report += thrown ? wordsOf(thrown) : u"(nothing was thrown)";
    return report;
}

std::optional<ReportedFailure> readFailureReport(std::u16string_view text) {
    if (!text.starts_with(REPORT_START)) {
        return std::nullopt;
    }
    text.remove_prefix(REPORT_START.size());
    ReportedFailure failure;
    std::size_t digits = 0;
    // Stopping at four digits keeps the sum well inside 32 bits: "404: x" gives 4, 40, then 404.
    // With a fifth digit the next check finds no ": " and refuses the text.
    while (digits < text.size() && digits < 4 && text[digits] >= u'0' && text[digits] <= u'9') {
        failure.status = failure.status * 10 + (text[digits++] - u'0');
    }
    if (digits == 0 || !text.substr(digits).starts_with(u": ")) {
        return std::nullopt;
    }
    // Nothing after the separator still makes a report, with empty words.
    failure.words = std::u16string(text.substr(digits + 2));
    return failure;
}

// Building the report allocates and may throw; an exception leaving a noexcept function would end
// the process, so it is stopped here.
void tellDebugOutput(std::int32_t status, const std::exception_ptr& thrown) noexcept {
    try {
        const std::u16string report = failureReport(status, thrown);
        OutputDebugStringW(reinterpret_cast<LPCWSTR>(report.c_str()));
    } catch (...) {
        // Without room for the words the answer is given all the same.
    }
}

}  // namespace chatterwick

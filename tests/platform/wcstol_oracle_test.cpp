// The stand-in's wcstol against the platform's own: replays every line of the
// table that wcstol_oracle.exe wrote under Wine (msvcrt's wcstol after
// setlocale(LC_ALL, "Japanese"), which the table finds the same as under "C")
// and compares value, end and errno. The stand-in answers every probe as the
// platform does: there is no deliberate difference, so any difference fails.
// It also prints what the table shows: which units the platform skips as white
// space, takes as a sign and reads as digits.

#include <gtest/gtest.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/runtime_api.h"

namespace chatterwick::platform {
namespace {

// msvcrt's errno value for a result out of range.
constexpr long PLATFORM_ERANGE = 34;

struct Answer {
    long value = 0;
    long end = 0;
    long error = 0;

    bool operator==(const Answer&) const = default;
};

struct Line {
    std::string form;
    std::u16string input;
    Answer answer;
};

std::optional<long> numberOf(const std::string& text) {
    long number = 0;
    const auto [rest, problem] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (problem != std::errc{} || rest != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

std::optional<std::u16string> unitsOf(const std::string& hex) {
    std::u16string units;
    if (hex == "-") {
        return units;
    }
    if (hex.size() % 4 != 0) {
        return std::nullopt;
    }
    for (std::size_t at = 0; at < hex.size(); at += 4) {
        unsigned unit = 0;
        const auto [rest, problem] = std::from_chars(&hex[at], &hex[at] + 4, unit, 16);
        if (problem != std::errc{} || rest != &hex[at] + 4) {
            return std::nullopt;
        }
        units.push_back(static_cast<char16_t>(unit));
    }
    return units;
}

// One line of the table: form, input, value, end, errno.
std::optional<Line> lineOf(const std::string& text) {
    std::istringstream fields(text);
    std::string form, input, value, end, error;
    if (!(fields >> form >> input >> value >> end >> error)) {
        return std::nullopt;
    }
    const auto units = unitsOf(input);
    const auto number = numberOf(value);
    const auto read = numberOf(end);
    const auto platformError = numberOf(error);
    if (!units || !number || !read || !platformError) {
        return std::nullopt;
    }
    const long localError = *platformError == PLATFORM_ERANGE ? ERANGE : *platformError;
    return Line{form, *units, {*number, *read, localError}};
}

Answer standInAnswer(const std::u16string& input) {
    WCHAR* end = nullptr;
    errno = 0;
    Answer answer;
    answer.value = wcstol(input.c_str(), &end, 10);
    answer.error = errno;
    answer.end = static_cast<long>(end - input.c_str());
    return answer;
}

std::string hexOf(const std::u16string& units) {
    std::ostringstream text;
    text << std::hex << std::uppercase << std::setfill('0');
    for (const char16_t unit : units) {
        text << std::setw(4) << static_cast<unsigned>(unit) << ' ';
    }
    return text.str();
}

std::string describe(const Answer& answer) {
    return std::to_string(answer.value) + ", end " + std::to_string(answer.end) + ", errno " +
           std::to_string(answer.error);
}

// ---- What the table shows -------------------------------------------------

// Units as ranges of consecutive ones, "0009-000D 0020 ...".
std::string rangesOf(const std::vector<unsigned>& units) {
    std::ostringstream text;
    text << std::hex << std::uppercase << std::setfill('0');
    for (std::size_t first = 0; first < units.size();) {
        std::size_t last = first;
        while (last + 1 < units.size() && units[last + 1] == units[last] + 1) {
            ++last;
        }
        text << ' ' << std::setw(4) << units[first];
        if (last > first) {
            text << '-' << std::setw(4) << units[last];
        }
        first = last + 1;
    }
    return text.str();
}

// The platform's answers for each unit alone, before a digit and twice before
// a digit, from which what the unit is to wcstol follows.
struct UnitProbes {
    std::map<std::string, std::map<unsigned, Answer>> byForm;

    void add(const Line& line) {
        if (line.form == "lead" || line.form == "twice" || line.form == "alone") {
            byForm[line.form][line.input.empty() ? 0 : line.input.front()] = line.answer;
        }
    }

    // Skipped before a digit, any number of times, and not a zero.
    bool whiteSpace(unsigned unit) {
        return byForm["lead"][unit] == Answer{7, 2, 0} &&
               byForm["twice"][unit] == Answer{7, 3, 0} && !digit(unit);
    }
    // Taken once before digits, not repeated, not a digit itself.
    bool sign(unsigned unit) {
        const Answer& lead = byForm["lead"][unit];
        return (lead == Answer{7, 2, 0} || lead == Answer{-7, 2, 0}) &&
               byForm["twice"][unit].end == 0;
    }
    std::optional<long> digit(unsigned unit) {
        const Answer& alone = byForm["alone"][unit];
        return alone.end == 1 ? std::optional<long>(alone.value) : std::nullopt;
    }
};

void printWhatTheTableShows(UnitProbes& probes) {
    std::vector<unsigned> spaces;
    std::vector<unsigned> signs;
    std::vector<unsigned> digits;
    std::vector<unsigned> zeros;
    bool digitsInOrder = true;
    for (unsigned unit = 1; unit < 0x10000; ++unit) {
        if (probes.whiteSpace(unit)) {
            spaces.push_back(unit);
        }
        if (probes.sign(unit)) {
            signs.push_back(unit);
        }
        if (const auto value = probes.digit(unit)) {
            digits.push_back(unit);
            if (*value == 0) {
                zeros.push_back(unit);
            }
            // A run's digits follow its zero one by one.
            const auto previous = probes.digit(unit - 1);
            digitsInOrder = digitsInOrder && (*value == 0 || (previous && *value == *previous + 1));
        }
    }
    std::cout << "white space (" << spaces.size() << "):" << rangesOf(spaces) << "\n"
              << "signs (" << signs.size() << "):" << rangesOf(signs) << "\n"
              << "digits (" << digits.size() << ", in " << zeros.size() << " runs of 0 to 9"
              << (digitsInOrder ? "" : ", NOT all in order") << "):" << rangesOf(digits) << "\n";
}

TEST(WcstolOracle, StandInAnswersAsThePlatformDoes) {
    const char* tablePath = std::getenv("CHATTERWICK_WCSTOL_ORACLE_TABLE");
    if (tablePath == nullptr) {
        GTEST_SKIP()
            << "no oracle table: the comparison needs Debian's mingw-w64 compiler and Wine";
    }
    std::ifstream file(tablePath);
    ASSERT_TRUE(file) << "cannot read the oracle table " << tablePath;

    std::map<std::string, std::pair<std::size_t, std::size_t>> inputsAndDifferences;
    UnitProbes unitProbes;
    std::string text;
    std::size_t lineNumber = 0;
    std::size_t reported = 0;
    while (std::getline(file, text)) {
        ++lineNumber;
        if (text.starts_with("#")) {
            std::cout << text << "\n";
            ASSERT_EQ(text.find("(failed)"), std::string::npos) << "the locale could not be set";
            // The plug-in leaves the host's locale alone, which holds only
            // while the platform's wcstol reads every probe alike under both.
            if (text.find("differ") != std::string::npos) {
                long differing = -1;
                std::istringstream(text.substr(text.rfind(':') + 1)) >> differing;
                EXPECT_EQ(differing, 0) << "wcstol depends on the locale";
            }
            continue;
        }
        const auto line = lineOf(text);
        ASSERT_TRUE(line) << tablePath << ":" << lineNumber << ": not a table line";
        unitProbes.add(*line);
        auto& [inputs, differences] = inputsAndDifferences[line->form];
        ++inputs;
        if (const Answer standIn = standInAnswer(line->input); !(standIn == line->answer)) {
            ++differences;
            if (++reported <= 100) {
                ADD_FAILURE() << line->form << " [" << hexOf(line->input) << "] platform "
                              << describe(line->answer) << ", stand-in " << describe(standIn);
            }
        }
    }

    std::cout << "form          inputs  differences\n";
    for (const auto& [form, counts] : inputsAndDifferences) {
        std::cout << std::left << std::setw(12) << form << std::right << std::setw(8)
                  << counts.first << std::setw(13) << counts.second << "\n";
    }
    printWhatTheTableShows(unitProbes);
    for (const char* form :
         {"lead", "twice", "before-sign", "after-sign", "alone", "after-digit"}) {
        EXPECT_EQ(inputsAndDifferences[form].first, 0x10000u)
            << "the table lacks units of the form " << form;
    }
    EXPECT_GT(inputsAndDifferences["bound"].first, 0u);
    EXPECT_GT(inputsAndDifferences["edge"].first, 0u);
    EXPECT_GT(inputsAndDifferences["mixed"].first, 0u);
}

}  // namespace
}  // namespace chatterwick::platform

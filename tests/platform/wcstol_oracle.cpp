// A Windows program that records what the platform's own wcstol (msvcrt, base
// 10) answers after setlocale(LC_ALL, "Japanese"), and how many of its answers
// differ from those under the starting "C" locale, so that a native test can
// compare the Linux stand-in with it and see that the locale changes nothing.
//
//   wcstol_oracle.exe <table file>
//
// Table, text, one input a line after two comment lines (the locale that
// setlocale chose, and how many answers differ from those under the locale
// the program started with):
//   <form> <input> <value> <end> <errno>
// form: which probe the line belongs to (see main); input: the UTF-16 units
// as four hex digits each, run together, "-" when empty; value: the result in
// decimal; end: how many units *end lies past the input's start; errno: its
// value after the call, 0 before it.

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

struct Answer {
    long value = 0;
    long end = 0;
    int error = 0;

    bool operator==(const Answer&) const = default;
};

Answer ask(const std::wstring& input) {
    wchar_t* end = nullptr;
    errno = 0;
    Answer answer;
    answer.value = std::wcstol(input.c_str(), &end, 10);
    answer.error = errno;
    answer.end = static_cast<long>(end - input.c_str());
    return answer;
}

struct Probe {
    const char* form;
    std::wstring input;
};

std::wstring unitsOf(std::initializer_list<unsigned> values) {
    std::wstring units;
    for (unsigned value : values) {
        units.push_back(static_cast<wchar_t>(value));
    }
    return units;
}

// Every unit in the places of a number: as leading white space (before a
// digit, once and twice, and before a sign), as a sign, and as a digit (alone,
// after a sign, after a digit).
void addEveryUnit(std::vector<Probe>& probes) {
    for (unsigned unit = 0; unit < 0x10000; ++unit) {
        probes.push_back({"lead", unitsOf({unit, '7'})});
        probes.push_back({"twice", unitsOf({unit, unit, '7'})});
        probes.push_back({"before-sign", unitsOf({unit, '-', '7'})});
        probes.push_back({"after-sign", unitsOf({'-', unit})});
        probes.push_back({"alone", unitsOf({unit})});
        probes.push_back({"after-digit", unitsOf({'1', unit})});
    }
}

// The units that wcstol reads as a digit alone, with their values.
std::vector<std::pair<wchar_t, long>> digitsFound() {
    std::vector<std::pair<wchar_t, long>> digits;
    for (unsigned unit = 1; unit < 0x10000; ++unit) {
        const std::wstring input = unitsOf({unit});
        if (const Answer answer = ask(input); answer.end == 1) {
            digits.push_back({input[0], answer.value});
        }
    }
    return digits;
}

// Writes the ASCII digits of the text in the script of the given zero.
std::wstring inScript(const char* text, wchar_t zero) {
    std::wstring units;
    for (const char* at = text; *at != '\0'; ++at) {
        units.push_back(*at >= '0' && *at <= '9' ? static_cast<wchar_t>(zero + (*at - '0'))
                                                 : static_cast<wchar_t>(*at));
    }
    return units;
}

// The bounds of LONG and beyond, written in every script whose digits are
// read; every digit as the last of a number at the edge of the range.
void addBounds(std::vector<Probe>& probes) {
    const char* values[] = {
        "2147483647",
        "2147483648",
        "-2147483648",
        "-2147483649",
        "+2147483647",
        "+2147483648",
        "4294967295",
        "4294967296",
        "4294967297",
        "-4294967296",
        "-4294967297",
        "0",
        "-0",
        "+0",
        "0000",
        "-00000000000000000000000000000000000002147483648",
        "99999999999999999999999999",
        "-99999999999999999999999999",
        "00000000000000000000000000000000000002147483647",
    };
    for (const auto& [digit, value] : digitsFound()) {
        probes.push_back({"edge", std::wstring(L"214748364") + digit});
        probes.push_back({"edge", std::wstring(L"-214748364") + digit});
        probes.push_back({"edge", std::wstring(L"21474836") + digit + L"0"});
        if (value == 0) {
            for (const char* text : values) {
                probes.push_back({"bound", inScript(text, digit)});
            }
        }
    }
}

// Signs, white space and digits of several kinds together.
void addMixedForms(std::vector<Probe>& probes) {
    const std::wstring mixed[] = {
        L"",
        L" ",
        L"+",
        L"-",
        L" -",
        L"+-1",
        L"-+1",
        L"--1",
        L"++1",
        L"- 1",
        L"+ 1",
        L"1 2",
        L"1-2",
        L"0x10",
        L"1e3",
        L" \t\n\v\f\r1",
        L"\u3000\u00A0\u2003-\uFF11\uFF12",
        L"\u00A0+\u0661\u0662",
        L"\u2028\u2029\u205F\u202F\u1680+9",
        L"1\uFF12\u0663",
        L"\uFF11\uFF10\uFF10",
        L"\u0661\u06F2\u0967\u09E8\u0A69\u0AEA\u0B6B\u0C6C\u0CED",
        L"\u0D66\u0E51\u0ED2\u0F23\u1044\u17E5\u1816\uFF17",
        L"\uFF0B1",
        L"\uFF0D1",
        L"\u22121",
        L"+\uFF0D1",
        L"\uFF11\u3000\uFF12",
        L"-\u3000\uFF11",
        L"\u0085\u0031",
        L"\u180E1",
        L"\uFEFF1",
        L"\u200B1",
        unitsOf({0xD835, 0xDFCF}),       // MATHEMATICAL BOLD DIGIT ONE
        unitsOf({'1', 0xD835, 0xDFCF}),  // the same after a digit
        unitsOf({0xD801, 0xDCA1}),       // OSMANYA DIGIT ONE
        std::wstring(300, L' ') + L"5",
        std::wstring(300, L'\u3000') + L"-5",
        std::wstring(300, L'\uFF10') + L"\uFF15",
    };
    for (const std::wstring& input : mixed) {
        probes.push_back({"mixed", input});
    }
}

void writeLine(std::FILE* file, const Probe& probe, const Answer& answer) {
    std::fprintf(file, "%s ", probe.form);
    if (probe.input.empty()) {
        std::fputc('-', file);
    }
    for (wchar_t unit : probe.input) {
        std::fprintf(file, "%04X", static_cast<unsigned>(unit));
    }
    std::fprintf(file, " %ld %ld %d\n", answer.value, answer.end, answer.error);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wcstol_oracle <table file>\n");
        return 2;
    }
    std::vector<Probe> probes;
    addEveryUnit(probes);
    addBounds(probes);
    addMixedForms(probes);

    std::vector<Answer> before;
    before.reserve(probes.size());
    for (const Probe& probe : probes) {
        before.push_back(ask(probe.input));
    }
    const char* locale = std::setlocale(LC_ALL, "Japanese");
    std::vector<Answer> answers;
    answers.reserve(probes.size());
    long changed = 0;
    for (std::size_t i = 0; i < probes.size(); ++i) {
        answers.push_back(ask(probes[i].input));
        changed += answers[i] == before[i] ? 0 : 1;
    }

    std::FILE* file = std::fopen(argv[1], "w");
    if (file == nullptr) {
        std::fprintf(stderr, "wcstol_oracle: cannot write %s\n", argv[1]);
        return 1;
    }
    std::fprintf(file, "# setlocale(LC_ALL, \"Japanese\"): %s\n",
                 locale != nullptr ? locale : "(failed)");
    std::fprintf(file, "# answers that differ from those under the starting locale: %ld\n",
                 changed);
    for (std::size_t i = 0; i < probes.size(); ++i) {
        writeLine(file, probes[i], answers[i]);
    }
    return std::fclose(file) == 0 ? 0 : 1;
}

// The stand-in's code pages against the platform's own: replays every record
// of the dump that codepage_oracle.exe wrote under Wine and compares the
// stand-in's answers, per code page and direction. Every difference must be
// one of the deliberate ones listed below.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win32_api.h"

namespace {

// What one measuring call and one converting call gave. The counts are in output elements, 16-bit
// units when decoding and bytes when encoding. Only the output field of the record's direction is
// filled; the other stays empty on both sides, so it never affects a comparison.
struct Answer {
    int measured = 0;
    DWORD measureError = 0;
    int written = 0;
    DWORD writeError = 0;
    std::u16string units;  // decoding
    std::string bytes;     // encoding

    // Compares the error codes and both counts too, so two answers with equal output can still
    // differ.
    bool operator==(const Answer&) const = default;
};

// One input with the platform's answer to it; encoding tells which of the two input fields is in
// use.
struct Record {
    UINT codePage = 0;
    bool encoding = false;
    std::string bytes;     // decoding input
    std::u16string units;  // encoding input
    Answer answer;
};

// Reads the dump format of codepage_oracle.cpp.
class DumpReader {
  public:
    explicit DumpReader(std::string data) : data_(std::move(data)) {}

    // Returns false only when the data ends exactly between two records; an end inside a record
    // throws from u8(). The reads must follow the order of the dump's fields, since nothing in the
    // data marks where a field starts.
    bool next(Record& record) {
        if (position_ == data_.size()) {
            return false;
        }
        record.codePage = u32();
        record.encoding = u8() == 1;
        const std::size_t length = u16();
        // The caller passes the same record each time, so the previous input has to go first.
        record.bytes.clear();
        record.units.clear();
        for (std::size_t i = 0; i < length; ++i) {
            record.encoding ? record.units.push_back(static_cast<char16_t>(u16()))
                            : record.bytes.push_back(static_cast<char>(u8()));
        }
        Answer& answer = record.answer;
        answer = Answer{};
        // The count was stored as 32 unsigned bits; the cast gives back its sign.
        answer.measured = static_cast<int>(u32());
        answer.measureError = u32();
        answer.written = static_cast<int>(u32());
        answer.writeError = u32();
        // Runs zero times for a count of 0 or less, which matches the dump: output is stored only
        // for a positive count.
        for (int i = 0; i < answer.written; ++i) {
            record.encoding ? answer.bytes.push_back(static_cast<char>(u8()))
                            : answer.units.push_back(static_cast<char16_t>(u16()));
        }
        return true;
    }

  private:
    std::uint32_t u8() {
        if (position_ >= data_.size()) {
            throw std::runtime_error("the oracle dump ends inside a record");
        }
        // The cast by way of unsigned char keeps bytes from 0x80 up from turning into large
        // sign-extended values.
        return static_cast<unsigned char>(data_[position_++]);
    }
    std::uint32_t u16() { return u8() | u8() << 8; }
    std::uint32_t u32() { return u16() | u16() << 16; }

    std::string data_;
    std::size_t position_ = 0;
};

// The stand-in's answer to a record's input, called as the oracle called
// Windows: a measuring call, then a converting call into a buffer of that size.
Answer standInAnswer(const Record& record) {
    // Both branches take the same steps as the oracle, down to the flags and the buffer size, so
    // that a difference comes from the conversion and not from the way it was called.
    Answer answer;
    if (record.encoding) {
        const auto* units = chatterwick::platform::wideUnits(record.units.data());
        const int length = static_cast<int>(record.units.size());
        // Clears any error left by an earlier call, so that the code read after a result of 0
        // belongs to this call.
        SetLastError(0);
        answer.measured =
            WideCharToMultiByte(record.codePage, 0, units, length, nullptr, 0, nullptr, nullptr);
        answer.measureError = answer.measured == 0 ? GetLastError() : 0;
        // Holds at least one element even when measuring gave 0, as the oracle's buffer does. The
        // converting call is still told the measured size, not the size of this buffer.
        std::string bytes(static_cast<std::size_t>(std::max(answer.measured, 1)), '\0');
        SetLastError(0);
        answer.written = WideCharToMultiByte(record.codePage, 0, units, length, bytes.data(),
                                             answer.measured, nullptr, nullptr);
        answer.writeError = answer.written == 0 ? GetLastError() : 0;
        // Cuts the buffer to what was written. The max keeps a negative count from becoming a huge
        // std::size_t.
        answer.bytes = bytes.substr(0, static_cast<std::size_t>(std::max(answer.written, 0)));
    } else {
        const int length = static_cast<int>(record.bytes.size());
        SetLastError(0);
        answer.measured =
            MultiByteToWideChar(record.codePage, 0, record.bytes.data(), length, nullptr, 0);
        answer.measureError = answer.measured == 0 ? GetLastError() : 0;
        std::u16string units(static_cast<std::size_t>(std::max(answer.measured, 1)), u'\0');
        SetLastError(0);
        answer.written =
            MultiByteToWideChar(record.codePage, 0, record.bytes.data(), length,
                                chatterwick::platform::wideUnits(units.data()), answer.measured);
        answer.writeError = answer.written == 0 ? GetLastError() : 0;
        answer.units = units.substr(0, static_cast<std::size_t>(std::max(answer.written, 0)));
    }
    return answer;
}

// Decodes through the same two calls as a replayed record; encoding is false by default, so only
// the bytes matter.
Answer decodedBy(UINT codePage, const std::string& bytes) {
    Record record;
    record.codePage = codePage;
    record.bytes = bytes;
    return standInAnswer(record);
}

// ---- Deliberate differences -----------------------------------------------

struct DeliberateDifference {
    const char* reason;
    std::function<bool(const Record& platform, const Answer& standIn)> applies;
};

// Wine ends a UTF-8 conversion at a lead byte whose sequence would run past the
// end of the input: one U+FFFD, and the bytes after it are dropped (E3 41 at
// the end gives U+FFFD alone). The stand-in reads that lead as any other
// piece cut short, so no valid byte is lost (U+FFFD, "A").
bool wineDropsUtf8Tail(const Record& platform, const Answer&) {
    if (platform.encoding || platform.codePage != CP_UTF8) {
        return false;
    }
    const std::string& bytes = platform.bytes;
    // A sequence has at most three continuation bytes, so one that runs past the end must begin
    // within the last three bytes. Shorter input is searched from its start.
    for (std::size_t lead = bytes.size() >= 3 ? bytes.size() - 3 : 0; lead < bytes.size(); ++lead) {
        const auto byte = static_cast<unsigned char>(bytes[lead]);
        const std::size_t continuations = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
        // Skips bytes that cannot begin a sequence (valid leads are C2 to F4) and sequences that
        // fit. For E3 41 the lead is at 0 and needs 2 more bytes; 0 + 2 is not below the size 2,
        // so it is cut short.
        if (byte < 0xC2 || byte > 0xF4 || lead + continuations < bytes.size()) {
            continue;
        }
        // The expected output is the text before the lead plus one U+FFFD: 41 E3 41 gives "A" and
        // U+FFFD, with the last 41 dropped. A lead at 0 has nothing before it, and the check
        // avoids converting an empty input.
        std::u16string expected =
            lead == 0 ? std::u16string() : decodedBy(CP_UTF8, bytes.substr(0, lead)).units;
        expected.push_back(u'\xFFFD');
        // Several of the last bytes may qualify as the lead, so a mismatch moves on to the next
        // one instead of ending the search.
        if (platform.answer.units == expected) {
            return true;
        }
    }
    return false;
}

// Each reason is also printed at the end of the report, so it should make sense without the code.
const DeliberateDifference DELIBERATE_DIFFERENCES[] = {
    {"65001: no valid byte lost after a sequence cut short at the end", wineDropsUtf8Tail},
};

// ---- Report ---------------------------------------------------------------

struct Tally {
    // The counts nest: differences is part of inputs, and deliberate is part of differences.
    std::size_t inputs = 0;
    std::size_t differences = 0;
    std::size_t deliberate = 0;
    std::vector<std::string> unexplained;  // the first few, for the failure message
};

// The same field means units or bytes depending on the direction. Units are shown for the input of
// an encoding and the output of a decoding, as four digits each; otherwise bytes are shown, as
// two.
std::string hexOf(const Record& record, const Answer& answer, bool input) {
    std::ostringstream text;
    text << std::hex << std::uppercase << std::setfill('0');
    if (input ? record.encoding : !record.encoding) {
        for (char16_t unit : input ? record.units : answer.units) {
            text << std::setw(4) << static_cast<unsigned>(unit) << ' ';
        }
    } else {
        for (char byte : input ? record.bytes : answer.bytes) {
            // Without the inner cast a byte such as E3 could be negative as a char and print as
            // FFFFFFE3. The width has to be set again for each value, while the base and the fill
            // character stay in force.
            text << std::setw(2) << static_cast<unsigned>(static_cast<unsigned char>(byte)) << ' ';
        }
    }
    if (!input && answer.written == 0) {
        text << "(0, error " << std::dec << answer.writeError << ")";
    }
    return text.str();
}

std::string describe(const Record& record, const Answer& standIn) {
    return "[" + hexOf(record, record.answer, true) + "] platform [" +
           hexOf(record, record.answer, false) + "] stand-in [" + hexOf(record, standIn, false) +
           "]";
}

TEST(CodePageOracle, StandInAnswersAsThePlatformDoes) {
    const char* dumpPath = std::getenv("CHATTERWICK_CODEPAGE_ORACLE_DUMP");
    // The dump is optional, so without the variable the test is skipped. A path that is set but
    // cannot be read is a failure.
    if (dumpPath == nullptr) {
        GTEST_SKIP() << "no oracle dump: the comparison needs Debian's mingw-w64 compiler and Wine";
    }
    std::ifstream file(dumpPath, std::ios::binary);
    ASSERT_TRUE(file) << "cannot read the oracle dump " << dumpPath;
    // Loads the whole file into memory; the empty braces stand for the end-of-stream iterator.
    DumpReader reader(std::string(std::istreambuf_iterator<char>(file), {}));

    std::map<std::pair<UINT, bool>, Tally> tallies;
    Record record;
    while (reader.next(record)) {
        // The first record of a code page and direction creates its tally with zero counts.
        Tally& tally = tallies[{record.codePage, record.encoding}];
        ++tally.inputs;
        const Answer standIn = standInAnswer(record);
        if (standIn == record.answer) {
            continue;
        }
        ++tally.differences;
        bool deliberate = false;
        for (const auto& difference : DELIBERATE_DIFFERENCES) {
            // One matching reason is enough; once it is found, the predicates after it are not
            // called.
            deliberate = deliberate || difference.applies(record, standIn);
        }
        if (deliberate) {
            // At most 100 descriptions are kept per tally, which bounds the failure output. The
            // counts still include the differences beyond that.
            ++tally.deliberate;
        } else if (tally.unexplained.size() < 100) {
            tally.unexplained.push_back(describe(record, standIn));
        }
    }

    std::cout << "code page  direction  inputs  differences  deliberate\n";
    for (const auto& [key, tally] : tallies) {
        std::cout << std::setw(9) << key.first << "  " << std::setw(9)
                  << (key.second ? "encode" : "decode") << "  " << std::setw(6) << tally.inputs
                  << "  " << std::setw(11) << tally.differences << "  " << std::setw(10)
                  << tally.deliberate << "\n";
        for (const auto& line : tally.unexplained) {
            // ADD_FAILURE does not end the test, so the remaining tallies and the reasons are
            // still printed.
            ADD_FAILURE() << key.first << (key.second ? " encode " : " decode ") << line;
        }
    }
    std::cout << "deliberate differences:\n";
    for (const auto& difference : DELIBERATE_DIFFERENCES) {
        std::cout << "  " << difference.reason << "\n";
    }
    std::cout << "code page 50220: not compared (Wine 8 does not implement it)\n";
    // Three code pages in two directions make six tallies. Without this check an empty dump would
    // pass, as there would be nothing to compare.
    EXPECT_EQ(tallies.size(), 6u) << "the dump lacks a code page or a direction";
}

}  // namespace

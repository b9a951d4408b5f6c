#pragma once
// The stand-in's converters, one per kind of code page, behind
// MultiByteToWideChar and WideCharToMultiByte (codepage_api.cpp). Each reads
// its whole input and writes into a sink that counts (a measuring call) or
// stores what fits (a converting call).

#include <cstddef>
#include <span>
#include <string_view>

#include "platform/standin/codepage_rules.h"
#include "platform/standin/codepage_tables.h"

namespace chatterwick::standin {

template <typename Unit>
class OutputSink {
  public:
    // A null buffer only counts.
    OutputSink(Unit* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {}

    void put(Unit value) {
        if (buffer_ != nullptr) {
            if (count_ == capacity_) {
                overflowed_ = true;
                return;
            }
            buffer_[count_] = value;
        }
        ++count_;
    }

    // Values that pass unchanged, such as a run of ASCII: one bounds check for
    // the run, and a copy the compiler can do many at a time.
    template <typename Value>
    void putRun(const Value* values, std::size_t length) {
        if (buffer_ != nullptr) {
            const std::size_t room = capacity_ - count_;
            const std::size_t stored = length < room ? length : room;
            for (std::size_t i = 0; i < stored; ++i) {
                buffer_[count_ + i] = static_cast<Unit>(values[i]);
            }
            if (stored < length) {
                overflowed_ = true;
                count_ += stored;
                return;
            }
        }
        count_ += length;
    }

    std::size_t count() const { return count_; }
    bool overflowed() const { return overflowed_; }

  private:
    Unit* buffer_;
    std::size_t capacity_;
    std::size_t count_ = 0;
    bool overflowed_ = false;
};

using UnitSink = OutputSink<char16_t>;

class ByteSink : public OutputSink<char> {
  public:
    ByteSink(char* buffer, std::size_t capacity, char defaultByte)
        : OutputSink(buffer, capacity), defaultByte_(defaultByte) {}

    void putCode(std::uint16_t code) {
        if (code == NO_CODE) {
            putDefault();
        } else if (code < 0x100) {
            put(static_cast<char>(code));
        } else {
            put(static_cast<char>(code >> 8));
            put(static_cast<char>(code & 0xFF));
        }
    }
    // The default character, for a unit that maps to nothing.
    void putDefault() {
        put(defaultByte_);
        usedDefault_ = true;
    }
    bool usedDefault() const { return usedDefault_; }

  private:
    char defaultByte_;
    bool usedDefault_ = false;
};

using Bytes = std::span<const unsigned char>;
using Units = std::u16string_view;

void decodeDoubleByte(const DoubleByteTables& tables, Bytes bytes, UnitSink& out);
void encodeDoubleByte(const DoubleByteTables& tables, Units units, ByteSink& out);

void decodeUtf8(Bytes bytes, UnitSink& out);
void encodeUtf8(Units units, ByteSink& out);

void decodeIso2022jp(Bytes bytes, UnitSink& out);
void encodeIso2022jp(Units units, ByteSink& out);

}  // namespace chatterwick::standin

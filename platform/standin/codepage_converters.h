#pragma once
// The stand-in's converters, one per kind of code page, behind
// MultiByteToWideChar and WideCharToMultiByte (codepage_api.cpp). Each reads
// its whole input and writes into a sink that counts (a measuring call) or
// stores what fits (a converting call).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/standin/codepage_rules.h"
#include "platform/standin/codepage_tables.h"

namespace chatterwick::standin {

// The measuring call's sink: it only counts.
template <typename Unit>
class CountingSink {
  public:
    void put(Unit) { ++count_; }

    std::size_t count() const { return count_; }
    bool overflowed() const { return false; }

  private:
    std::size_t count_ = 0;
};

// The converting call's sink: it stores what fits.
template <typename Unit>
class StoringSink {
  public:
    StoringSink(Unit* buffer, std::size_t capacity)
        : begin_(buffer), next_(buffer), end_(buffer + capacity) {}

    void put(Unit value) {
        if (next_ == end_) {
            overflowed_ = true;
            return;
        }
        *next_++ = value;
    }

    std::size_t count() const { return static_cast<std::size_t>(next_ - begin_); }
    bool overflowed() const { return overflowed_; }

  private:
    Unit* begin_;
    Unit* next_;
    Unit* end_;
    bool overflowed_ = false;
};

// A byte sink of either kind, with the default character an encoder writes
// for a unit that maps to nothing.
template <typename Base>
class ByteSinkOf : public Base {
  public:
    template <typename... BaseArguments>
    explicit ByteSinkOf(char defaultByte, BaseArguments... arguments)
        : Base(arguments...), defaultByte_(defaultByte) {}

    void putCode(std::uint16_t code) {
        if (code == NO_CODE) {
            putDefault();
        } else if (code < 0x100) {
            this->put(static_cast<char>(code));
        } else {
            this->put(static_cast<char>(code >> 8));
            this->put(static_cast<char>(code & 0xFF));
        }
    }
    // The default character, for a unit that maps to nothing.
    void putDefault() {
        this->put(defaultByte_);
        usedDefault_ = true;
    }
    bool usedDefault() const { return usedDefault_; }

  private:
    char defaultByte_;
    bool usedDefault_ = false;
};

using UnitCounter = CountingSink<char16_t>;
using UnitStore = StoringSink<char16_t>;
using ByteCounter = ByteSinkOf<CountingSink<char>>;
using ByteStore = ByteSinkOf<StoringSink<char>>;

using Bytes = std::span<const unsigned char>;
using Units = std::u16string_view;

// Each converter is instantiated for the counting and the storing sinks
// (UnitCounter and UnitStore, ByteCounter and ByteStore).
template <typename UnitSink>
void decodeDoubleByte(const DoubleByteTables& tables, Bytes bytes, UnitSink& out);
template <typename ByteSink>
void encodeDoubleByte(const DoubleByteTables& tables, Units units, ByteSink& out);

template <typename UnitSink>
void decodeUtf8(Bytes bytes, UnitSink& out);
template <typename ByteSink>
void encodeUtf8(Units units, ByteSink& out);

template <typename UnitSink>
void decodeIso2022jp(Bytes bytes, UnitSink& out);
template <typename ByteSink>
void encodeIso2022jp(Units units, ByteSink& out);

}  // namespace chatterwick::standin

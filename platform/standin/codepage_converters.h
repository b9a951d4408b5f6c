#pragma once
// The stand-in's converters, one per kind of code page, behind
// MultiByteToWideChar and WideCharToMultiByte (codepage_api.cpp). Each reads
// its whole input and writes into a sink that counts (a measuring call) or
// stores what fits (a converting call).

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "platform/standin/codepage_rules.h"
#include "platform/standin/codepage_tables.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace chatterwick::standin {

// The measuring call's sink: it only counts, so that the measuring pass does
// no per-value check of a buffer.
template <typename Unit>
class CountingSink {
  public:
    void put(Unit) { ++count_; }
    template <typename Value>
    void putRun(const Value*, std::size_t length) {
        count_ += length;
    }
    template <typename Value, typename Entry>
    void putLookedUp(const Value*, std::size_t length, const Entry*) {
        count_ += length;
    }

    // A count never runs out of room.
    std::size_t room() const { return SIZE_MAX; }
    void putWithinRoom(Unit) { ++count_; }

    std::size_t count() const { return count_; }
    bool overflowed() const { return false; }

  private:
    std::size_t count_ = 0;
};

// The converting call's sink: it stores what fits, one check per value.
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

    // Values that pass unchanged, a run of ASCII: one bounds check for
    // the run, and a copy the compiler can do many at a time.
    template <typename Value>
    void putRun(const Value* values, std::size_t length) {
        const std::size_t stored = storable(length);
        std::size_t i = 0;
#if defined(__SSE2__)
        // Sixteen at a time; a run of sixteen or more ends with one more block
        // that overlaps what is already stored, a shorter run of eight or more
        // takes two blocks of eight. Nothing beyond the run is written.
        if constexpr (sizeof(Value) == 1 && sizeof(Unit) == 2) {
            if (stored >= 16) {
                for (; i + 16 <= stored; i += 16) {
                    widenSixteen(values + i, next_ + i);
                }
                widenSixteen(values + stored - 16, next_ + stored - 16);
                i = stored;
            } else if (stored >= 8) {
                widenEight(values, next_);
                widenEight(values + stored - 8, next_ + stored - 8);
                i = stored;
            }
        } else if constexpr (sizeof(Value) == 2 && sizeof(Unit) == 1) {
            if (stored >= 16) {
                for (; i + 16 <= stored; i += 16) {
                    narrowSixteen(values + i, next_ + i);
                }
                narrowSixteen(values + stored - 16, next_ + stored - 16);
                i = stored;
            }
        }
#endif
        for (; i < stored; ++i) {
            next_[i] = static_cast<Unit>(values[i]);
        }
        next_ += stored;
    }

    // Values that each give one entry of a table: one bounds check for the run.
    template <typename Value, typename Entry>
    void putLookedUp(const Value* values, std::size_t length, const Entry* table) {
        const std::size_t stored = storable(length);
        for (std::size_t i = 0; i < stored; ++i) {
            next_[i] = static_cast<Unit>(table[values[i]]);
        }
        next_ += stored;
    }

    // For a decoder that checks the room for a run once: room() values may
    // then be put with putWithinRoom, unchecked.
    std::size_t room() const {
        return static_cast<std::size_t>(end_ - next_);
    }
    void putWithinRoom(Unit value) {
        *next_++ = value;
    }

    std::size_t count() const {
        return static_cast<std::size_t>(next_ - begin_);
    }
    bool overflowed() const {
        return overflowed_;
    }

  private:
#if defined(__SSE2__)
    static void widenSixteen(const unsigned char* bytes, char16_t* units) {
        const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        auto* const out = reinterpret_cast<__m128i*>(units);
        _mm_storeu_si128(out, _mm_unpacklo_epi8(sixteen, _mm_setzero_si128()));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi8(sixteen, _mm_setzero_si128()));
    }
    static void widenEight(const unsigned char* bytes, char16_t* units) {
        const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(units),
                         _mm_unpacklo_epi8(eight, _mm_setzero_si128()));
    }
    // Only for units below 0x80, which the saturating pack leaves as they are.
    static void narrowSixteen(const char16_t* units, char* bytes) {
        const auto* const in = reinterpret_cast<const __m128i*>(units);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes),
                         _mm_packus_epi16(_mm_loadu_si128(in), _mm_loadu_si128(in + 1)));
    }
#endif

    // How many of the next `length` values fit; notes an overflow if not all.
    std::size_t storable(std::size_t length) {
        const auto room = static_cast<std::size_t>(end_ - next_);
        if (length <= room) {
            return length;
        }
        overflowed_ = true;
        return room;
    }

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

// The length of the run of values below 0x80 at the start: most of a request
// or a response is ASCII, which each converter takes whole. With SSE2 sixteen
// bytes are read at a time and the run's end is taken from the block at once;
// otherwise a machine word at a time (eight bytes or four units) until a word
// holds a value of 0x80 or more, and from there value by value.
template <typename Value>
std::size_t asciiRun(const Value* values, std::size_t size) {
    std::size_t length = 0;
#if defined(__SSE2__)
    constexpr std::size_t PER_BLOCK = 16 / sizeof(Value);
    for (; length + PER_BLOCK <= size; length += PER_BLOCK) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + length));
        unsigned beyondAscii;  // one bit per byte of the block
        if constexpr (sizeof(Value) == 1) {
            beyondAscii = static_cast<unsigned>(_mm_movemask_epi8(block));
        } else {
            const __m128i high = _mm_and_si128(block, _mm_set1_epi16(static_cast<short>(0xFF80)));
            beyondAscii = ~static_cast<unsigned>(
                              _mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128()))) &
                          0xFFFFu;
        }
        if (beyondAscii != 0) {
            return length + static_cast<std::size_t>(std::countr_zero(beyondAscii)) / sizeof(Value);
        }
    }
#endif
    constexpr std::size_t PER_WORD = sizeof(std::uint64_t) / sizeof(Value);
    constexpr std::uint64_t NON_ASCII_BITS =
        sizeof(Value) == 1 ? 0x8080808080808080u : 0xFF80FF80FF80FF80u;
    for (; length + PER_WORD <= size; length += PER_WORD) {
        std::uint64_t word;
        std::memcpy(&word, values + length, sizeof word);
        if ((word & NON_ASCII_BITS) != 0) {
            break;
        }
    }
    while (length < size && values[length] < 0x80) {
        ++length;
    }
    return length;
}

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

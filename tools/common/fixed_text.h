#pragma once
// Text built in fixed storage, for the handler of an access fault: the
// fault may have struck anywhere, the allocator's own lock held, so nothing
// on that path may allocate. What does not fit is cut.

#include <cstddef>
#include <string_view>

namespace chatterwick::tool {

template <std::size_t CAPACITY>
class FixedText {
  public:
    FixedText& operator<<(std::string_view piece) {
        for (const char unit : piece) {
            if (size_ == CAPACITY) {
                break;
            }
            text_[size_++] = unit;
        }
        return *this;
    }
    FixedText& operator<<(std::size_t number) {
        char digits[24];
        std::size_t count = 0;
        do {
            digits[count++] = static_cast<char>('0' + number % 10);
            number /= 10;
        } while (number > 0);
        while (count > 0) {
            *this << std::string_view(&digits[--count], 1);
        }
        return *this;
    }
    // Each byte as two lower-case hex digits.
    FixedText& hex(std::string_view bytes) {
        constexpr char HEX[] = "0123456789abcdef";
        for (const char byte : bytes) {
            const auto value = static_cast<unsigned char>(byte);
            const char pair[2] = {HEX[value >> 4], HEX[value & 0xF]};
            *this << std::string_view(pair, 2);
        }
        return *this;
    }
    std::string_view view() const { return {text_, size_}; }

  private:
    char text_[CAPACITY];
    std::size_t size_ = 0;
};

}  // namespace chatterwick::tool

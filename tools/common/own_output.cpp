// A stream buffer over a duplicated descriptor, the same on both platforms;
// the descriptor and its writes are each platform's (own_output_*.cpp).

#include "tools/common/own_output.h"

#include <array>
#include <iostream>
#include <streambuf>

#include "tools/common/own_output_platform.h"

namespace chatterwick::tool {
namespace {

class DescriptorBuffer : public std::streambuf {
  public:
    explicit DescriptorBuffer(OwnDescriptor descriptor) : descriptor_(descriptor) {
        setp(buffer_.data(), buffer_.data() + buffer_.size());
    }

  protected:
    int_type overflow(int_type byte) override {
        if (!flushBuffer()) {
            return traits_type::eof();
        }
        if (!traits_type::eq_int_type(byte, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(byte);
            pbump(1);
        }
        return traits_type::not_eof(byte);
    }
    int sync() override { return flushBuffer() ? 0 : -1; }

  private:
    bool flushBuffer() {
        const auto count = static_cast<std::size_t>(pptr() - pbase());
        const bool written = writeAll(descriptor_, pbase(), count);
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        return written;
    }

    OwnDescriptor descriptor_;
    std::array<char, 4096> buffer_{};
};

// Never destroyed: the program may write from its exit.
std::ostream& ownStream(StandardStream which, std::ostream& plain) {
    const auto descriptor = duplicateStandard(which);
    if (!descriptor) {
        return plain;
    }
    auto* const buffer = new DescriptorBuffer(*descriptor);
    return *new std::ostream(buffer);
}

}  // namespace

std::ostream& ownOutput() {
    static std::ostream& stream = ownStream(StandardStream::output, std::cout);
    return stream;
}

std::ostream& ownErrors() {
    static std::ostream& stream = []() -> std::ostream& {
        std::ostream& errors = ownStream(StandardStream::error, std::cerr);
        errors.setf(std::ios::unitbuf);  // as standard error: each write at once
        return errors;
    }();
    return stream;
}

}  // namespace chatterwick::tool

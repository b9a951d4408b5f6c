#pragma once
// Input bytes and a scratch area for what a benchmark writes, half a page
// apart. Where a store and a later load agree in the low 12 bits of their
// addresses, the load waits for the store (4K aliasing): with the heap's own
// placement, the widening loop took twice as long in some runs as in others.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace chatterwick::bench {

class PlacedBuffers {
  public:
    PlacedBuffers(std::string_view input, std::size_t scratchBytes)
        : inputBytes_(roundUpToPage(input.size())),
          storage_(PAGE + inputBytes_ + PAGE / 2 + scratchBytes) {
        const auto base = reinterpret_cast<std::uintptr_t>(storage_.data());
        input_ = storage_.data() + (roundUpToPage(base) - base);
        std::memcpy(input_, input.data(), input.size());
        inputSize_ = input.size();
    }

    std::string_view input() const { return {input_, inputSize_}; }
    // Aligned for any object, half a page after the input's last page.
    void* scratch() const { return input_ + inputBytes_ + PAGE / 2; }

  private:
    static constexpr std::size_t PAGE = 4096;
    static std::size_t roundUpToPage(std::size_t value) { return (value + PAGE - 1) / PAGE * PAGE; }

    std::size_t inputBytes_;
    std::vector<char> storage_;
    char* input_ = nullptr;
    std::size_t inputSize_ = 0;
};

}  // namespace chatterwick::bench

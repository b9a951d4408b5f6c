#pragma once
// Input bytes and a scratch area for what a benchmark writes, a third of a
// page apart from each other and from the stack of the thread that makes
// them. Where a store and a later load agree in the low 12 bits of their
// addresses, the load waits for the store (4K aliasing): with the heap's and
// the stack's own placement, the widening loop and http-parser each took up to
// twice as long in some runs as in others.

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
          storage_(PAGE + PAGE + inputBytes_ + THIRD + scratchBytes) {
        const char stackMark = 0;
        const std::uintptr_t stackOffset =
            reinterpret_cast<std::uintptr_t>(&stackMark) % PAGE / ALIGNMENT * ALIGNMENT;
        const auto base = reinterpret_cast<std::uintptr_t>(storage_.data());
        input_ = storage_.data() + (roundUpToPage(base) - base) + (stackOffset + THIRD) % PAGE;
        std::memcpy(input_, input.data(), input.size());
        inputSize_ = input.size();
    }

    std::string_view input() const { return {input_, inputSize_}; }
    // Aligned for any object.
    void* scratch() const { return input_ + inputBytes_ + THIRD; }

  private:
    static constexpr std::size_t PAGE = 4096;
    static constexpr std::size_t ALIGNMENT = 64;
    static constexpr std::size_t THIRD = PAGE / 3 / ALIGNMENT * ALIGNMENT;
    static std::size_t roundUpToPage(std::size_t value) { return (value + PAGE - 1) / PAGE * PAGE; }

    std::size_t inputBytes_;
    std::vector<char> storage_;
    char* input_ = nullptr;
    std::size_t inputSize_ = 0;
};

}  // namespace chatterwick::bench

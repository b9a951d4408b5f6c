#pragma once
// Room for the passing copies and texts that one call makes and drops again:
// on the stack up to the size of a usual request, on the heap beyond it. Each
// call has its own; nothing is kept from one request to the next.

#include <cstddef>
#include <memory>
#include <memory_resource>

namespace chatterwick {

// The host's requests are a few hundred bytes; a ghostpathlist of some
// dozens of paths is a few thousand.
inline constexpr std::size_t USUAL_REQUEST_BYTES = 4096;

template <typename Unit, std::size_t IN_PLACE>
class ScratchRoom {
  public:
    // Room for `size` units, not initialised; throws std::bad_alloc when the
    // heap has none.
    explicit ScratchRoom(std::size_t size = 0)
        : heap_(size > IN_PLACE ? std::make_unique_for_overwrite<Unit[]>(size) : nullptr) {}
    ScratchRoom(const ScratchRoom&) = delete;
    ScratchRoom& operator=(const ScratchRoom&) = delete;

    Unit* data() { return heap_ ? heap_.get() : inPlace_; }
    // Room for `size` units in place of what it held, not initialised; throws
    // std::bad_alloc when the heap has none.
    Unit* resize(std::size_t size) {
        heap_.reset();
        if (size > IN_PLACE) {
            heap_ = std::make_unique_for_overwrite<Unit[]>(size);
        }
        return data();
    }
    // Whether the room is the heap's rather than the one in place.
    bool onHeap() const { return heap_ != nullptr; }
    // Gives the heap's room back before the call ends; data() is then
    // only the room in place.
    void release() { heap_.reset(); }

  private:
    Unit inPlace_[IN_PLACE];
    std::unique_ptr<Unit[]> heap_;
};

// Room for the texts that one call builds and drops again (an answer, a
// status text): on the stack up to the size of a usual one, on the heap
// beyond it.
struct TextRoom {
    alignas(std::max_align_t) std::byte bytes[1024];
    std::pmr::monotonic_buffer_resource memory{bytes, sizeof bytes};
};

}  // namespace chatterwick

#pragma once
// UTF-16 text placed to end right before a page that cannot be read, so that
// a read of even one unit past its end faults instead of passing unseen.

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string_view>

#ifdef _WIN32
#include "platform/win32_api.h"  // the system's own declarations there
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace chatterwick::testing {

class GuardedUnits {
  public:
    explicit GuardedUnits(std::u16string_view text) {
        const std::size_t page = pageSize();
        const std::size_t bytes = text.size() * sizeof(char16_t);
        readable_ = (bytes + page - 1) / page * page;
        pages_ = reservePages(readable_ + page);
        auto* const firstUnit = static_cast<char*>(pages_) + readable_ - bytes;
        std::memcpy(firstUnit, text.data(), bytes);
        text_ = {reinterpret_cast<const char16_t*>(firstUnit), text.size()};
    }
    ~GuardedUnits() { releasePages(pages_, readable_ + pageSize()); }
    GuardedUnits(const GuardedUnits&) = delete;
    GuardedUnits& operator=(const GuardedUnits&) = delete;

    std::u16string_view view() const { return text_; }

  private:
#ifdef _WIN32
    static std::size_t pageSize() {
        SYSTEM_INFO system;
        GetSystemInfo(&system);
        return system.dwPageSize;
    }
    // Readable pages, then one that is not.
    void* reservePages(std::size_t bytes) const {
        void* pages = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        DWORD previous = 0;
        if (pages == nullptr || !VirtualProtect(static_cast<char*>(pages) + readable_,
                                                bytes - readable_, PAGE_NOACCESS, &previous)) {
            throw std::runtime_error("no guarded pages");
        }
        return pages;
    }
    static void releasePages(void* pages, std::size_t) {
        VirtualFree(pages, 0, MEM_RELEASE);
    }
#else
    static std::size_t pageSize() {
        return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    }
    // Readable pages, then one that is not.
    void* reservePages(std::size_t bytes) const {
        void* pages =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED ||
            mprotect(static_cast<char*>(pages) + readable_, bytes - readable_, PROT_NONE) != 0) {
            throw std::runtime_error("no guarded pages");
        }
        return pages;
    }
    static void releasePages(void* pages, std::size_t bytes) {
        munmap(pages, bytes);
    }
#endif

    std::size_t readable_ = 0;
    void* pages_ = nullptr;
    std::u16string_view text_;
};

}  // namespace chatterwick::testing

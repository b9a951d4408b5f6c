#pragma once
// The messenger's side, in this process: top-level windows of chosen classes
// that record every WM_COPYDATA they receive, exactly as it was sent.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/peer_api.h"

namespace chatterwick::hostkit {

inline constexpr std::u16string_view MESSENGER_CLASS = u"MsnMsgrUIManager";

// What one WM_COPYDATA carried, as the window that received it saw it.
struct CopyData {
    std::u16string windowClass;
    WPARAM wParam = 0;
    ULONG_PTR dwData = 0;
    DWORD cbData = 0;
    std::string bytes;  // the cbData bytes that lpData pointed to

    // The bytes as UTF-16 units (an odd last byte dropped), the final U+0000 included.
    std::u16string units() const;
    // The units without the final U+0000 (all units when there is none).
    std::u16string text() const;

    friend bool operator==(const CopyData&, const CopyData&) = default;
};

struct CopyDataRecord : CopyData {
    // Counts every WM_COPYDATA that any recording window of the process
    // received, so that records of different windows can be put in order.
    std::uint64_t sequence = 0;
    HWND window = nullptr;
};

// A set of recording windows. Several sets may be open at once; each window
// records into the set that opened it.
class RecordingWindows {
  public:
    // Benchmarks keep no records, only count them (each message is still read
    // through, as a messenger copies it out).
    enum class Keeping { records, countOnly };

    explicit RecordingWindows(Keeping keeping = Keeping::records) : keeping_(keeping) {}
    ~RecordingWindows() { closeAll(); }
    RecordingWindows(const RecordingWindows&) = delete;
    RecordingWindows& operator=(const RecordingWindows&) = delete;

    // Null when the window cannot be made.
    HWND open(std::u16string_view windowClass);
    // A window that closes itself on its first message, while the plug-in is
    // still sending to the others.
    HWND openSelfClosing(std::u16string_view windowClass);
    void close(HWND window);
    // Closes the earliest opened window of the class; false when none is open.
    bool closeClass(std::u16string_view windowClass);
    void closeOldest();
    void closeAll();

    bool isOpen(HWND window) const;
    // The open windows and their classes, oldest first.
    std::vector<HWND> openWindows() const;
    std::vector<std::u16string> openClasses() const;

    // Oldest first; messages that other processes sent are delivered first.
    const std::vector<CopyDataRecord>& received();
    // What arrived since the last call, oldest first.
    std::vector<CopyDataRecord> take();
    void clear() { received_.clear(); }
    // Every message received, records kept or not.
    std::uint64_t receivedCount() const { return count_; }

  private:
    struct Window {
        HWND handle;
        std::u16string windowClass;
        bool selfClosing;
    };

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND openWindow(std::u16string_view windowClass, bool selfClosing);
    void record(const Window& window, WPARAM wParam, const COPYDATASTRUCT& data);

    Keeping keeping_;
    std::vector<Window> windows_;
    std::vector<CopyDataRecord> received_;
    std::uint64_t count_ = 0;
};

// One recording window of a class, open for the object's lifetime.
class RecordingWindow {
  public:
    explicit RecordingWindow(std::u16string_view windowClass = MESSENGER_CLASS)
        : window_(windows_.open(windowClass)) {}

    bool isOpen() const { return window_ != nullptr; }
    HWND handle() const { return window_; }
    const std::vector<CopyDataRecord>& received() { return windows_.received(); }
    void clear() { windows_.clear(); }

  private:
    RecordingWindows windows_;
    HWND window_;
};

}  // namespace chatterwick::hostkit

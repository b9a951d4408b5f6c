// A stand-in messenger for the Windows integration test: a process of its own
// that opens top-level windows of the classes it is given and writes every
// WM_COPYDATA they receive to a file, one line per message:
//   <class as hex UTF-16LE> <dwData> <cbData> <wParam> <data as hex>
// Usage: messenger_process <record file> <ready event> [--sleep MS COUNT] <class>...
// It sets the event once its windows exist, and ends on WM_APP or after a minute.
// With --sleep its thread sleeps for MS milliseconds inside each of the first
// COUNT WM_COPYDATA (0: inside every one), after recording it, as a messenger
// slow or stuck in work of its own.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/peer_api.h"

namespace {

std::FILE* recordFile = nullptr;
DWORD sleepMs = 0;
unsigned long sleepyMessages = 0;  // 0: every one
unsigned long messagesHandled = 0;
constexpr UINT_PTR GIVE_UP_TIMER = 1;

void writeHex(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        std::fprintf(recordFile, "%02x", bytes[i]);
    }
}

void record(HWND window, WPARAM wParam, const COPYDATASTRUCT& data) {
    wchar_t className[256] = {};
    const int length = GetClassNameW(window, className, 256);
    writeHex(className, static_cast<std::size_t>(length) * sizeof(wchar_t));
    std::fprintf(recordFile, " %llu %lu %llu ", static_cast<unsigned long long>(data.dwData),
                 static_cast<unsigned long>(data.cbData), static_cast<unsigned long long>(wParam));
    writeHex(data.lpData, data.cbData);
    std::fputc('\n', recordFile);
    std::fflush(recordFile);
}

LRESULT CALLBACK messengerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COPYDATA:
            record(window, wParam, *reinterpret_cast<const COPYDATASTRUCT*>(lParam));
            ++messagesHandled;
            if (sleepyMessages == 0 || messagesHandled <= sleepyMessages) {
                Sleep(sleepMs);
            }
            return TRUE;
        case WM_APP:
        case WM_TIMER:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: messenger_process <record file> <ready event> "
                     "[--sleep MS COUNT] <class>...\n");
        return 2;
    }
    recordFile = std::fopen(argv[1], "wb");
    if (recordFile == nullptr) {
        return 1;
    }
    HWND first = nullptr;
    int firstClass = 3;
    if (argc > 5 && std::string(argv[3]) == "--sleep") {
        sleepMs = static_cast<DWORD>(std::strtoul(argv[4], nullptr, 10));
        sleepyMessages = std::strtoul(argv[5], nullptr, 10);
        firstClass = 6;
    }
    for (int i = firstClass; i < argc; ++i) {
        const std::string name = argv[i];
        const std::u16string className(name.begin(), name.end());
        const HWND window =
            chatterwick::platform::openWindow(className.c_str(), messengerProcedure);
        if (window == nullptr) {
            return 1;
        }
        first = first ? first : window;
    }
    if (first != nullptr) {
        SetTimer(first, GIVE_UP_TIMER, 60000, nullptr);
    }
    const HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]);
    SetEvent(ready);
    CloseHandle(ready);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
    std::fclose(recordFile);
    return 0;
}

// The peer operations on Windows: hidden top-level windows of a class that
// lives as long as it has windows. Class names are case-insensitive there: a
// class serves every window of its name in any letter case, and reports the
// spelling it was registered with, until its last window is closed.

#include <array>

#include "platform/peer_api.h"

namespace chatterwick::platform {
namespace {

constexpr int CLASS_NAME_UNITS = 256;  // the longest class name Windows allows

bool registerWindowClass(const WCHAR* className, WNDPROC procedure, HINSTANCE module) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = module;
    windowClass.lpszClassName = className;
    return RegisterClassW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

HWND openWindow(const char16_t* className, WNDPROC procedure) {
    if (className == nullptr || *className == u'\0' || procedure == nullptr) {
        return nullptr;
    }
    const HINSTANCE module = GetModuleHandleW(nullptr);
    const WCHAR* const name = wideUnits(className);
    if (!registerWindowClass(name, procedure, module)) {
        return nullptr;
    }
    // Top-level (not message-only, which EnumWindows would not report) and never shown.
    const HWND window =
        CreateWindowExW(0, name, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, module, nullptr);
    if (window != nullptr) {
        // An earlier registration of the class may have named another procedure.
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
    }
    return window;
}

void closeWindow(HWND window) {
    std::array<WCHAR, CLASS_NAME_UNITS> className{};
    const bool named = GetClassNameW(window, className.data(), CLASS_NAME_UNITS) > 0;
    DestroyWindow(window);
    if (named) {
        // Refused while other windows of the class are open; the last one takes it along.
        UnregisterClassW(className.data(), GetModuleHandleW(nullptr));
    }
}

void pumpMessages() {
    // Peeking also delivers the messages that other threads and processes sent.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace chatterwick::platform

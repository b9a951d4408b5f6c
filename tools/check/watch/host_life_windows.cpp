// A host's life after the release on Windows: the thread's messages pumped
// (a timer's callback or a message hook of the plug-in then runs released
// code), an exception raised and handled (a vectored handler left runs
// first), a window and a brush made, a file opened, a system library loaded
// by name, COM initialised as a host's window thread initialises it.

// clang-format off
#include <windows.h>
#include <objbase.h>
// clang-format on

#include "tools/check/watch/host_life.h"

namespace chatterwick::tool {
namespace {

// An exception of the host's own, which its own handler (called after any
// the plug-in added) continues past.
constexpr DWORD HOSTS_OWN_EXCEPTION = 0xe0c4a701;
constexpr wchar_t WINDOW_CLASS[] = L"ChatterwickHostLife";

LONG CALLBACK continuePastOwn(EXCEPTION_POINTERS* exception) {
    return exception->ExceptionRecord->ExceptionCode == HOSTS_OWN_EXCEPTION
               ? EXCEPTION_CONTINUE_EXECUTION
               : EXCEPTION_CONTINUE_SEARCH;
}

void raiseAndHandle() {
    void* const handler = AddVectoredExceptionHandler(0, &continuePastOwn);
    if (handler != nullptr) {
        RaiseException(HOSTS_OWN_EXCEPTION, 0, 0, nullptr);
        RemoveVectoredExceptionHandler(handler);
    }
}

// A window of the host's own class, painted with a brush of its own: the
// messages its creation sends pass through any hook on the thread.
void windowAndBrush() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = WINDOW_CLASS;
    const ATOM registered = RegisterClassW(&windowClass);
    const HWND window = CreateWindowExW(0, WINDOW_CLASS, L"", WS_OVERLAPPED, 0, 0, 16, 16, nullptr,
                                        nullptr, windowClass.hInstance, nullptr);
    if (const HBRUSH brush = CreateSolidBrush(RGB(0x20, 0x40, 0x60)); brush != nullptr) {
        if (const HDC context = window != nullptr ? GetDC(window) : nullptr; context != nullptr) {
            RECT area{0, 0, 16, 16};
            FillRect(context, &area, brush);
            ReleaseDC(window, context);
        }
        DeleteObject(brush);
    }
    if (window != nullptr) {
        DestroyWindow(window);
    }
    if (registered != 0) {
        UnregisterClassW(WINDOW_CLASS, windowClass.hInstance);
    }
}

// A file of the host's own, in its current folder, gone when closed.
void openAFile() {
    const HANDLE file =
        CreateFileW(L"host-life.tmp", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
}

void loadASystemLibrary() {
    if (const HMODULE library = LoadLibraryW(L"version.dll"); library != nullptr) {
        FreeLibrary(library);
    }
}

// As a host's window thread initialises COM: single-threaded. A thread left
// multithreaded refuses it.
std::optional<HostLifeEnded> initialiseCom() {
    const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (result == RPC_E_CHANGED_MODE) {
        return HostLifeEnded{
            Kind::hostEnded,
            "the host's COM initialisation (single-threaded, as a window's thread has it) was "
            "refused after the release: the plug-in left the thread multithreaded"};
    }
    if (SUCCEEDED(result)) {
        CoUninitialize();
    }
    return std::nullopt;
}

}  // namespace

std::optional<HostLifeEnded> liveOnAsAHost(std::chrono::milliseconds time) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    std::optional<HostLifeEnded> ended;
    bool once = false;
    while (std::chrono::steady_clock::now() < deadline) {
        // A message of the host's own, so that a hook on the messages a
        // thread takes meets one.
        PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                ended = ended.value_or(HostLifeEnded{
                    Kind::hostEnded,
                    "a WM_QUIT reached the host's thread after the release (exit code " +
                        std::to_string(message.wParam) +
                        "): the host's message loop ends with it"});
                continue;
            }
            // The host set no timer: one with a callback is the plug-in's,
            // whose code was released (the address is the system's handle of
            // it, under Wine).
            if (message.message == WM_TIMER && message.lParam != 0) {
                if (!ended || ended->kind != Kind::crashAfterRelease) {
                    ended = HostLifeEnded{
                        Kind::crashAfterRelease,
                        "a timer left armed on the host's thread (SetTimer) fired after the "
                        "release: its callback was in the released library, and the host's "
                        "message loop calls it at every tick"};
                }
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (!once) {
            once = true;
            raiseAndHandle();
            windowAndBrush();
            openAFile();
            loadASystemLibrary();
            if (auto refused = initialiseCom(); refused && !ended) {
                ended = std::move(refused);
            }
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return ended;
}

HostFile::HostFile()
    : file_(reinterpret_cast<std::intptr_t>(CreateFileW(L"NUL", GENERIC_READ,
                                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                        OPEN_EXISTING, 0, nullptr))) {}

HostFile::~HostFile() {
    if (stillOpen()) {
        CloseHandle(reinterpret_cast<HANDLE>(file_));
    }
}

bool HostFile::stillOpen() const {
    DWORD flags = 0;
    const auto handle = reinterpret_cast<HANDLE>(file_);
    return handle != INVALID_HANDLE_VALUE && GetHandleInformation(handle, &flags) != 0 &&
           GetFileType(handle) == FILE_TYPE_CHAR;
}

}  // namespace chatterwick::tool

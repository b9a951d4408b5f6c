// status_feeder: plays the plug-in's part for a test that drives the listener
// from outside (the browser test). It runs a listener with the arguments
// given and reads commands from standard input, one a line, answering each
// on standard output with a line that starts with "feeder: ":
//
//   send on TEXT | send off TEXT   the status message with TEXT as its item,
//                                  to every window of the class
//   restart                        WM_CLOSE to the listener, and it again
//   stop | start                   WM_CLOSE to the listener | it again
//   quit                           WM_CLOSE to the listener, and the end
//
//   status_feeder CLASS [LISTENER ARGUMENTS...]
//
// On Windows the listener is chatterwick-listen.exe, built beside the feeder,
// in a process of its own. The stand-in's windows are those of one process,
// so there the listener runs in a thread of the feeder.

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hostkit/plugin_library.h"
#include "listener_thread.h"
#include "platform/peer_api.h"
#include "status_messages.h"
#include "tools/common/utf8.h"

namespace {

using namespace chatterwick;

// Generous: Wine starts a process in well under a second, a loaded machine
// may take longer.
constexpr auto PATIENCE = std::chrono::seconds(60);
constexpr UINT SEND_LIMIT_MILLISECONDS = 10000;

using testing::windowsOfClass;

bool waitForWindows(const std::u16string& windowClass, bool present) {
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    while (windowsOfClass(windowClass).empty() == present) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

#ifdef _WIN32
std::wstring quoted(const std::string& argument) {
    const std::u16string wide = tool::decodeUtf8(argument).value_or(u"");
    return L"\"" + std::wstring(wide.begin(), wide.end()) + L"\"";
}

// chatterwick-listen.exe in a process of its own, with this one's standard handles.
class Listener {
  public:
    // Its window is waited for by the caller, as any window of the class.
    Listener(const std::vector<std::string>& arguments, const std::u16string&) {
        std::wstring command =
            quoted(hostkit::pathText(hostkit::executableDirectory() / "chatterwick-listen.exe"));
        for (const std::string& argument : arguments) {
            command += L" " + quoted(argument);
        }
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                           &startup, &started)) {
            process_ = started.hProcess;
            CloseHandle(started.hThread);
        }
    }
    ~Listener() {
        if (process_ != nullptr) {
            CloseHandle(process_);
        }
    }
    bool started() const { return process_ != nullptr; }
    // After WM_CLOSE: true when it ended with status 0.
    bool ended() const {
        if (process_ == nullptr ||
            WaitForSingleObject(process_, static_cast<DWORD>(PATIENCE.count() * 1000)) !=
                WAIT_OBJECT_0) {
            return false;
        }
        DWORD status = 1;
        GetExitCodeProcess(process_, &status);
        return status == 0;
    }

  private:
    HANDLE process_ = nullptr;
};
#else
// The listener in a thread of this process: its lines are kept, its notes
// go to standard error.
class Listener {
  public:
    Listener(const std::vector<std::string>& arguments, const std::u16string& windowClass)
        : thread_(arguments, windowClass, {}, nullptr, std::cerr.rdbuf()) {}
    bool started() const { return true; }
    bool ended() {
        thread_.join();
        return thread_.status() == 0;
    }

  private:
    testing::ListenerThread thread_;
};
#endif

// The number of windows that took it.
int sendToAll(const std::u16string& windowClass, bool on, std::u16string_view text) {
    const std::string bytes = testing::bytesOf(testing::statusText(on, text));
    int taken = 0;
    for (const HWND window : windowsOfClass(windowClass)) {
        COPYDATASTRUCT data{1351, static_cast<DWORD>(bytes.size()),
                            const_cast<char*>(bytes.data())};
        DWORD_PTR result = 0;
        if (SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                SMTO_NORMAL, SEND_LIMIT_MILLISECONDS, &result) != 0 &&
            result == TRUE) {
            ++taken;
        }
    }
    return taken;
}

bool closeAll(const std::u16string& windowClass) {
    for (const HWND window : windowsOfClass(windowClass)) {
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
    return waitForWindows(windowClass, false);
}

void answer(const std::string& text) {
    std::cout << "feeder: " << text << std::endl;
}

std::unique_ptr<Listener> startListener(const std::vector<std::string>& arguments,
                                        const std::u16string& windowClass) {
    auto listener = std::make_unique<Listener>(arguments, windowClass);
    answer(listener->started() && waitForWindows(windowClass, true) ? "listening" : "no listener");
    return listener;
}

int feed(const std::u16string& windowClass, const std::vector<std::string>& arguments) {
    auto listener = startListener(arguments, windowClass);
    for (std::string line; std::getline(std::cin, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.starts_with("send on ") || line.starts_with("send off ")) {
            const bool on = line.starts_with("send on ");
            const auto text = tool::decodeUtf8(line.substr(on ? 8 : 9));
            answer("sent " + std::to_string(text ? sendToAll(windowClass, on, *text) : 0));
        } else if (line == "restart" || line == "quit" || line == "stop") {
            const bool closed = !listener || (closeAll(windowClass) && listener->ended());
            listener.reset();
            if (line != "restart") {
                answer(closed ? (line == "quit" ? "ended" : "stopped") : "not ended");
                if (line == "quit") {
                    return closed ? 0 : 1;
                }
                continue;
            }
            listener = startListener(arguments, windowClass);
        } else if (line == "start" && !listener) {
            listener = startListener(arguments, windowClass);
        } else {
            answer("unknown command " + line);
        }
    }
    closeAll(windowClass);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: status_feeder CLASS [LISTENER ARGUMENTS...]\n";
        return 2;
    }
    const auto windowClass = tool::decodeUtf8(argv[1]).value_or(u"");
    std::vector<std::string> arguments{"--class", argv[1]};
    arguments.insert(arguments.end(), argv + 2, argv + argc);
    return feed(windowClass, arguments);
}

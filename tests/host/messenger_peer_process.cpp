#include <cstdio>
#include <fstream>
#include <sstream>

#include "host/messenger_peer.h"

namespace chatterwick::testing {
namespace {

constexpr DWORD WAIT_LIMIT_MS = 30000;

std::string folderOfThisProgram() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    // The separator stays on the folder, so a file name can be appended directly. With no
    // separator, npos + 1 wraps to 0 and the result is empty.
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

std::string fromHex(const std::string& hex) {
    std::string bytes;
    // Two digits make one byte, so "4d00" gives 4d 00; an odd last digit is dropped.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::vector<CopyData> readRecords(const std::string& path) {
    std::vector<CopyData> records;
    std::ifstream file(path, std::ios::binary);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string className, data;
        unsigned long long dwData = 0, wParam = 0;
        unsigned long cbData = 0;
        // The order must match the line the child writes. An empty payload leaves nothing to
        // extract, so data stays empty.
        fields >> className >> dwData >> cbData >> wParam >> data;
        const std::string classBytes = fromHex(className);
        // Two bytes make one UTF-16 unit: "4100" is two bytes and becomes the single unit u"A".
        std::u16string windowClass(classBytes.size() / 2, u'\0');
        classBytes.copy(reinterpret_cast<char*>(windowClass.data()), classBytes.size());
        records.push_back({.windowClass = windowClass,
                           .wParam = static_cast<WPARAM>(wParam),
                           .dwData = static_cast<ULONG_PTR>(dwData),
                           .cbData = static_cast<DWORD>(cbData),
                           .bytes = fromHex(data)});
    }
    return records;
}

// How long the messenger process sleeps inside which status messages.
std::string sleepOption(MessengerPeer::Answering answering) {
    switch (answering) {
        case MessengerPeer::Answering::always:
            return "";
        case MessengerPeer::Answering::stuckInTheStatus:
            return " --sleep 15000 0";
        case MessengerPeer::Answering::slow:
            return " --sleep 1500 0";
        case MessengerPeer::Answering::slowAtFirst:
            return " --sleep 1500 2";
    }
    return "";
}

}  // namespace

struct MessengerPeer::State {
    std::vector<std::u16string> classes;
    Answering answering;
    std::string recordPath;
    PROCESS_INFORMATION process{};
    bool running = false;
};

MessengerPeer::MessengerPeer(const std::vector<std::u16string>& windowClasses, Answering answering)
    : state_(new State{windowClasses, answering, {}, {}, false}) {
    if (windowClasses.empty()) {
        return;
    }
    const std::string id =
        std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount());
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    state_->recordPath = std::string(temp) + "chatterwick-messenger-" + id + ".txt";
    const std::string eventName = "chatterwick-messenger-ready-" + id;
    const HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());

    std::string commandLine = "\"" + folderOfThisProgram() + "messenger_process.exe\" \"" +
                              state_->recordPath + "\" " + eventName;
    commandLine += sleepOption(answering);
    for (const auto& windowClass : windowClasses) {
        commandLine += " " + std::string(windowClass.begin(), windowClass.end());
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    state_->running = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0,
                                     nullptr, nullptr, &startup, &state_->process) != FALSE;
    if (state_->running) {
        WaitForSingleObject(ready, WAIT_LIMIT_MS);
    }
    CloseHandle(ready);
}

MessengerPeer::~MessengerPeer() {
    finish();
    delete state_;
}

std::vector<CopyData> MessengerPeer::finish() {
    if (!state_->running) {
        return {};
    }
    state_->running = false;
    if (state_->answering != Answering::always) {
        TerminateProcess(state_->process.hProcess, 0);  // it may not see WM_APP for a while
    } else {
        const std::wstring firstClass(state_->classes.front().begin(),
                                      state_->classes.front().end());
        PostMessageW(FindWindowW(firstClass.c_str(), nullptr), WM_APP, 0, 0);
    }
    WaitForSingleObject(state_->process.hProcess, WAIT_LIMIT_MS);
    CloseHandle(state_->process.hThread);
    CloseHandle(state_->process.hProcess);
    std::vector<CopyData> records = readRecords(state_->recordPath);
    DeleteFileA(state_->recordPath.c_str());
    return records;
}

void letTimePass(DWORD milliseconds) {
    Sleep(milliseconds);
}

}  // namespace chatterwick::testing

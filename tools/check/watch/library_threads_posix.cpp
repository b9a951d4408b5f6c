// The threads that run a library's code on Linux: each thread's stack
// pointer and instruction (/proc/self/task/N/syscall, while it waits in the
// kernel), and its stack from there up, read word by word for an address in
// the library's executable mappings (/proc/self/maps).

#include <dirent.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "tools/check/watch/library_threads.h"

namespace chatterwick::tool {
namespace {

struct Range {
    std::uintptr_t from;
    std::uintptr_t to;
    bool contains(std::uintptr_t address) const { return address >= from && address < to; }
};

// Of a thread's stack, what is read: a host's thread has 1 MiB on Windows.
constexpr std::uintptr_t STACK_READ = 1024 * 1024;

struct Mappings {
    std::vector<Range> all;
    std::vector<Range> code;  // the library's executable mappings
};

std::uintptr_t hexValue(const std::string& text) {
    return static_cast<std::uintptr_t>(std::strtoull(text.c_str(), nullptr, 16));
}

Mappings mappingsOf(const std::filesystem::path& library) {
    std::error_code error;
    const std::string path = std::filesystem::weakly_canonical(library, error).string();
    Mappings mappings;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, permissions, offset, device, inode, file;
        fields >> range >> permissions >> offset >> device >> inode >> file;
        const std::size_t dash = range.find('-');
        if (dash == std::string::npos) {
            continue;
        }
        const Range mapped{hexValue(range.substr(0, dash)), hexValue(range.substr(dash + 1))};
        mappings.all.push_back(mapped);
        if (permissions.find('x') != std::string::npos && file == path) {
            mappings.code.push_back(mapped);
        }
    }
    return mappings;
}

bool inCode(const Mappings& mappings, std::uintptr_t address) {
    for (const Range& code : mappings.code) {
        if (code.contains(address)) {
            return true;
        }
    }
    return false;
}

// Whether a word of the stack from its pointer up lies in the library's
// code; read through the kernel, so that a stack unmapped meanwhile is no
// fault here.
bool stackHoldsCode(const Mappings& mappings, std::uintptr_t pointer) {
    std::uintptr_t end = pointer;
    for (const Range& mapped : mappings.all) {
        end = mapped.contains(pointer) ? std::min(mapped.to, pointer + STACK_READ) : end;
    }
    std::uintptr_t words[4096];
    for (std::uintptr_t at = pointer & ~(sizeof(std::uintptr_t) - 1); at < end;) {
        const std::size_t bytes = std::min<std::uintptr_t>(sizeof words, end - at);
        iovec local{words, bytes};
        iovec remote{reinterpret_cast<void*>(at), bytes};
        const ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
        if (got <= 0) {
            return false;
        }
        for (std::size_t i = 0; i < static_cast<std::size_t>(got) / sizeof words[0]; ++i) {
            if (inCode(mappings, words[i])) {
                return true;
            }
        }
        at += static_cast<std::uintptr_t>(got);
    }
    return false;
}

// "nr args... sp pc" while the thread waits in a system call, "-1 sp pc"
// while it waits otherwise, "running" while it runs.
bool runsCode(const Mappings& mappings, const std::string& thread) {
    std::ifstream file("/proc/self/task/" + thread + "/syscall");
    std::vector<std::string> fields;
    for (std::string field; file >> field;) {
        fields.push_back(field);
    }
    if (fields.size() < 3) {
        return true;  // running, or not to be read: counted
    }
    const std::uintptr_t pointer = hexValue(fields[fields.size() - 2]);
    const std::uintptr_t instruction = hexValue(fields.back());
    return inCode(mappings, instruction) || stackHoldsCode(mappings, pointer);
}

}  // namespace

std::optional<int> threadsRunningCodeOf(void*, const std::filesystem::path& path) {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return std::nullopt;
    }
    // The calling thread as /proc names it, which may be another PID
    // namespace's than the process's own (an isolated child's).
    char link[64] = {};
    const ssize_t length = readlink("/proc/thread-self", link, sizeof link - 1);
    const std::string_view selfPath(link, length > 0 ? static_cast<std::size_t>(length) : 0);
    const std::string self(selfPath.substr(selfPath.find_last_of('/') + 1));
    std::vector<std::string> threads;
    while (const dirent* task = readdir(tasks)) {
        if (task->d_name[0] != '.' && task->d_name != self) {
            threads.emplace_back(task->d_name);
        }
    }
    closedir(tasks);
    const Mappings mappings = mappingsOf(path);
    int running = 0;
    for (const std::string& thread : threads) {
        running += runsCode(mappings, thread) ? 1 : 0;
    }
    return running;
}

}  // namespace chatterwick::tool

#pragma once
// The threads that run a library's code, as a thread left running after
// unload is judged: a thread of the system's pool or of the C runtime's
// timer helper, started on the plug-in's behalf, runs none of it and is the
// system's. One file per platform (library_threads_posix.cpp,
// library_threads_windows.cpp).

#include <filesystem>
#include <optional>

namespace chatterwick::tool {

// The threads of this process but the calling one whose start address,
// current instruction or a return address on their stack lies in the
// library's code (a thread whose place cannot be read counts as one);
// nullopt when the threads cannot be listed. The library must be open.
std::optional<int> threadsRunningCodeOf(void* nativeHandle, const std::filesystem::path& path);

}  // namespace chatterwick::tool

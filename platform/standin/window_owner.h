#pragma once
// What the stand-in's message queues need of its window table.

#include <thread>

#include "platform/win32_api.h"

namespace chatterwick::standin {

// The thread that opened the window; the default id when no such window is open.
std::thread::id windowOwner(HWND window);

}  // namespace chatterwick::standin

# Global memory blocks (kernel32: GlobalAlloc, GlobalFree), the last-error code
# (kernel32: GetLastError, SetLastError), the tick count (kernel32:
# GetTickCount64; peer_api.h: advanceTickCount), the top-level window table
# (user32: EnumWindows, GetClassNameW, SendMessageW, SendMessageTimeoutW,
# GetWindowThreadProcessId, DefWindowProcW; peer_api.h: openWindow,
# closeWindow, pumpMessages, stopAnswering, spendTimeHandling), the threads'
# message queues (user32: PostMessageW, GetMessageW, PeekMessageW, DispatchMessageW,
# PostQuitMessage), the console's control handlers (kernel32:
# SetConsoleCtrlHandler), file renaming (kernel32: MoveFileExW) and the debug
# output (kernel32: OutputDebugStringW; peer_api.h: listenToDebugOutput).
target_sources(chatterwick_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/global_memory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/last_error.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tick_count.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_table.cpp
    ${CMAKE_CURRENT_LIST_DIR}/message_queue.cpp
    ${CMAKE_CURRENT_LIST_DIR}/console_control.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_move.cpp
    ${CMAKE_CURRENT_LIST_DIR}/debug_output.cpp)
